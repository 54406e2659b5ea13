/*
 * Provides two recipient dialogs. TfrmAddTotoInfo lets the user choose or type a recipient
 * category and checks it. TfrmtoInfo places a category list beside a BookGrid of recipients that
 * can be edited in place, filtered, sorted and picked. TfrmtoInfo reloads the grid from
 * RecipientsDataSet for the selected category after each save, delete or move. PickRecipient
 * returns the current row's texts when the list is accepted, and AddBillRecipientToBook passes the
 * category dialog and yes/no questions to AddBillRecipient.
 */
#include "addressbook/ui/recipient_window.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QShortcut>
#include <QVBoxLayout>

#include "app/ui/message_box.h"

namespace tovana::addressbook::ui {

using tovana::ui::Guarded;
using tovana::ui::NavigatorBar;

// The combo box is editable so a new category can be typed. Its entries come from
// RecipientCategories, and input is capped at 50 characters.
TfrmAddTotoInfo::TfrmAddTotoInfo(const QString& caption, QWidget* parent) : TfrmBase(parent) {
    setObjectName(QStringLiteral("TfrmAddTotoInfo"));
    setWindowTitle(caption);
    auto* label = new QLabel(QStringLiteral("收件人分类："), this);
    box_ = new QComboBox(this);
    box_->setEditable(true);
    box_->lineEdit()->setMaxLength(50);
    box_->addItems(RecipientCategories());
    box_->setMinimumWidth(220);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    auto* row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(box_, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &TfrmAddTotoInfo::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// The dialog closes only when CheckCategory accepts the text; otherwise Guarded reports the error
// and the dialog stays open.
void TfrmAddTotoInfo::accept() {
    if (!Guarded([this] { CheckCategory(box_->currentText()); }, this))
        return;
    TfrmBase::accept();
}

// Returns nullopt when cancelled, otherwise the dialog's category text.
std::optional<QString> ChooseRecipientCategory(QWidget* parent, const QString& caption) {
    TfrmAddTotoInfo dialog(caption, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.category();
}

// Runs the same edit cycle as BookWindow by hand, and adds a category list that decides which rows
// are loaded.
TfrmtoInfo::TfrmtoInfo(QWidget* parent) : TfrmBase(parent) {
    setObjectName(QStringLiteral("TfrmtoInfo"));
    setWindowTitle(QStringLiteral("常用收件人列表"));
    resize(960, 520);

    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    auto* cancel = new QPushButton(QStringLiteral("放弃"), this);
    navigator_ = new NavigatorBar(this);
    auto* help =
        new QLabel(QStringLiteral(">在表格中双击可选择退出\n>在表格中按两次Ctrl+F组合键可进行过滤查找\n"
                                  ">点击表格标题可执行排序，单击鼠标右键可移动/设置分类"),
                   this);
    help->setStyleSheet(QStringLiteral("color: blue"));
    auto* bar = new QHBoxLayout;
    bar->addWidget(ok);
    bar->addWidget(cancel);
    bar->addWidget(navigator_);
    bar->addStretch();
    bar->addWidget(help);

    categories_ = new QListWidget(this);
    categories_->setFixedWidth(150);
    grid_ = new BookGrid(this);
    // Eight editable columns keyed by id and length-limited by the toInfo table; picked() and
    // save() read the same field names.
    grid_->setFields({{QStringLiteral("toName"), QStringLiteral("姓名")},
                      {QStringLiteral("clientID"), QStringLiteral("客户ID")},
                      {QStringLiteral("toAdd"), QStringLiteral("地址")},
                      {QStringLiteral("toUnit"), QStringLiteral("单位名称")},
                      {QStringLiteral("toUnMPhone"), QStringLiteral("电话")},
                      {QStringLiteral("toMphone"), QStringLiteral("手机")},
                      {QStringLiteral("toZip"), QStringLiteral("邮编")},
                      {QStringLiteral("toCity"), QStringLiteral("目的地")}},
                     QStringLiteral("id"), QStringLiteral("toInfo"));
    grid_->enableTitleSort();
    // ActionsContextMenu shows the grid's actions on right-click, and moveAction_ is the action
    // added.
    grid_->setContextMenuPolicy(Qt::ActionsContextMenu);
    moveAction_ = new QAction(QStringLiteral("移动/设置分类"), grid_);
    grid_->addAction(moveAction_);
    navigator_->attach(grid_);
    footer_ = new QLabel(this);

    auto* right = new QVBoxLayout;
    right->addWidget(grid_);
    right->addWidget(footer_);
    auto* body = new QHBoxLayout;
    body->addWidget(categories_);
    body->addLayout(right, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addLayout(body, 1);

    // OK and double-click accept only when there are rows and no row is open, so picked() reads a
    // row that is not being edited.
    connect(ok, &QPushButton::clicked, this, [this] {
        if (grid_->rows() > 0 && !grid_->editing())
            accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(grid_, &QTableView::doubleClicked, this, [this] {
        if (!grid_->editing() && grid_->rows() > 0)
            accept();
    });
    connect(categories_, &QListWidget::itemClicked, this,
            [this] { Guarded([this] { showCategory(); }, this); });
    connect(moveAction_, &QAction::triggered, this, [this] {
        Guarded(
            [this] {
                if (const auto c = ChooseRecipientCategory(this, QStringLiteral("移动/设置分类")))
                    moveCurrentTo(*c);
            },
            this);
    });
    // Edit and Cancel go straight to the grid. Add, Delete and Save go through this dialog's
    // methods, which reload the selected category.
    connect(navigator_, &NavigatorBar::clicked, this, [this](NavigatorBar::Button b) {
        switch (b) {
            case NavigatorBar::Add:
                return add();
            case NavigatorBar::Delete:
                return remove();
            case NavigatorBar::Edit:
                return grid_->beginEdit();
            case NavigatorBar::Save:
                return save();
            case NavigatorBar::Cancel:
                return grid_->cancelEdit();
            default:
                return;
        }
    });
    connect(grid_, &BookGrid::modeChanged, this, &TfrmtoInfo::updateButtons);
    PostEditedRows(grid_, this, [this] { save(); });
    // Ctrl+F twice opens the find.
    auto* find = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F, Qt::CTRL | Qt::Key_F), this);
    connect(find, &QShortcut::activated, this, [this] {
        bool ok = false;
        const QString text = QInputDialog::getText(this, QStringLiteral("查找"), QStringLiteral("查找内容："),
                                                   QLineEdit::Normal, QString(), &ok);
        // A cancelled input leaves the filter as it is; an accepted empty text shows all rows
        // again.
        if (ok)
            findText(text);
    });

    // The categories are listed before AssignMissingCategory receives their texts. showCategory
    // then selects the first one and loads its rows.
    loadCategories();
    AssignMissingCategory([this] {
        QStringList list;
        for (int i = 0; i < categories_->count(); ++i)
            list << categories_->item(i)->text();
        return list;
    }());
    showCategory();
}

void TfrmtoInfo::loadCategories() {
    categories_->clear();
    categories_->addItems(RecipientCategories());
}

// Falls back to the first category when none is selected. With no categories at all, the data set
// is asked for an empty category name.
void TfrmtoInfo::showCategory() {
    if (categories_->count() > 0 && !categories_->currentItem())
        categories_->setCurrentRow(0);
    const QString category = categories_->currentItem() ? categories_->currentItem()->text() : QString();
    storage::DataSet ds = RecipientsDataSet(category);
    ds.open();
    grid_->load(ds);
    updateButtons();
}

void TfrmtoInfo::updateButtons() {
    navigator_->setEditing(grid_->editing());
    moveAction_->setEnabled(grid_->rows() > 0 && !grid_->editing());
    footer_->setText(QStringLiteral("共 %1 条").arg(grid_->rows()));
}

// Reads the shown texts of the current row. With no current row, every field is empty because
// text() returns an empty string for row -1.
RecipientFields TfrmtoInfo::picked() const {
    const int row = grid_->currentIndex().row();
    RecipientFields f;
    f.clientID = grid_->text(row, QStringLiteral("clientID"));
    f.toName = grid_->text(row, QStringLiteral("toName"));
    f.toAdd = grid_->text(row, QStringLiteral("toAdd"));
    f.toUnit = grid_->text(row, QStringLiteral("toUnit"));
    f.toMphone = grid_->text(row, QStringLiteral("toMphone"));
    f.toUnMPhone = grid_->text(row, QStringLiteral("toUnMPhone"));
    f.toZip = grid_->text(row, QStringLiteral("toZip"));
    f.toCity = grid_->text(row, QStringLiteral("toCity"));
    return f;
}

// Rebuilding the list leaves no item current, so showCategory falls back to the first category.
void TfrmtoInfo::moveCurrentTo(const QString& category) {
    if (grid_->rows() == 0)
        return;
    MoveRecipientToCategory(grid_->currentKey().toLongLong(), category);
    loadCategories();
    showCategory();
}

void TfrmtoInfo::add() {
    grid_->beginInsert({}, QStringLiteral("toName"));
}

void TfrmtoInfo::save() {
    if (!grid_->editing())
        return;
    grid_->commitPending();
    const QVariantMap r = grid_->record();
    RecipientFields f;
    f.clientID = r.value(QStringLiteral("clientID")).toString();
    f.toName = r.value(QStringLiteral("toName")).toString();
    f.toAdd = r.value(QStringLiteral("toAdd")).toString();
    f.toUnit = r.value(QStringLiteral("toUnit")).toString();
    f.toMphone = r.value(QStringLiteral("toMphone")).toString();
    f.toUnMPhone = r.value(QStringLiteral("toUnMPhone")).toString();
    f.toZip = r.value(QStringLiteral("toZip")).toString();
    f.toCity = r.value(QStringLiteral("toCity")).toString();
    // isNew is read before endEdit resets the mode. A new recipient is passed id 0 and saved under
    // the selected category, or under kDefaultCategory when none is selected.
    const bool isNew = grid_->mode() == BookGrid::Mode::Insert;
    const QString category =
        categories_->currentItem() ? categories_->currentItem()->text() : kDefaultCategory;
    const qint64 id = SaveRecipient(isNew ? 0 : r.value(QStringLiteral("id")).toLongLong(), category, f);
    // If SaveRecipient raises, endEdit and the reload are skipped and the row stays open, which
    // PostEditedRows relies on to return the cursor.
    grid_->endEdit();
    // With an empty list, the categories are read again so the one just used can appear;
    // showCategory then picks the first entry.
    if (categories_->count() == 0)
        loadCategories();
    showCategory();
    // The cursor goes to the saved record by the returned id. locate compares as strings, so the
    // qint64 matches the stored key.
    grid_->locate(id);
}

void TfrmtoInfo::remove() {
    if (grid_->editing() || grid_->rows() == 0)
        return;
    if (!tovana::ui::AskYesNo(this, QStringLiteral("确认要删除当前记录吗？")))
        return;
    DeleteRecipient(grid_->currentKey().toLongLong());
    // rows() still counts the deleted record, so left is the count after deletion. For example,
    // deleting the only row gives 0, and rebuilding the list clears the selection.
    const int left = grid_->rows() - 1;
    if (left == 0) {
        // The category became empty: show the first one left.
        loadCategories();
    }
    showCategory();
}

// Hides rows whose shown cells all lack the text, compared case-insensitively; an empty text
// unhides every row. Hiding affects only the view, so rows() still counts hidden rows.
void TfrmtoInfo::findText(const QString& text) {
    for (int r = 0; r < grid_->rows(); ++r) {
        bool match = text.isEmpty();
        for (int c = 0; !match && c < grid_->model()->columnCount(); ++c)
            match = grid_->model()->index(r, c).data().toString().contains(text, Qt::CaseInsensitive);
        grid_->setRowHidden(r, !match);
    }
}

void TfrmtoInfo::keyPressEvent(QKeyEvent* event) {
    // Esc while a row is open cancels the edit instead of closing the dialog.
    if (event->key() == Qt::Key_Escape && grid_->editing()) {
        grid_->cancelEdit();
        return;
    }
    TfrmBase::keyPressEvent(event);
}

std::optional<RecipientFields> PickRecipient(QWidget* parent) {
    TfrmtoInfo window(parent);
    if (window.exec() != QDialog::Accepted)
        return std::nullopt;
    // picked() is read while the window still exists, before it goes out of scope.
    return window.picked();
}

// The category chooser and the yes/no question are passed as callbacks, so AddBillRecipient
// decides when to ask. The notice appears only when it reports the recipient added.
bool AddBillRecipientToBook(QWidget* parent, const RecipientFields& fields) {
    const bool added = AddBillRecipient(
        fields, [parent] { return ChooseRecipientCategory(parent, QStringLiteral("添加到常用收件人列表")); },
        [parent](const QString& question) { return tovana::ui::AskYesNo(parent, question); });
    if (added)
        tovana::ui::ShowInfo(parent, QStringLiteral("添加常用收件人成功！"), QStringLiteral("提示"));
    return added;
}

}  // namespace tovana::addressbook::ui
