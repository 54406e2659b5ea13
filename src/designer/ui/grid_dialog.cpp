/*
 * ColumnList is the column list: F4, F6 and F5 request add, modify and delete, and dragging one
 * entry onto another requests an exchange. GridDialog edits working copies of a DataGrid. columns_
 * is mirrored row for row by the list text, the two fonts are held apart, and lengths sit in
 * LengthEdits converted with the context's horizontal or vertical resolution. grid() builds the
 * result from the untouched original_ with the edited fields written over it, and EditGrid returns
 * that only when the dialog is accepted.
 */
#include "designer/ui/grid_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/ui/message_box.h"
#include "designer/ui/column_dialog.h"
#include "designer/ui/font_choice.h"
#include "designer/ui/length_edit.h"

namespace tovana::designer::ui {

using templates::DataGrid;
using templates::GridColumn;

ColumnList::ColumnList(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
}

void ColumnList::keyPressEvent(QKeyEvent* event) {
    // Keys with any modifier, and all other keys, go to the list's own handling.
    if (event->modifiers() == Qt::NoModifier) {
        switch (event->key()) {
            case Qt::Key_F4:
                emit addRequested();
                return;
            case Qt::Key_F6:
                emit modifyRequested();
                return;
            case Qt::Key_F5:
                emit deleteRequested();
                return;
            default:
                break;
        }
    }
    QListWidget::keyPressEvent(event);
}

void ColumnList::mousePressEvent(QMouseEvent* event) {
    // The base handler runs first so the click selects the entry. A drag is armed only when there
    // are at least two entries, since one entry has nothing to exchange with.
    QListWidget::mousePressEvent(event);
    dragging_ = false;
    dragRow_ = -1;
    if (event->button() == Qt::LeftButton && count() >= 2) {
        if (QListWidgetItem* item = itemAt(event->position().toPoint())) {
            dragRow_ = row(item);
            pressPos_ = event->position().toPoint();
        }
    }
}

void ColumnList::mouseMoveEvent(QMouseEvent* event) {
    // Without an armed drag the list behaves normally.
    if (dragRow_ < 0) {
        QListWidget::mouseMoveEvent(event);
        return;
    }
    // While an entry is dragged the selection stays on it.
    if (!dragging_ &&
        (event->position().toPoint() - pressPos_).manhattanLength() >= QApplication::startDragDistance()) {
        dragging_ = true;
        viewport()->setCursor(Qt::DragMoveCursor);
    }
}

void ColumnList::mouseReleaseEvent(QMouseEvent* event) {
    // The drag state and cursor are reset before anything else, so every release ends the drag,
    // whichever button it is.
    const int from = dragRow_;
    const bool dropped = dragging_ && event->button() == Qt::LeftButton;
    dragRow_ = -1;
    dragging_ = false;
    viewport()->unsetCursor();
    if (!dropped) {
        QListWidget::mouseReleaseEvent(event);
        return;
    }
    const QPoint pos = event->position().toPoint();
    int to = -1;
    // The target is the entry under the pointer, or the last entry when the drop is below it; a
    // drop elsewhere does nothing.
    if (QListWidgetItem* item = itemAt(pos))
        to = row(item);
    else if (count() > 0 && pos.y() > visualItemRect(this->item(count() - 1)).bottom())
        to = count() - 1;
    // An exchange swaps the two entries: dragging row 0 onto row 3 of four swaps 0 and 3 and
    // leaves 1 and 2 in place.
    if (to >= 0 && to != from)
        emit exchangeRequested(from, to);
}

namespace {

QPushButton* Button(const QString& text, const char* name, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

}  // namespace

// original_ carries the grid's fields the dialog does not show into grid(); columns and fonts are
// copied so a cancel leaves the caller's grid unchanged.
GridDialog::GridDialog(const DataGrid& grid, const DialogContext& context, QWidget* parent)
    : QDialog(parent),
      context_(context),
      original_(grid),
      columns_(grid.columns),
      titleFont_(grid.titleFont),
      bodyFont_(grid.font) {
    setObjectName(QStringLiteral("TfrmFmtGd"));
    setWindowTitle(QStringLiteral("表格属性设置"));

    // 表头部分: the columns with their buttons, the header font and row height.
    auto* head = new QGroupBox(QStringLiteral("表头部分"), this);
    list_ = new ColumnList(head);
    list_->setObjectName(QStringLiteral("lstColumns"));
    for (const GridColumn& c : columns_)
        list_->addItem(EntryText(c));
    auto* add = Button(QStringLiteral("增加(&A)"), "btnAdd", head);
    auto* modify = Button(QStringLiteral("修改(&M)"), "btnModify", head);
    auto* remove = Button(QStringLiteral("删除(&D)"), "btnDelete", head);
    auto* titleFont = Button(QStringLiteral("字体(&F)"), "btnTitleFont", head);
    titleFontText_ = new QLabel(FontDescription(titleFont_), head);
    titleRowHeight_ = new LengthEdit(head);
    titleRowHeight_->setObjectName(QStringLiteral("edtTitleRowHeight"));
    // Row heights are vertical lengths and use the vertical resolution.
    titleRowHeight_->setPixels(grid.titleRowHeight, context_.dpiY);
    auto* headButtons = new QVBoxLayout;
    headButtons->addWidget(add);
    headButtons->addWidget(modify);
    headButtons->addWidget(remove);
    headButtons->addStretch(1);
    headButtons->addWidget(titleFont);
    auto* headRow = new QHBoxLayout;
    headRow->addWidget(new QLabel(QStringLiteral("行高"), head));
    headRow->addWidget(titleRowHeight_);
    headRow->addWidget(titleFontText_, 1);
    auto* headLayout = new QGridLayout(head);
    headLayout->addWidget(list_, 0, 0);
    headLayout->addLayout(headButtons, 0, 1);
    headLayout->addLayout(headRow, 1, 0, 1, 2);

    // 表体部分: body font, row height, row count with 自动.
    auto* body = new QGroupBox(QStringLiteral("表体部分"), this);
    auto* bodyFont = Button(QStringLiteral("字体"), "btnBodyFont", body);
    bodyFontText_ = new QLabel(FontDescription(bodyFont_), body);
    bodyRowHeight_ = new LengthEdit(body);
    bodyRowHeight_->setObjectName(QStringLiteral("edtBodyRowHeight"));
    bodyRowHeight_->setPixels(grid.bodyRowHeight, context_.dpiY);
    bodyRowCount_ = new QSpinBox(body);
    bodyRowCount_->setObjectName(QStringLiteral("edtBodyRowCount"));
    // 0 stands for an automatic row count, the state shown by 自动.
    bodyRowCount_->setRange(0, 100);
    autoRows_ = new QCheckBox(QStringLiteral("自动"), body);
    autoRows_->setObjectName(QStringLiteral("chkAutoRows"));
    auto* bodyLayout = new QGridLayout(body);
    bodyLayout->addWidget(bodyFont, 0, 0);
    bodyLayout->addWidget(bodyFontText_, 0, 1, 1, 3);
    bodyLayout->addWidget(new QLabel(QStringLiteral("行高"), body), 1, 0);
    bodyLayout->addWidget(bodyRowHeight_, 1, 1);
    bodyLayout->addWidget(new QLabel(QStringLiteral("行数"), body), 2, 0);
    bodyLayout->addWidget(bodyRowCount_, 2, 1);
    bodyLayout->addWidget(autoRows_, 2, 2);

    // 位置 and the options.
    auto* place = new QGroupBox(QStringLiteral("位置"), this);
    left_ = new LengthEdit(place);
    left_->setObjectName(QStringLiteral("edtLeft"));
    left_->setPixels(grid.left, context_.dpiX);
    top_ = new LengthEdit(place);
    top_->setObjectName(QStringLiteral("edtTop"));
    top_->setPixels(grid.top, context_.dpiY);
    auto* placeLayout = new QGridLayout(place);
    placeLayout->addWidget(new QLabel(QStringLiteral("左"), place), 0, 0);
    placeLayout->addWidget(left_, 0, 1);
    placeLayout->addWidget(new QLabel(QStringLiteral("上"), place), 1, 0);
    placeLayout->addWidget(top_, 1, 1);
    printGridLine_ = new QCheckBox(QStringLiteral("打印表格线"), this);
    printGridLine_->setObjectName(QStringLiteral("chkPrintGridLine"));
    printGridLine_->setChecked(grid.printGridLine);
    columnsCount_ = new QSpinBox(this);
    columnsCount_->setObjectName(QStringLiteral("edtColumnsCount"));
    columnsCount_->setRange(1, 99);
    // A stored count below 1 opens as 1.
    columnsCount_->setValue(std::max(1, grid.columnsCount));
    auto* options = new QGridLayout;
    options->addWidget(printGridLine_, 0, 0, 1, 2);
    options->addWidget(new QLabel(QStringLiteral("分栏数"), this), 1, 0);
    options->addWidget(columnsCount_, 1, 1);

    auto* buttons = OkCancelButtons(this);

    auto* lower = new QHBoxLayout;
    lower->addWidget(body, 1);
    auto* right = new QVBoxLayout;
    right->addWidget(place);
    right->addLayout(options);
    lower->addLayout(right);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(head, 1);
    layout->addLayout(lower);
    layout->addWidget(buttons);
    resize(560, 520);

    // Set before the connections below, so these initial values fire no handlers. A stored count
    // of 0 or less checks 自动, and a stored count above 100 shows as 100.
    bodyRowCount_->setValue(std::clamp(grid.bodyRowCount, 0, 100));
    autoRows_->setChecked(grid.bodyRowCount <= 0);
    bodyRowCount_->setDisabled(autoRows_->isChecked());
    connect(autoRows_, &QCheckBox::toggled, this, &GridDialog::autoRowsToggled);
    // Reaching 0 by hand checks 自动, and autoRowsToggled then disables the box.
    connect(bodyRowCount_, &QSpinBox::valueChanged, this, [this](int rows) {
        if (rows == 0)
            autoRows_->setChecked(true);
    });

    connect(add, &QPushButton::clicked, this, &GridDialog::addColumn);
    connect(modify, &QPushButton::clicked, this, &GridDialog::modifyColumn);
    connect(remove, &QPushButton::clicked, this, &GridDialog::deleteColumn);
    connect(list_, &ColumnList::addRequested, this, &GridDialog::addColumn);
    connect(list_, &ColumnList::modifyRequested, this, &GridDialog::modifyColumn);
    connect(list_, &ColumnList::deleteRequested, this, &GridDialog::deleteColumn);
    connect(list_, &ColumnList::exchangeRequested, this, &GridDialog::exchangeColumns);
    connect(list_, &QListWidget::itemDoubleClicked, this, &GridDialog::modifyColumn);
    connect(titleFont, &QPushButton::clicked, this, [this] { chooseFont(titleFont_, titleFontText_); });
    connect(bodyFont, &QPushButton::clicked, this, [this] { chooseFont(bodyFont_, bodyFontText_); });
}

QString GridDialog::EntryText(const GridColumn& column) {
    return column.caption + u'=' + column.fml;
}

// The signal blockers keep setValue from re-entering the valueChanged handler. On unchecking with
// 0, the stored count comes back, or 1 when it was 0 or less: a stored 5 checked and then
// unchecked shows 5 again.
void GridDialog::autoRowsToggled(bool on) {
    bodyRowCount_->setDisabled(on);
    if (on) {
        const QSignalBlocker block(bodyRowCount_);
        bodyRowCount_->setValue(0);
    } else if (bodyRowCount_->value() == 0) {
        const QSignalBlocker block(bodyRowCount_);
        bodyRowCount_->setValue(std::max(1, original_.bodyRowCount));
    }
}

// The font and its description change only when the font dialog is confirmed.
void GridDialog::chooseFont(templates::FontSpec& font, QLabel* description) {
    if (const auto chosen = ChooseFont(this, font)) {
        font = *chosen;
        description->setText(FontDescription(font));
    }
}

// The new column goes right after the selected one, or at the end when none is selected. It
// becomes a group member when the selected column starts or belongs to a group: with row 2 a group
// start, the new member lands at row 3.
void GridDialog::addColumn() {
    const int selected = list_->currentRow();
    int kind = templates::kSingleTitle;
    if (selected >= 0) {
        const int k = columns_[selected].clmFlag;
        if (k == templates::kGroupStart || k == templates::kGroupMember)
            kind = templates::kGroupMember;
    }
    const auto column = EditNewColumn(this, kind, context_);
    if (!column)
        return;
    const int at = selected >= 0 ? selected + 1 : static_cast<int>(columns_.size());
    // columns_ and the list get the same insertion, keeping their rows aligned.
    columns_.insert(at, *column);
    list_->insertItem(at, EntryText(*column));
    list_->setCurrentRow(at);
}

void GridDialog::modifyColumn() {
    const int selected = list_->currentRow();
    if (selected < 0)
        return;
    const auto column = EditColumn(this, columns_[selected], context_);
    if (!column)
        return;
    columns_[selected] = *column;
    list_->item(selected)->setText(EntryText(*column));
}

void GridDialog::deleteColumn() {
    const int selected = list_->currentRow();
    if (selected < 0)
        return;
    // Only a confirmed "确认删除本栏目吗?" removes the column.
    if (!tovana::ui::AskYesNo(this, QStringLiteral("确认删除本栏目吗?"), QStringLiteral("系统提示")))
        return;
    columns_.removeAt(selected);
    delete list_->takeItem(selected);
    // The selection stays at the same index or moves to the new last row: deleting index 4 of 5
    // selects index 3.
    if (list_->count() > 0)
        list_->setCurrentRow(std::min(selected, list_->count() - 1));
}

void GridDialog::exchangeColumns(int from, int to) {
    // Out-of-range or equal rows are ignored, since the signal carries raw row numbers.
    if (from < 0 || to < 0 || from >= columns_.size() || to >= columns_.size() || from == to)
        return;
    // Both rows' texts are rewritten from columns_ so the list keeps mirroring it, and the
    // selection follows the dropped entry to its new row.
    columns_.swapItemsAt(from, to);
    list_->item(from)->setText(EntryText(columns_[from]));
    list_->item(to)->setText(EntryText(columns_[to]));
    list_->setCurrentRow(to);
}

DataGrid GridDialog::grid() const {
    // Starting from original_ keeps every field the dialog does not show; a checked 自动 stores a
    // row count of 0.
    DataGrid g = original_;
    g.titleFont = titleFont_;
    g.font = bodyFont_;
    g.titleRowHeight = titleRowHeight_->pixels(context_.dpiY);
    g.bodyRowHeight = bodyRowHeight_->pixels(context_.dpiY);
    g.bodyRowCount = autoRows_->isChecked() ? 0 : bodyRowCount_->value();
    g.left = left_->pixels(context_.dpiX);
    g.top = top_->pixels(context_.dpiY);
    g.printGridLine = printGridLine_->isChecked();
    g.columnsCount = columnsCount_->value();
    g.columns = columns_;
    return g;
}

std::optional<DataGrid> EditGrid(QWidget* parent, const DataGrid& grid, const DialogContext& context) {
    // nullopt on cancel, so the caller changes nothing.
    GridDialog dialog(grid, context, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.grid();
}

}  // namespace tovana::designer::ui
