// The "浏览" tab of the bill window: the list with its filter panel, batch printing and the
// list's commands.
#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlRecord>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "app/ui/frozen_columns.h"
#include "app/ui/grid.h"
#include "app/ui/message_box.h"
#include "bills/bill_print_data.h"
#include "bills/bill_service.h"
#include "bills/print_output.h"
#include "bills/ui/bill_window.h"
#include "bills/ui/bill_window_parts.h"
#include "common/errors.h"
#include "print/detail_data.h"
#include "storage/data_access.h"
#include "storage/data_set.h"

namespace tovana::bills::ui {

using tovana::ui::ComboValue;
using tovana::ui::Guarded;
using tovana::ui::KeyedComboBox;

namespace {

// The list's footer sums these fields over every row of the filter.
bool IsSummed(const QString& field) {
    const BillField* f = FindBillField(field);
    return f && f->listSum;
}

// Columns of the list without a title of their own (ID, EPF, fromInfo) stay hidden.
bool IsHiddenColumn(const QString& field) {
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

QPushButton* ListButton(QWidget* parent, const char* name, const QString& caption) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}

// A framed row of radio buttons in `group`, ids in item order, the first one checked.
QGroupBox* RadioGroup(QWidget* parent, const char* name, const QString& title, const QStringList& items,
                      QButtonGroup* group) {
    auto* box = new QGroupBox(title, parent);
    box->setObjectName(QString::fromLatin1(name));
    auto* layout = new QHBoxLayout(box);
    for (int i = 0; i < items.size(); ++i) {
        auto* radio = new QRadioButton(items[i], box);
        group->addButton(radio, i);
        radio->setChecked(i == 0);
        layout->addWidget(radio);
    }
    return box;
}

QDoubleSpinBox* RangeBox(QWidget* parent, const char* name) {
    auto* b = new QDoubleSpinBox(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setRange(-1e12, 1e12);
    b->setDecimals(2);
    b->setButtonSymbols(QAbstractSpinBox::NoButtons);
    return b;
}

}  // namespace

QWidget* TfrmBillList::buildListTab() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("TabList"));
    auto* outer = new QVBoxLayout(page);

    auto* help = new QLabel(HelpText(), page);
    help->setObjectName(QStringLiteral("lblHelp"));
    help->setWordWrap(true);
    help->setStyleSheet(QStringLiteral("color:#20508a"));
    outer->addWidget(help);

    // Filter panel: item selector, one value editor at a time, the filter rows, buttons.
    auto* panel = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    auto* itemRow = new QHBoxLayout;
    itemRow->addWidget(new QLabel(QStringLiteral("过滤选项")));
    comBoxFilter_ = new KeyedComboBox(page);
    comBoxFilter_->setObjectName(QStringLiteral("comBoxFilter"));
    itemRow->addWidget(comBoxFilter_, 1);
    left->addLayout(itemRow);

    keywordEditor_ = new QWidget(page);
    auto* kw = new QHBoxLayout(keywordEditor_);
    kw->setContentsMargins(0, 0, 0, 0);
    kw->addWidget(new QLabel(QStringLiteral("关键字")));
    editFilterVal_ = new QLineEdit(keywordEditor_);
    editFilterVal_->setObjectName(QStringLiteral("editFilterVal"));
    editFilterVal_->setToolTip(QStringLiteral("支持通配符模糊过滤"));
    kw->addWidget(editFilterVal_, 1);
    left->addWidget(keywordEditor_);

    pnlNumeric_ = new QWidget(page);
    pnlNumeric_->setObjectName(QStringLiteral("pnlNumeric"));
    auto* nr = new QHBoxLayout(pnlNumeric_);
    nr->setContentsMargins(0, 0, 0, 0);
    calcStart_ = RangeBox(pnlNumeric_, "calcStart");
    calcEnd_ = RangeBox(pnlNumeric_, "calcEnd");
    nr->addWidget(new QLabel(QStringLiteral("范围")));
    nr->addWidget(calcStart_, 1);
    nr->addWidget(new QLabel(QStringLiteral("至")));
    nr->addWidget(calcEnd_, 1);
    left->addWidget(pnlNumeric_);

    vekDPFilter_ = new QWidget(page);
    vekDPFilter_->setObjectName(QStringLiteral("vekDPFilter"));
    auto* dr = new QHBoxLayout(vekDPFilter_);
    dr->setContentsMargins(0, 0, 0, 0);
    dpStart_ = new QDateEdit(vekDPFilter_);
    dpStart_->setObjectName(QStringLiteral("dpStart"));
    dpEnd_ = new QDateEdit(vekDPFilter_);
    dpEnd_->setObjectName(QStringLiteral("dpEnd"));
    for (QDateEdit* d : {dpStart_, dpEnd_}) {
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setCalendarPopup(true);
        d->setDate(QDate::currentDate());
    }
    dr->addWidget(new QLabel(QStringLiteral("日期")));
    dr->addWidget(dpStart_, 1);
    dr->addWidget(new QLabel(QStringLiteral("至")));
    dr->addWidget(dpEnd_, 1);
    left->addWidget(vekDPFilter_);

    rGrpRadioGroupFilter_ = new QGroupBox(page);
    rGrpRadioGroupFilter_->setObjectName(QStringLiteral("rGrpRadioGroupFilter"));
    auto* rr = new QHBoxLayout(rGrpRadioGroupFilter_);
    rbUnprinted_ = new QRadioButton(QStringLiteral("未打印"), rGrpRadioGroupFilter_);
    rbPrinted_ = new QRadioButton(QStringLiteral("已打印"), rGrpRadioGroupFilter_);
    rr->addWidget(rbUnprinted_);
    rr->addWidget(rbPrinted_);
    left->addWidget(rGrpRadioGroupFilter_);

    // The company editor, labelled like the others.
    auto* companyEditor = new QWidget(page);
    companyEditor->setObjectName(QStringLiteral("pnlCompany"));
    auto* cr = new QHBoxLayout(companyEditor);
    cr->setContentsMargins(0, 0, 0, 0);
    comBoxEhFilterVal_ = new KeyedComboBox(companyEditor);
    comBoxEhFilterVal_->setObjectName(QStringLiteral("comBoxEhFilterVal"));
    auto* companyLabel = new QLabel(QStringLiteral("快递公司"), companyEditor);
    companyLabel->setBuddy(comBoxEhFilterVal_);
    cr->addWidget(companyLabel);
    cr->addWidget(comBoxEhFilterVal_, 1);
    left->addWidget(companyEditor);

    auto* filterButtons = new QHBoxLayout;
    btnAddFilter_ = ListButton(page, "btnAddFilter", QStringLiteral("加入过滤条件并执行过滤"));
    btnClearFilter_ = ListButton(page, "btnClearFilter", QStringLiteral("清除过滤条件"));
    btnReFilter_ = ListButton(page, "btnReFilter", QStringLiteral("复位过滤条件"));
    auto* btnRefresh = ListButton(page, "btnRefresh", QStringLiteral("刷新"));
    filterButtons->addWidget(btnAddFilter_);
    filterButtons->addWidget(btnClearFilter_);
    filterButtons->addWidget(btnReFilter_);
    filterButtons->addWidget(btnRefresh);
    left->addLayout(filterButtons);
    left->addStretch();
    panel->addLayout(left, 2);

    valListFilter_ = new QTableWidget(0, 2, page);
    valListFilter_->setObjectName(QStringLiteral("valListFilter"));
    valListFilter_->setHorizontalHeaderLabels({QStringLiteral("过滤项目"), QStringLiteral("过滤取值")});
    valListFilter_->horizontalHeader()->setStretchLastSection(true);
    valListFilter_->verticalHeader()->hide();
    valListFilter_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    valListFilter_->setSelectionBehavior(QAbstractItemView::SelectRows);
    valListFilter_->setMaximumHeight(150);
    panel->addWidget(valListFilter_, 2);

    // Batch printing.
    auto* batch = new QVBoxLayout;
    btnMultiPrint_ = ListButton(page, "btnMultiPrint", QStringLiteral("批量打印"));
    RGBatPrintType_ = new QButtonGroup(this);
    QGroupBox* typeBox = RadioGroup(page, "RGBatPrintType", QStringLiteral("批量打印"),
                                    {QStringLiteral("快递单"), QStringLiteral("发货单")}, RGBatPrintType_);
    RGPrintOrder_ = new QButtonGroup(this);
    RGPrintOrderBox_ = RadioGroup(page, "RGPrintOrder", QStringLiteral("打印顺序"),
                                  {QStringLiteral("按显示"), QStringLiteral("按单号")}, RGPrintOrder_);
    chkOnlyPrintSelected_ = new QCheckBox(QStringLiteral("只打印我选中的单据"), page);
    chkOnlyPrintSelected_->setObjectName(QStringLiteral("chkOnlyPrintSelected"));
    batch->addWidget(typeBox);
    batch->addWidget(RGPrintOrderBox_);
    batch->addWidget(chkOnlyPrintSelected_);
    batch->addWidget(btnMultiPrint_);
    batch->addStretch();
    panel->addLayout(batch, 1);
    outer->addLayout(panel);

    pMenuMultiPrint_ = new QMenu(this);
    pMenuMultiPrint_->setObjectName(QStringLiteral("pMenuMultiPrint"));

    // The list grid with its footer.
    listModel_ = new tovana::ui::SqlGridModel(this);
    gridEhList_ = new QTableView(page);
    gridEhList_->setObjectName(QStringLiteral("gridEhList"));
    gridEhList_->setModel(listModel_);
    gridEhList_->setSelectionBehavior(QAbstractItemView::SelectRows);
    gridEhList_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    gridEhList_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gridEhList_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    gridEhList_->verticalHeader()->hide();
    gridEhList_->verticalHeader()->setDefaultSectionSize(22);
    gridEhList_->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    // Widths fit the rows in view (and a few more), not every row of a long list.
    gridEhList_->horizontalHeader()->setResizeContentsPrecision(50);
    gridEhList_->setContextMenuPolicy(Qt::CustomContextMenu);
    listDelegate_ = new ListDelegate(listModel_, gridEhList_);
    gridEhList_->setItemDelegate(listDelegate_);
    tovana::ui::EnableTitleSort(gridEhList_);
    listFooter_ = new GridFooter(gridEhList_, page);
    listFooter_->setObjectName(QStringLiteral("gridEhListFooter"));
    new tovana::ui::FrozenColumns(gridEhList_);
    new tovana::ui::FrozenColumns(listFooter_);
    // Find bar (Ctrl+F): the next row holding the text in any shown column.
    findBar_ = new QWidget(page);
    findBar_->setObjectName(QStringLiteral("pnlFind"));
    auto* fl = new QHBoxLayout(findBar_);
    fl->setContentsMargins(0, 0, 0, 0);
    fl->addWidget(new QLabel(QStringLiteral("查找")));
    edtFind_ = new QLineEdit(findBar_);
    edtFind_->setObjectName(QStringLiteral("edtFind"));
    fl->addWidget(edtFind_, 1);
    auto* btnFindNext = ListButton(findBar_, "btnFindNext", QStringLiteral("查找下一个"));
    fl->addWidget(btnFindNext);
    auto* btnFindClose = ListButton(findBar_, "btnFindClose", QStringLiteral("关闭"));
    fl->addWidget(btnFindClose);
    findBar_->hide();
    outer->addWidget(findBar_);
    auto* findAction = new QAction(QStringLiteral("查找"), gridEhList_);
    findAction->setObjectName(QStringLiteral("nFind"));
    findAction->setShortcut(QKeySequence::Find);
    findAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    page->addAction(findAction);
    connect(findAction, &QAction::triggered, this, [this] {
        findBar_->show();
        edtFind_->setFocus();
        edtFind_->selectAll();
    });
    connect(btnFindNext, &QPushButton::clicked, this, [this] { findNextRow(edtFind_->text()); });
    connect(edtFind_, &QLineEdit::returnPressed, this, [this] { findNextRow(edtFind_->text()); });
    connect(btnFindClose, &QPushButton::clicked, this, [this] {
        findBar_->hide();
        gridEhList_->setFocus();
    });
    outer->addWidget(gridEhList_, 1);
    outer->addWidget(listFooter_);

    // Context menu of the list.
    listMenu_ = new QMenu(gridEhList_);
    listMenu_->setObjectName(QStringLiteral("pMenuList"));
    QMenu* exp = listMenu_->addMenu(QStringLiteral("导出文件为"));
    nExp_ = exp->menuAction();
    nExp_->setObjectName(QStringLiteral("nExp"));
    const auto& kinds = tovana::ui::ExportMenuKinds();
    int tag = 1;
    for (const auto& [caption, kind] : kinds) {
        QAction* a = exp->addAction(caption);
        a->setProperty("tag", tag++);
        connect(a, &QAction::triggered, this, [this, kind] {
            Guarded(
                [this, kind] {
                    if (listModel_->rowCount() > 0)
                        tovana::ui::ExportGrid(gridEhList_, kind, QStringLiteral("单据清单"), this);
                },
                this);
        });
    }
    nColAutoWidth_ = listMenu_->addAction(QStringLiteral("自动列宽"));
    nColAutoWidth_->setObjectName(QStringLiteral("nColAutoWidth"));
    nColAutoWidth_->setCheckable(true);
    listMenu_->addSeparator();
    nEditCurrentBill_ = listMenu_->addAction(QStringLiteral("修改当前单据(双击)"));
    nEditCurrentBill_->setObjectName(QStringLiteral("nEditCurrentBill"));
    ndelSelsList_ = listMenu_->addAction(QStringLiteral("删除选中单据"));
    ndelSelsList_->setObjectName(QStringLiteral("ndelSelsList"));
    ndelSelsList_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete));
    listMenu_->addSeparator();
    nSetToPrinted_ = listMenu_->addAction(QStringLiteral("标记为已打印"));
    nSetToPrinted_->setObjectName(QStringLiteral("nSetToPrinted"));
    nSetToPrinted_->setProperty("tag", 1);
    nSetToUnPrinted_ = listMenu_->addAction(QStringLiteral("取消已打印标记"));
    nSetToUnPrinted_->setObjectName(QStringLiteral("nSetToUnPrinted"));
    nSetToUnPrinted_->setProperty("tag", 0);
    listMenu_->addSeparator();
    nSelExpressAll_ = listMenu_->addAction(QStringLiteral("全选"));
    nSelExpressAll_->setObjectName(QStringLiteral("nSelExpressAll"));
    nSelExpressAll_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    for (QAction* a : {ndelSelsList_, nSelExpressAll_}) {
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        gridEhList_->addAction(a);
    }
    connect(listMenu_, &QMenu::aboutToShow, this, [this] {
        const bool rows = listModel_->rowCount() > 0;
        for (QAction* a : {nExp_, nSelExpressAll_, nEditCurrentBill_, nSetToPrinted_, nSetToUnPrinted_})
            a->setEnabled(rows);
        ndelSelsList_->setEnabled(rows && gridEhList_->selectionModel()->hasSelection());
    });
    connect(gridEhList_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { listMenu_->popup(gridEhList_->viewport()->mapToGlobal(pos)); });
    connect(nColAutoWidth_, &QAction::toggled, this, [this](bool on) {
        gridEhList_->horizontalHeader()->setSectionResizeMode(on ? QHeaderView::ResizeToContents
                                                                 : QHeaderView::Interactive);
    });
    connect(nEditCurrentBill_, &QAction::triggered, this,
            [this] { Guarded([this] { nEditCurrentBillClick(); }, this); });
    connect(gridEhList_, &QTableView::doubleClicked, this,
            [this] { Guarded([this] { nEditCurrentBillClick(); }, this); });
    connect(ndelSelsList_, &QAction::triggered, this,
            [this] { Guarded([this] { ndelSelsListClick(); }, this); });
    connect(nSetToPrinted_, &QAction::triggered, this,
            [this] { Guarded([this] { nSetToPrintedClick(true); }, this); });
    connect(nSetToUnPrinted_, &QAction::triggered, this,
            [this] { Guarded([this] { nSetToPrintedClick(false); }, this); });
    connect(nSelExpressAll_, &QAction::triggered, this, [this] { nSelExpressAllClick(); });

    // Filter panel actions.
    connect(comBoxFilter_, &QComboBox::currentIndexChanged, this,
            [this] { Guarded([this] { comBoxFilterChange(); }, this); });
    connect(editFilterVal_, &QLineEdit::textChanged, this, [this](const QString& text) {
        QString usable = text;
        usable.remove(QLatin1Char('\'')).remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
        btnAddFilter_->setEnabled(!usable.trimmed().isEmpty());
    });
    connect(comBoxEhFilterVal_, &QComboBox::currentIndexChanged, this,
            [this](int index) { btnAddFilter_->setEnabled(index >= 0); });
    connect(btnAddFilter_, &QPushButton::clicked, this,
            [this] { Guarded([this] { btnAddFilterClick(); }, this); });
    connect(btnClearFilter_, &QPushButton::clicked, this,
            [this] { Guarded([this] { btnClearFilterClick(); }, this); });
    connect(btnReFilter_, &QPushButton::clicked, this,
            [this] { Guarded([this] { btnReFilterClick(); }, this); });
    connect(btnRefresh, &QPushButton::clicked, this,
            [this] { Guarded([this] { btnRefreshClick(); }, this); });
    connect(btnMultiPrint_, &QPushButton::clicked, this,
            [this] { Guarded([this] { btnMultiPrintClick(); }, this); });
    return page;
}

// ---- the list ----------------------------------------------------------------------------

void TfrmBillList::ApplyFilters() {
    listModel_->setSelect(filter_.sql(), filter_.values());
    listDelegate_->loadCompanies();
    for (int c = 0; c < listModel_->columnCount(); ++c) {
        const QString field = listModel_->fieldName(c);
        const QString label = FieldLabel(field);
        if (field == QLatin1String("Printed"))
            listModel_->setTitle(field, QStringLiteral("已打"));
        else if (!label.isEmpty())
            listModel_->setTitle(field, label);
        gridEhList_->setColumnHidden(c, IsHiddenColumn(field));
    }
    nColAutoWidth_->setChecked(false);
    gridEhList_->resizeColumnsToContents();
    listColumnsFitted_ = listModel_->rowCount() > 0;
    listFooter_->sync();
    // The first two shown columns stay in place while the others scroll sideways.
    int shown = 0;
    for (int c = 0; c < listModel_->columnCount(); ++c)
        shown += gridEhList_->isColumnHidden(c) ? 0 : 1;
    const int frozen = shown > 3 ? 2 : 0;
    tovana::ui::FrozenColumns::of(gridEhList_)->setCount(frozen);
    tovana::ui::FrozenColumns::of(listFooter_)->setCount(frozen);
    updateListFooter();
    showFilterRows();
    const bool rows = listModel_->rowCount() > 0;
    btnMultiPrint_->setEnabled(rows);
    RGPrintOrderBox_->setEnabled(rows);
}

void TfrmBillList::updateListFooter() {
    storage::DataSet ds(filter_.sql(), filter_.values());
    for (int c = 0; c < listModel_->columnCount(); ++c) {
        const QString field = listModel_->fieldName(c);
        QString text;
        if (field == QLatin1String("Printed")) {
            text = QString::number(qint64(storage::SumOfQuery(ds, QStringLiteral("count(*)"), 0)));
        } else if (IsSummed(field)) {
            // Sums over every row of the filter, not only the rows on screen.
            const double sum =
                storage::SumOfQuery(ds, QStringLiteral("sum(") + field + QStringLiteral(")"), 0);
            text = QLocale(QLocale::English).toString(sum, 'f', 2);
        } else {
            continue;
        }
        listFooter_->setText(c, text, true);
        // The column is at least as wide as its count or sum (a narrow one showed "1…").
        const int width = listFooter_->fontMetrics().horizontalAdvance(text) + 12;
        if (gridEhList_->columnWidth(c) < width)
            gridEhList_->setColumnWidth(c, width);
    }
}

QString TfrmBillList::listFooterText(const QString& field) const {
    for (int c = 0; c < listModel_->columnCount(); ++c)
        if (listModel_->fieldName(c) == field)
            return listFooter_->text(c);
    return {};
}

void TfrmBillList::showFilterRows() {
    valListFilter_->setRowCount(0);
    for (const FilterCondition& c : filter_.conditions()) {
        const int row = valListFilter_->rowCount();
        valListFilter_->insertRow(row);
        valListFilter_->setItem(row, 0, new QTableWidgetItem(c.itemName));
        valListFilter_->setItem(row, 1, new QTableWidgetItem(c.valueText));
    }
}

qint64 TfrmBillList::currentListId() const {
    const QModelIndex i = gridEhList_->currentIndex();
    if (!i.isValid())
        return 0;
    return listModel_->record(i.row()).value(QStringLiteral("ID")).toLongLong();
}

QList<qint64> TfrmBillList::selectedListIds() const {
    QModelIndexList rows = gridEhList_->selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QList<qint64> ids;
    for (const QModelIndex& i : rows)
        ids << listModel_->record(i.row()).value(QStringLiteral("ID")).toLongLong();
    return ids;
}

void TfrmBillList::reloadList(qint64 locateId) {
    const int column = gridEhList_->currentIndex().isValid() ? gridEhList_->currentIndex().column() : 0;
    listModel_->refresh();
    // Columns sized while the list was empty fit the rows once there are some.
    if (!listColumnsFitted_ && listModel_->rowCount() > 0) {
        gridEhList_->resizeColumnsToContents();
        listColumnsFitted_ = true;
    }
    listFooter_->sync();
    updateListFooter();
    for (int r = 0; r < listModel_->rowCount(); ++r) {
        if (listModel_->record(r).value(QStringLiteral("ID")).toLongLong() == locateId) {
            gridEhList_->setCurrentIndex(listModel_->index(r, column));
            break;
        }
    }
    const bool rows = listModel_->rowCount() > 0;
    btnMultiPrint_->setEnabled(rows);
    RGPrintOrderBox_->setEnabled(rows);
}

void TfrmBillList::btnRefreshClick() {
    if (!listModel_->isOpen()) {
        ApplyFilters();
        return;
    }
    reloadList(currentListId());
}

// ---- the filter panel --------------------------------------------------------------------

void TfrmBillList::comBoxFilterChange() {
    const int index = comBoxFilter_->currentIndex();
    setUpdatesEnabled(false);
    editFilterVal_->clear();
    calcStart_->setValue(0);
    calcEnd_->setValue(0);
    QWidget* companyEditor = comBoxEhFilterVal_->parentWidget();
    for (QWidget* w : {keywordEditor_, pnlNumeric_, vekDPFilter_,
                       static_cast<QWidget*>(rGrpRadioGroupFilter_), companyEditor})
        w->hide();
    if (index >= 0 && index < FilterItems().size()) {
        const FilterItemDef& item = FilterItems().at(index);
        switch (item.kind) {
            case FilterKind::Company:
                tovana::ui::FillComboFromTable(comBoxEhFilterVal_, QStringLiteral("shipName"),
                                               QStringLiteral("ID"), QStringLiteral("isDefault"), -1,
                                               QString(), QStringLiteral("shipType"));
                companyEditor->show();
                btnAddFilter_->setEnabled(comBoxEhFilterVal_->currentIndex() >= 0);
                break;
            case FilterKind::Keyword:
                keywordEditor_->show();
                editFilterVal_->setFocus();
                btnAddFilter_->setEnabled(false);
                break;
            case FilterKind::Range:
                pnlNumeric_->show();
                calcStart_->setFocus();
                btnAddFilter_->setEnabled(true);
                break;
            case FilterKind::YesNo:
                rGrpRadioGroupFilter_->setTitle(item.name);
                rbUnprinted_->setChecked(true);
                rGrpRadioGroupFilter_->show();
                btnAddFilter_->setEnabled(true);
                break;
            case FilterKind::DatePeriod:
                vekDPFilter_->show();
                btnAddFilter_->setEnabled(true);
                break;
            case FilterKind::None:
                break;
        }
    }
    setUpdatesEnabled(true);
}

void TfrmBillList::btnAddFilterClick() {
    const int index = comBoxFilter_->currentIndex();
    if (index < 0 || index >= FilterItems().size())
        return;
    const FilterItemDef& item = FilterItems().at(index);
    std::optional<FilterCondition> condition;
    switch (item.kind) {
        case FilterKind::Company: {
            const QString key = ComboValue(comBoxEhFilterVal_, QStringLiteral("k"));
            if (key.isEmpty())
                return;
            condition = BillListFilter::Company(item.name, item.column, key.toInt(),
                                                ComboValue(comBoxEhFilterVal_, QStringLiteral("v")));
            break;
        }
        case FilterKind::Keyword:
            condition = BillListFilter::Keyword(item.name, item.column, editFilterVal_->text());
            if (!condition)
                return;
            editFilterVal_->clear();
            break;
        case FilterKind::Range:
            condition = BillListFilter::Range(item.name, item.column, calcStart_->value(), calcEnd_->value());
            calcStart_->setValue(0);
            calcEnd_->setValue(0);
            break;
        case FilterKind::DatePeriod:
            if (dpStart_->date() > dpEnd_->date()) {
                const QDate start = dpEnd_->date();
                dpEnd_->setDate(dpStart_->date());
                dpStart_->setDate(start);
            }
            condition = BillListFilter::DatePeriod(item.name, item.column, dpStart_->date(), dpEnd_->date());
            break;
        case FilterKind::YesNo:
            condition = BillListFilter::YesNo(item.name, item.column, rbPrinted_->isChecked());
            break;
        case FilterKind::None:
            return;
    }
    filter_.put(*condition);
    ApplyFilters();
    btnClearFilter_->setEnabled(true);
    btnReFilter_->setEnabled(true);
}

void TfrmBillList::btnClearFilterClick() {
    filter_.clear();
    ApplyFilters();
    const int index = comBoxFilter_->currentIndex();
    if (index >= 0 && index < FilterItems().size() && FilterItems().at(index).kind == FilterKind::DatePeriod)
        btnAddFilter_->setEnabled(true);
    btnClearFilter_->setEnabled(false);
    btnReFilter_->setEnabled(true);
    editFilterVal_->clear();
    calcStart_->setValue(0);
    calcEnd_->setValue(0);
}

void TfrmBillList::btnReFilterClick() {
    const QDate today = QDate::currentDate();
    filter_.reset(today);
    dpStart_->setDate(today.addDays(-7));
    dpEnd_->setDate(today);
    ApplyFilters();
    for (int i = 0; i < FilterItems().size(); ++i) {
        if (FilterItems().at(i).column == QLatin1String("FDate")) {
            const QSignalBlocker block(comBoxFilter_);
            comBoxFilter_->setCurrentIndex(i);
        }
    }
    comBoxFilterChange();
    btnClearFilter_->setEnabled(true);
    btnReFilter_->setEnabled(false);
}

// ---- list commands -----------------------------------------------------------------------

void TfrmBillList::nEditCurrentBillClick() {
    const qint64 id = currentListId();
    if (listModel_->rowCount() == 0 || id <= 0)
        return;
    if (!AskToSaveChanges())
        return;
    LoadBill(QString::number(id));
    tabs_->setCurrentIndex(1);
    setNavigation(true);
}

void TfrmBillList::ndelSelsListClick() {
    const QList<qint64> ids = selectedListIds();
    if (ids.isEmpty())
        return;
    if (!tovana::ui::ConfirmDelete(this, QStringLiteral("确认要删除选中的单据吗？删除后将不可恢复。")))
        return;
    BillService::Delete(ids);
    gridEhList_->clearSelection();
    reloadList(0);
}

void TfrmBillList::nSetToPrintedClick(bool printed) {
    QList<qint64> ids;
    if (!gridEhList_->selectionModel()->hasSelection()) {
        if (const qint64 id = currentListId(); id > 0)
            ids << id;
    } else {
        const QString question = printed ? QStringLiteral("确实要把选中的数据全部标记为已打印吗？")
                                         : QStringLiteral("确实要把选中的数据全部取消已打印标记吗？");
        if (!tovana::ui::AskYesNo(this, question))
            return;
        ids = selectedListIds();
    }
    if (ids.isEmpty())
        return;
    BillService::MarkPrinted(ids, printed);
    reloadList(currentListId());
}

bool TfrmBillList::findNextRow(const QString& text) {
    const int rows = listModel_->rowCount();
    if (text.isEmpty() || rows == 0)
        return false;
    const int start = gridEhList_->currentIndex().isValid() ? gridEhList_->currentIndex().row() : -1;
    for (int step = 1; step <= rows; ++step) {
        const int r = (start + step) % rows;
        for (int c = 0; c < listModel_->columnCount(); ++c) {
            if (gridEhList_->isColumnHidden(c))
                continue;
            const QModelIndex i = listModel_->index(r, c);
            if (i.data().toString().contains(text, Qt::CaseInsensitive)) {
                gridEhList_->setCurrentIndex(i);
                gridEhList_->scrollTo(i);
                return true;
            }
        }
    }
    return false;
}

void TfrmBillList::nSelExpressAllClick() {
    gridEhList_->selectAll();
}

// ---- batch printing ----------------------------------------------------------------------

void TfrmBillList::btnMultiPrintClick() {
    pMenuMultiPrint_->clear();
    if (RGBatPrintType_->checkedId() == 1) {
        PrintSelectedBills(std::nullopt);
        return;
    }
    for (const auto& [id, name] : BillService::WaybillTemplates()) {
        QAction* a = pMenuMultiPrint_->addAction(name);
        a->setProperty("tag", id);
        connect(a, &QAction::triggered, this,
                [this, id] { Guarded([this, id] { PrintSelectedBills(id); }, this); });
    }
    pMenuMultiPrint_->popup(btnMultiPrint_->mapToGlobal(QPoint(0, btnMultiPrint_->height())));
}

void TfrmBillList::PrintSelectedBills(std::optional<int> templateId) {
    const qint64 current = currentListId();
    QList<qint64> ids;
    if (chkOnlyPrintSelected_->isChecked()) {
        ids = selectedListIds();
    } else {
        for (int r = 0; r < listModel_->rowCount(); ++r)
            ids << listModel_->record(r).value(QStringLiteral("ID")).toLongLong();
    }
    if (!ids.isEmpty()) {
        const QString code = templateId ? QStringLiteral("express_sign_user_") + QString::number(*templateId)
                                        : QStringLiteral("shipbill_sign_user_00");
        {
            storage::DataSet ds;
            OpenMultiPrint(ds, ids, RGPrintOrder_->checkedId() == 1);
            print::DataSetRows data = MultiPrintRows(ds);
            runPrintJob(code, templates::FormMode::Print, &data, 1, QStringLiteral("ID"), {},
                        bills::BatchExpressNumbers(ds));
        }
        if (templateId && tovana::ui::AskYesNo(this, QStringLiteral("是否打印成功？")))
            BillService::MarkPrinted(ids, true);
    }
    reloadList(current);
}

}  // namespace tovana::bills::ui
