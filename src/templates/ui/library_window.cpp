/*
 * Runs the template library dialog: a grid over the stored templates with navigator-driven add,
 * edit, delete, save and cancel, plus import, export, copy, set-default and design actions. Every
 * change is written through the template library functions, after which reload re-reads the rows
 * and puts the cursor back on a given ID. Buttons and menu actions go through run so that their
 * errors are caught there. Leaving the edited row, closing or importing saves that row first, and
 * a save that throws leaves it in editing. listChanged_ tells OpenTemplateLibrary's caller whether
 * anything was written.
 */
#include "templates/ui/library_window.h"

#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMetaMethod>
#include <QTimer>
#include <QVBoxLayout>

#include "addressbook/address_book.h"
#include "app/ui/file_dialogs.h"
#include "app/ui/grid_footer.h"
#include "app/ui/message_box.h"
#include "common/errors.h"
#include "common/file_utils.h"
#include "templates/template_library.h"
#include "templates/template_model.h"

namespace tovana::templates::ui {

using tovana::ui::NavigatorBar;

namespace {

const QString kLmfFilter = QStringLiteral("*.lmf (*.lmf)");

// Cancelling gives nullopt; an accepted empty text comes back as an empty name, which copy passes
// on.
std::optional<QString> AskCopyName(QWidget* parent) {
    QInputDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("复制"));
    dialog.setLabelText(QStringLiteral("新快递单名称："));
    dialog.setTextValue(QString());
    // The 50-character cap goes on the dialog's own line edit, found with findChild.
    if (auto* edit = dialog.findChild<QLineEdit*>())
        edit->setMaxLength(50);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue();
}

// Gives nullopt when there are no companies or on cancel. Otherwise the ID is found by matching
// the chosen text against the names, so with duplicate names the first company of that name wins.
std::optional<int> AskImportCompany(QWidget* parent, const QString& templateName,
                                    const QList<QPair<int, QString>>& companies) {
    if (companies.isEmpty())
        return std::nullopt;
    QInputDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("dlgImportCompany"));
    dialog.setWindowTitle(QStringLiteral("导入"));
    dialog.setLabelText(QStringLiteral("请选择快递面单“%1”所属的快递公司：").arg(templateName));
    QStringList names;
    for (const auto& c : companies)
        names << c.second;
    dialog.setComboBoxItems(names);
    dialog.setComboBoxEditable(false);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const qsizetype at = names.indexOf(dialog.textValue());
    return at < 0 ? std::nullopt : std::optional<int>(companies[at].first);
}

// The pairs keep data set order, which becomes the drop-down order.
QList<QPair<int, QString>> ExpressCompanies() {
    storage::DataSet ds = addressbook::ExpressCompaniesDataSet();
    ds.open();
    QList<QPair<int, QString>> companies;
    for (int r = 0; r < ds.rowCount(); ++r)
        companies.append(
            {ds.value(r, QStringLiteral("ID")).toInt(), ds.value(r, QStringLiteral("shipName")).toString()});
    return companies;
}

}  // namespace

TfrmEPFList::TfrmEPFList(QWidget* parent)
    : TfrmBase(parent), askName_(AskCopyName), askCompany_(AskImportCompany) {
    setObjectName(QStringLiteral("TfrmEPFList"));
    setWindowTitle(QStringLiteral("快递面单管理"));
    resize(560, 440);

    navigator_ = new NavigatorBar(this);
    btnClose_ = new QPushButton(QStringLiteral("关闭"), this);
    btnClose_->setObjectName(QStringLiteral("btnClose"));
    btnImport_ = new QPushButton(QStringLiteral("导入"), this);
    btnImport_->setObjectName(QStringLiteral("btnImport"));
    btnImport_->setToolTip(QStringLiteral("通过外部文件导入一种新的打印格式"));
    btnDesign_ = new QPushButton(QStringLiteral("设计格式"), this);
    btnDesign_->setObjectName(QStringLiteral("btnDesign"));
    btnDesign_->setToolTip(QStringLiteral("打开模板设计器，设计光标行所在快递面单的打印格式"));
    // Stays hidden until connectNotify sees a connection to designRequested.
    btnDesign_->setVisible(false);
    auto* bar = new QHBoxLayout;
    bar->addWidget(navigator_);
    bar->addStretch();
    bar->addWidget(btnDesign_);
    bar->addWidget(btnImport_);
    bar->addWidget(btnClose_);

    auto* help = new QLabel(QStringLiteral("在下面数据数据表格里单击鼠标右键可以执行以下操作：\n"
                                           "    1、设置默认的快递面单；\n"
                                           "    2、复制并生成新的快递面单打印格式；\n"
                                           "    3、导出快递单面单打印格式。"),
                            this);
    help->setObjectName(QStringLiteral("lblHelp"));

    grid_ = new LibraryGrid(this);
    grid_->setObjectName(QStringLiteral("gridEhList"));
    model_ = new LibraryModel(this);
    grid_->setModel(model_);
    grid_->setColumnWidth(LibraryModel::Name, 205);
    grid_->setColumnWidth(LibraryModel::Company, 124);
    grid_->setColumnWidth(LibraryModel::Default, 40);
    grid_->setColumnWidth(LibraryModel::Hide, 40);
    grid_->setContextMenuPolicy(Qt::CustomContextMenu);
    footer_ = new tovana::ui::GridFooter(grid_, this);
    navigator_->attach(grid_);

    menu_ = new QMenu(this);
    nSetDefault_ = menu_->addAction(QStringLiteral("设为默认"));
    nCopy_ = menu_->addAction(QStringLiteral("复制"));
    nExport_ = menu_->addAction(QStringLiteral("导出"));

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(help);
    layout->addWidget(grid_, 1);
    layout->addWidget(footer_);

    connect(btnClose_, &QPushButton::clicked, this, &QDialog::reject);
    // Wrapped in run so that a storage error is handled by Guarded rather than leaving the slot.
    connect(btnImport_, &QPushButton::clicked, this, [this] { run([this] { importTemplate(); }); });
    connect(btnDesign_, &QPushButton::clicked, this, [this] { run([this] { design(); }); });
    connect(nSetDefault_, &QAction::triggered, this, [this] { run([this] { setDefault(); }); });
    connect(nCopy_, &QAction::triggered, this, [this] { run([this] { copy(); }); });
    connect(nExport_, &QAction::triggered, this, [this] { run([this] { exportTemplate(); }); });
    connect(grid_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { menu_->popup(grid_->viewport()->mapToGlobal(pos)); });
    // The navigator's edit commands call the methods directly, without run.
    navigator_->setEditCommands(this, {.add = [this] { add(); },
                                       .remove = [this] { remove(); },
                                       .edit = [this] { edit(); },
                                       .save = [this] { post(); },
                                       .cancel = [this] { cancel(); }});
    // Mode changes and row insertions or removals all refresh the navigator, the menu and the
    // footer count.
    connect(model_, &LibraryModel::modeChanged, this, &TfrmEPFList::updateActions);
    connect(model_, &QAbstractItemModel::rowsInserted, this, &TfrmEPFList::updateActions);
    connect(model_, &QAbstractItemModel::rowsRemoved, this, &TfrmEPFList::updateActions);
    // Changes of the current index are how leaving the edited row triggers its save.
    connect(grid_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TfrmEPFList::onCurrentRowChanged);
    tovana::ui::InstallEnterAsTab(this);

    // Companies are set before the first load so that names show at once; reload falls back to the
    // first row when no row has ID 0.
    model_->setCompanies(ExpressCompanies());
    reload(0);
}

void TfrmEPFList::run(const std::function<void()>& action) {
    // Guarded's result is dropped here.
    tovana::ui::Guarded(action, this);
}

qint64 TfrmEPFList::currentId() const {
    const int row = grid_->currentIndex().row();
    // Gives 0 when there is no current row; callers treat an id of 0 or less as nothing to act on.
    return row >= 0 && row < model_->rowCount() ? model_->row(row).id : 0;
}

QString TfrmEPFList::footerText() const {
    // The footer's Default cell holds the row count written by updateActions.
    return footer_->text(LibraryModel::Default);
}

void TfrmEPFList::reload(qint64 locateId) {
    // Keeps the current column across the reload, or 0 when there is none. Loading ends any
    // editing, and an ID that is not found puts the cursor on the first row; an empty list leaves
    // no current index.
    const int column = std::max(0, grid_->currentIndex().column());
    storage::DataSet ds = TemplateLibraryDataSet();
    ds.open();
    model_->load(ds);
    int row = model_->rowOf(locateId);
    if (row < 0 && model_->rowCount() > 0)
        row = 0;
    if (row >= 0)
        grid_->setCurrentIndex(model_->index(row, column));
    updateActions();
}

void TfrmEPFList::updateActions() {
    const bool editing = model_->mode() != LibraryModel::Mode::Browse;
    const bool rows = model_->rowCount() > 0;
    navigator_->setEditing(editing);
    navigator_->updateButtons();
    // Menu actions are off while a row is in editing or when the list is empty.
    for (QAction* a : {nSetDefault_, nCopy_, nExport_})
        a->setEnabled(rows && !editing);
    footer_->sync();
    footer_->setText(LibraryModel::Default, QString::number(model_->rowCount()), false);
    if (QTableWidgetItem* item = footer_->item(0, LibraryModel::Default))
        item->setTextAlignment(Qt::AlignCenter);
}

// ---- Editing ---------------------------------------------------------------------------

void TfrmEPFList::add() {
    // A row in editing is saved first; if that save throws, add stops before inserting anything.
    leaveEditing();
    const int row = model_->beginInsert();
    const QModelIndex name = model_->index(row, LibraryModel::Name);
    // The current index is moved first so the editor opens on the new row's Name cell.
    grid_->setCurrentIndex(name);
    grid_->setFocus();
    grid_->edit(name);
}

void TfrmEPFList::edit() {
    const QModelIndex current = grid_->currentIndex();
    if (!current.isValid() || model_->mode() != LibraryModel::Mode::Browse)
        return;
    model_->beginEdit(current.row());
    // Editors open only for Name and Company; Default is read only and Hide is a check box.
    if (current.column() == LibraryModel::Name || current.column() == LibraryModel::Company)
        grid_->edit(current);
}

void TfrmEPFList::post() {
    if (model_->mode() == LibraryModel::Mode::Browse)
        return;
    // Pending editor text is committed first so that the save includes it.
    grid_->commitPending();
    // A refused row stays in editing.
    const qint64 id = SaveLibraryEntry(model_->editedEntry());
    listChanged_ = true;
    reload(id);
}

void TfrmEPFList::cancel() {
    // The editor is closed before cancelEdit so its text is not written back into the restored
    // row.
    grid_->discardPending();
    model_->cancelEdit();
}

// Returns whether a row was in editing; post may throw, and the callers either guard it or let it
// propagate.
bool TfrmEPFList::leaveEditing() {
    if (model_->mode() == LibraryModel::Mode::Browse)
        return false;
    post();
    return true;
}

// Leaving the row being edited saves it, as in a data-aware grid; a refused row keeps the
// cursor.
void TfrmEPFList::onCurrentRowChanged(const QModelIndex& current, const QModelIndex& previous) {
    // reverting_ stops the move back to a refused row from starting another save; moves within the
    // edited row, and moves while nothing is in editing, are ignored.
    if (reverting_ || model_->mode() == LibraryModel::Mode::Browse || !previous.isValid() ||
        previous.row() != model_->editRow() || current.row() == previous.row())
        return;
    // The target is kept as an ID and a column, not a row number, because the save reloads the
    // rows; a target without a row becomes 0.
    const qint64 targetId =
        current.isValid() && current.row() < model_->rowCount() ? model_->row(current.row()).id : 0;
    const int targetColumn = current.column();
    // After the view has finished moving: saving reloads the rows.
    QTimer::singleShot(0, this, [this, targetId, targetColumn] {
        if (model_->mode() == LibraryModel::Mode::Browse)
            return;
        const int editRow = model_->editRow();
        // Guarded's result is true only when post finished without throwing.
        const bool saved = tovana::ui::Guarded([this] { post(); }, this);
        if (saved) {
            const int row = model_->rowOf(targetId);
            if (row >= 0)
                grid_->setCurrentIndex(model_->index(row, std::max(0, targetColumn)));
            return;
        }
        // After a refused save the cursor goes back to the Name cell of the row that was being
        // edited, remembered before post ran.
        reverting_ = true;
        grid_->setCurrentIndex(model_->index(editRow, LibraryModel::Name));
        reverting_ = false;
    });
}

void TfrmEPFList::remove() {
    if (model_->mode() != LibraryModel::Mode::Browse || model_->rowCount() == 0)
        return;
    const int row = grid_->currentIndex().row();
    if (row < 0)
        return;
    // Deletion asks for confirmation and then acts on storage at once.
    if (!tovana::ui::ConfirmDelete(this, QStringLiteral("确认要删除选中的快递单吗？删除后将不可恢复。")))
        return;
    DeleteTemplate(model_->row(row).id);
    listChanged_ = true;
    // The cursor goes to the row that took the deleted one's place.
    const qint64 next = row + 1 < model_->rowCount() ? model_->row(row + 1).id
                        : row > 0                    ? model_->row(row - 1).id
                                                     : 0;
    reload(next);
}

// ---- Context menu and buttons ---------------------------------------------------------------

void TfrmEPFList::setDefault() {
    const qint64 id = currentId();
    if (id <= 0 || model_->mode() != LibraryModel::Mode::Browse)
        return;
    SetDefaultTemplate(id);
    // Reloading on the same ID refreshes the 是/否 shown for every row.
    reload(id);
}

void TfrmEPFList::copy() {
    const qint64 id = currentId();
    if (id <= 0 || model_->mode() != LibraryModel::Mode::Browse)
        return;
    // With no askName_ there is no name, so nothing is copied.
    const std::optional<QString> name = askName_ ? askName_(this) : std::nullopt;
    if (!name)
        return;
    CopyTemplate(id, *name);
    listChanged_ = true;
    // The cursor stays on the source template, not on the copy.
    reload(id);
}

void TfrmEPFList::exportTemplate() {
    const qint64 id = currentId();
    if (id <= 0 || model_->mode() != LibraryModel::Mode::Browse)
        return;
    // Called before the save dialog, so any error it raises comes before the user picks a file.
    RequireTemplateRows(id);
    const QString proposed = FileNamePart(model_->row(grid_->currentIndex().row()).name);
    const QString chosen = tovana::ui::ChooseSaveFile(this, proposed, kLmfFilter, QString());
    if (chosen.isEmpty())
        return;
    // The message shows the path that ExportTemplate returns rather than the one chosen.
    const QString written = ExportTemplate(id, chosen);
    tovana::ui::ShowInfo(this, QStringLiteral("打印格式导出成功，文件保存在：\n") + written);
}

void TfrmEPFList::importTemplate() {
    leaveEditing();
    const QString path = tovana::ui::ChooseOpenFile(this, kLmfFilter);
    if (path.isEmpty())
        return;
    if (!tovana::ui::AskYesNo(this, QStringLiteral("请注意：\n"
                                                   "在导入时，会将文件名作为新的格式名称，\n"
                                                   "如果与现有格式名称重复，请更名后再导入！\n"
                                                   "确实要导入选择的打印格式吗？")))
        return;
    const QString name = TemplateNameFromFile(path);
    // The name comes from the file and is checked before the company question or the import
    // itself.
    RequireNewTemplateName(name);
    // The template is bound to its carrier right away: without one its row cannot be edited
    // and bills cannot choose it by company. Cancelling that question imports nothing.
    std::optional<int> company;
    const QList<QPair<int, QString>> companies = model_->companies();
    // With no companies or no askCompany_, the import goes ahead without binding a company.
    if (askCompany_ && !companies.isEmpty()) {
        company = askCompany_(this, name, companies);
        if (!company)
            return;
    }
    // The cursor ID is taken before the import, so the list reloads on the row the user was on
    // rather than on the imported one.
    const qint64 before = currentId();
    const qint64 id = ImportTemplate(path);
    listChanged_ = true;
    if (company)
        SaveLibraryEntry({id, name, *company, false});
    tovana::ui::ShowInfo(this, QStringLiteral("打印格式导入成功！"));
    reload(before);
}

void TfrmEPFList::design() {
    leaveEditing();
    const qint64 id = currentId();
    // Nothing is emitted when there is no current row; a row in editing has already been saved.
    if (id > 0)
        emit designRequested(ExpressTemplateCode(id));
}

// ---- Window ----------------------------------------------------------------------------

void TfrmEPFList::keyPressEvent(QKeyEvent* event) {
    // Esc leaves the editing of a row first, and closes the window otherwise.
    if (event->key() == Qt::Key_Escape && model_->mode() != LibraryModel::Mode::Browse) {
        // Discards the open editor and reverts the row instead of closing the window.
        cancel();
        return;
    }
    TfrmBase::keyPressEvent(event);
}

// The design button is there once something opens the designer for the window.
void TfrmEPFList::connectNotify(const QMetaMethod& signal) {
    // Qt calls connectNotify for each connection; only designRequested shows the button.
    if (signal == QMetaMethod::fromSignal(&TfrmEPFList::designRequested))
        btnDesign_->setVisible(true);
    TfrmBase::connectNotify(signal);
}

void TfrmEPFList::closeEvent(QCloseEvent* event) {
    // A row being edited is saved before the window closes; a refused one keeps it open.
    if (!tovana::ui::Guarded([this] { leaveEditing(); }, this)) {
        event->ignore();
        return;
    }
    TfrmBase::closeEvent(event);
}

void TfrmEPFList::reject() {
    // Close and Esc in Browse both come here; a refused save keeps the dialog open.
    if (!tovana::ui::Guarded([this] { leaveEditing(); }, this))
        return;
    TfrmBase::reject();
}

// Runs the dialog modally; design is connected only when one is given, which makes the design
// button visible. Returns whether a save, delete, copy or import went through.
bool OpenTemplateLibrary(QWidget* parent, const std::function<void(const QString&)>& design) {
    TfrmEPFList window(parent);
    if (design)
        QObject::connect(&window, &TfrmEPFList::designRequested, &window, design);
    window.exec();
    return window.listChanged();
}

}  // namespace tovana::templates::ui
