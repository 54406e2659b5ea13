/*
 * Assembles the list tab: help text, then the filter panel beside the batch print box, then the
 * find bar, the grid and its footer. The panel's filterChanged reopens the model through
 * applyFilters, which also hides untitled columns, sizes columns, freezes leading columns and
 * fills the footer. Later commands such as refresh, delete, marking printed and batch printing go
 * through reloadList, which refreshes under the same filter and moves back to a bill by its id.
 * Selections become bill ids through the model, so unread rows cost one id query instead of one
 * read per part.
 */
#include "bills/ui/bill_list_tab.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

#include "app/ui/frozen_columns.h"
#include "app/ui/grid.h"
#include "app/ui/grid_footer.h"
#include "app/ui/message_box.h"
#include "app/ui/window_ops.h"
#include "bills/bill_list.h"
#include "bills/bill_service.h"
#include "bills/ui/batch_print_box.h"
#include "bills/ui/bill_filter_panel.h"
#include "bills/ui/bill_list_model.h"
#include "bills/ui/bill_print_controller.h"
#include "bills/ui/form_helpers.h"
#include "bills/ui/list_delegate.h"
#include "bills/ui/list_find_bar.h"

namespace tovana::bills::ui {

using tovana::ui::Guarded;

namespace {

// Columns of the list without a title of their own (ID, EPF, fromInfo) stay hidden.
bool IsHiddenColumn(const QString& field) {
    // A field FindBillField does not know is hidden as well.
    const BillField* f = FindBillField(field);
    return !f || f->itemName.isEmpty();
}

QString HelpText() {
    return QStringLiteral(
        "操作说明：为避免速度过慢，以下列表默认只显示最近一周数据。\n"
        "　　1、单击鼠标右键选择[导出文件为]可以把当前表格中所有数据导出成Excel等各种文件格式进行保存；\n"
        "　　2、按住鼠标左键并拖动可以选择多行数据(也支持Ctrl多选和Shift连选操作)，以方便做删除等操作；\n"
        "　　3、按两次[Ctrl+F]组合键，可以对数据进行进一步查找过滤；\n"
        "　　4、在标题栏目上单击鼠标左键，可以对选中列进行快速排序，并会显示出相应的箭头以指标当前排序方式"
        "。");
}

}  // namespace

BillListTab::BillListTab(BillPrintController* printer, QWidget* parent) : QWidget(parent), printer_(printer) {
    setObjectName(QStringLiteral("TabList"));
    auto* outer = new QVBoxLayout(this);
    auto* help = new QLabel(HelpText(), this);
    help->setObjectName(QStringLiteral("lblHelp"));
    help->setWordWrap(true);
    help->setStyleSheet(QStringLiteral("color:#20508a"));
    outer->addWidget(help);
    filterPanel_ = new BillFilterPanel(this);
    batchPrint_ = new BatchPrintBox(this);
    auto* panel = new QHBoxLayout;
    // The filter panel takes four of five width shares, the batch print box one.
    panel->addWidget(filterPanel_, 4);
    panel->addWidget(batchPrint_, 1);
    outer->addLayout(panel);
    buildGrid();
    // Built after buildGrid because it needs grid_.
    findBar_ = new ListFindBar(grid_, this, this);
    outer->addWidget(findBar_);
    outer->addWidget(grid_, 1);
    outer->addWidget(footer_);
    buildMenu();
    connectMenu();
    connect(filterPanel_, &BillFilterPanel::filterChanged, this, [this] { applyFilters(); });
    connect(filterPanel_, &BillFilterPanel::refreshRequested, this,
            [this] { Guarded([this] { refreshList(); }, this); });
    connect(batchPrint_, &BatchPrintBox::printRequested, this, [this](std::optional<int> templateId) {
        Guarded([this, templateId] { printSelected(templateId); }, this);
    });
}

void BillListTab::buildGrid() {
    model_ = new BillListModel(this);
    grid_ = new QTableView(this);
    grid_->setObjectName(QStringLiteral("gridEhList"));
    grid_->setModel(model_);
    // Failures the model reports while painting reach the user here as an error box.
    connect(model_, &BillListModel::readFailed, this, [this](const QString& message) {
        tovana::ui::ShowError(this, message, tovana::ui::ErrorReporterCaption());
    });
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    grid_->verticalHeader()->hide();
    grid_->verticalHeader()->setDefaultSectionSize(22);
    grid_->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    // Widths fit the rows in view (and a few more), not every row of a long list.
    grid_->horizontalHeader()->setResizeContentsPrecision(50);
    grid_->setContextMenuPolicy(Qt::CustomContextMenu);
    // The delegate is given the model so it can draw from it.
    delegate_ = new ListDelegate(model_, grid_);
    grid_->setItemDelegate(delegate_);
    tovana::ui::EnableTitleSort(grid_);
    footer_ = new tovana::ui::GridFooter(grid_, this);
    footer_->setObjectName(QStringLiteral("gridEhListFooter"));
    // Frozen columns are attached to both the grid and the footer so they can freeze the same
    // count; fitFrozenColumns sets it on both.
    new tovana::ui::FrozenColumns(grid_);
    new tovana::ui::FrozenColumns(footer_);
}

void BillListTab::buildMenu() {
    menu_ = new QMenu(grid_);
    menu_->setObjectName(QStringLiteral("pMenuList"));
    QMenu* exp = menu_->addMenu(QStringLiteral("导出文件为"));
    nExp_ = exp->menuAction();
    nExp_->setObjectName(QStringLiteral("nExp"));
    // Each export action carries a tag property counting from 1 in menu order.
    int tag = 1;
    for (const auto& [caption, kind] : tovana::ui::ExportMenuKinds()) {
        QAction* a = exp->addAction(caption);
        a->setProperty("tag", tag++);
        connect(a, &QAction::triggered, this, [this, kind] {
            Guarded(
                [this, kind] {
                    // Exporting an empty list does nothing.
                    if (model_->rowCount() > 0)
                        tovana::ui::ExportGrid(grid_, kind, QStringLiteral("单据清单"), this);
                },
                this);
        });
    }
    const auto add = [this](const QString& caption, const char* name) {
        QAction* a = menu_->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    nColAutoWidth_ = add(QStringLiteral("自动列宽"), "nColAutoWidth");
    nColAutoWidth_->setCheckable(true);
    menu_->addSeparator();
    nEditCurrentBill_ = add(QStringLiteral("修改当前单据(双击)"), "nEditCurrentBill");
    ndelSelsList_ = add(QStringLiteral("删除选中单据"), "ndelSelsList");
    ndelSelsList_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete));
    menu_->addSeparator();
    nSetToPrinted_ = add(QStringLiteral("标记为已打印"), "nSetToPrinted");
    nSetToUnPrinted_ = add(QStringLiteral("取消已打印标记"), "nSetToUnPrinted");
    menu_->addSeparator();
    nSelExpressAll_ = add(QStringLiteral("全选"), "nSelExpressAll");
    nSelExpressAll_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    // Delete and select-all are added to the grid as well, so their shortcuts work while the grid
    // or a child has focus, without opening the menu.
    for (QAction* a : {ndelSelsList_, nSelExpressAll_}) {
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        grid_->addAction(a);
    }
}

void BillListTab::connectMenu() {
    connect(menu_, &QMenu::aboutToShow, this, [this] {
        // States are worked out each time the menu opens; delete also needs a selection.
        const bool rows = model_->rowCount() > 0;
        for (QAction* a : {nExp_, nSelExpressAll_, nEditCurrentBill_, nSetToPrinted_, nSetToUnPrinted_})
            a->setEnabled(rows);
        ndelSelsList_->setEnabled(rows && grid_->selectionModel()->hasSelection());
    });
    connect(grid_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { menu_->popup(grid_->viewport()->mapToGlobal(pos)); });
    connect(nColAutoWidth_, &QAction::toggled, this, [this](bool on) {
        // Checked sizes columns to their contents; unchecked lets the user drag them.
        grid_->horizontalHeader()->setSectionResizeMode(on ? QHeaderView::ResizeToContents
                                                           : QHeaderView::Interactive);
    });
    connect(nEditCurrentBill_, &QAction::triggered, this, [this] { editCurrent(); });
    connect(grid_, &QTableView::doubleClicked, this, [this] { editCurrent(); });
    connect(ndelSelsList_, &QAction::triggered, this,
            [this] { Guarded([this] { deleteSelected(); }, this); });
    connect(nSetToPrinted_, &QAction::triggered, this,
            [this] { Guarded([this] { markPrinted(true); }, this); });
    connect(nSetToUnPrinted_, &QAction::triggered, this,
            [this] { Guarded([this] { markPrinted(false); }, this); });
    connect(nSelExpressAll_, &QAction::triggered, this, [this] { selectAll(); });
}

void BillListTab::applyFilters() {
    // The delegate reloads companies before the model opens the panel's filter.
    delegate_->loadCompanies();
    model_->open(filterPanel_->filter());
    for (int c = 0; c < model_->columnCount(); ++c)
        grid_->setColumnHidden(c, IsHiddenColumn(model_->fieldName(c)));
    // Auto width is turned off and columns are sized once to their contents; columnsFitted_
    // records whether there were rows to size from, so reloadList sizes again once rows first
    // appear.
    nColAutoWidth_->setChecked(false);
    grid_->resizeColumnsToContents();
    columnsFitted_ = model_->rowCount() > 0;
    // The footer is synced with the grid before its texts are written.
    footer_->sync();
    fitFrozenColumns();
    updateFooter();
    setRowsPresent();
}

void BillListTab::fitFrozenColumns() {
    // The first two shown columns stay in place while the others scroll sideways.
    int shown = 0;
    for (int c = 0; c < model_->columnCount(); ++c)
        shown += grid_->isColumnHidden(c) ? 0 : 1;
    // Freezes two only when more than three columns show: 10 shown gives 2 frozen, while 3 shown
    // gives 0 and everything scrolls.
    const int frozen = shown > 3 ? 2 : 0;
    tovana::ui::FrozenColumns::of(grid_)->setCount(frozen);
    tovana::ui::FrozenColumns::of(footer_)->setCount(frozen);
}

void BillListTab::setRowsPresent() {
    batchPrint_->setRowsPresent(model_->rowCount() > 0);
}

void BillListTab::updateFooter() {
    const ListSums& sums = model_->sums();
    for (int c = 0; c < model_->columnCount(); ++c) {
        const QString field = model_->fieldName(c);
        const BillField* f = FindBillField(field);
        QString text;
        // The Printed column's footer shows the bill count; summed fields show their sum in
        // English format with two decimals (1234.5 becomes "1,234.50"); other columns are skipped.
        if (field == QLatin1String("Printed"))
            text = QString::number(sums.count);
        else if (f && f->listSum)
            text = QLocale(QLocale::English).toString(sums.sums.value(f->column), 'f', 2);
        else
            continue;
        footer_->setText(c, text, true);
        // The column is at least as wide as its count or sum (a narrow one showed "1…").
        const int width = footer_->fontMetrics().horizontalAdvance(text) + 12;
        if (grid_->columnWidth(c) < width)
            grid_->setColumnWidth(c, width);
    }
}

// The footer text of the first column with that field, or empty if there is none.
QString BillListTab::footerText(const QString& field) const {
    for (int c = 0; c < model_->columnCount(); ++c)
        if (model_->fieldName(c) == field)
            return footer_->text(c);
    return {};
}

qint64 BillListTab::currentId() const {
    const QModelIndex i = grid_->currentIndex();
    // 0 when there is no current cell, which editCurrent and markPrinted treat as no bill.
    if (!i.isValid())
        return 0;
    return model_->id(i.row());
}

QList<qint64> BillListTab::selectedIds() const {
    // The rows are whole (the grid selects rows): the ranges give them without an index per
    // row and cell, and "全选" over a long list takes rows not read yet.
    QList<int> rows;
    for (const QItemSelectionRange& range : grid_->selectionModel()->selection()) {
        for (int r = range.top(); r <= range.bottom(); ++r)
            rows << r;
    }
    // Overlapping ranges can repeat rows; sort and unique leave each row once, in ascending order,
    // so ids come in grid order.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return model_->ids(rows);
}

void BillListTab::reloadList(qint64 locateId) {
    // The current column is kept so that the located bill is made current in the same column.
    const int column = grid_->currentIndex().isValid() ? grid_->currentIndex().column() : 0;
    model_->refresh();
    // Columns sized while the list was empty fit the rows once there are some.
    if (!columnsFitted_ && model_->rowCount() > 0) {
        grid_->resizeColumnsToContents();
        columnsFitted_ = true;
    }
    footer_->sync();
    updateFooter();
    // rowOf gives -1 for 0 or for a bill no longer listed, which leaves no current cell after the
    // reset.
    if (const int r = model_->rowOf(locateId); r >= 0)
        grid_->setCurrentIndex(model_->index(r, column));
    setRowsPresent();
}

void BillListTab::refreshList() {
    // A refresh before any filter was applied opens the list instead.
    if (!model_->isOpen()) {
        applyFilters();
        return;
    }
    reloadList(currentId());
}

void BillListTab::reloadCompanies() {
    delegate_->loadCompanies();
    grid_->viewport()->update();
    // The grid repaints with the new names, and the panel refills its company choices only if that
    // editor is showing.
    filterPanel_->reloadCompanies();
}

void BillListTab::editCurrent() {
    const qint64 id = currentId();
    if (model_->rowCount() > 0 && id > 0)
        emit editRequested(id);
}

void BillListTab::deleteSelected() {
    const QList<qint64> ids = selectedIds();
    if (ids.isEmpty())
        return;
    // Nothing changes unless the user confirms; after deleting, the selection is cleared and no
    // bill is located.
    if (!tovana::ui::ConfirmDelete(this, QStringLiteral("确认要删除选中的单据吗？删除后将不可恢复。")))
        return;
    BillService::Delete(ids);
    grid_->clearSelection();
    reloadList(0);
}

void BillListTab::markPrinted(bool printed) {
    QList<qint64> ids;
    // Without a selection only the current bill is marked, with no question; with a selection the
    // user confirms first and every selected bill is marked.
    if (!grid_->selectionModel()->hasSelection()) {
        if (const qint64 id = currentId(); id > 0)
            ids << id;
    } else {
        const QString question = printed ? QStringLiteral("确实要把选中的数据全部标记为已打印吗？")
                                         : QStringLiteral("确实要把选中的数据全部取消已打印标记吗？");
        if (!tovana::ui::AskYesNo(this, question))
            return;
        ids = selectedIds();
    }
    if (ids.isEmpty())
        return;
    BillService::MarkPrinted(ids, printed);
    reloadList(currentId());
}

void BillListTab::selectAll() {
    grid_->selectAll();
}

bool BillListTab::findNextRow(const QString& text) {
    return findBar_->findNextRow(text);
}

void BillListTab::printSelected(std::optional<int> templateId) {
    // The current id is taken before printing so the same bill can be made current after the
    // reload.
    const qint64 current = currentId();
    QList<qint64> ids;
    // Either the selected bills or every bill of the list, in grid order.
    if (batchPrint_->onlySelected()) {
        ids = selectedIds();
    } else {
        ids = model_->allIds();
    }
    printer_->printBatch(ids, templateId, batchPrint_->byNumber());
    reloadList(current);
}

}  // namespace tovana::bills::ui
