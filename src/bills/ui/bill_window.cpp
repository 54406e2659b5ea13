#include "bills/ui/bill_window.h"
#include "bills/ui/bill_window_parts.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QDateEdit>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QSqlQuery>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "addressbook/address_book.h"
#include "addressbook/ui/recipient_window.h"
#include "addressbook/ui/sender_window.h"
#include "app/ui/file_dialogs.h"
#include "app/ui/grid.h"
#include "app/ui/layout_store.h"
#include "app/ui/message_box.h"
#include "bills/bill_print_data.h"
#include "bills/bill_service.h"
#include "bills/numbering.h"
#include "bills/print_output.h"
#include "capture/capture_queue.h"
#include "common/app_paths.h"
#include "common/datetime_format.h"
#include "common/errors.h"
#include "print/detail_data.h"
#include "print/ui/calibration_dialog.h"
#include "print/ui/print_progress.h"
#include "storage/connection.h"
#include "storage/data_access.h"
#include "storage/data_set.h"
#include "storage/parameters.h"
#include "templates/template_store.h"
#include "templates/ui/library_window.h"

namespace tovana::bills::ui {

using templates::FormMode;
using tovana::ui::ComboValue;
using tovana::ui::Guarded;
using tovana::ui::KeyedComboBox;

namespace {

const QString kWindowClass = QStringLiteral("TfrmBillList");

QString NumberText(double v) {
    return QString::number(v, 'g', 15);
}

// Selects the entry whose key is `key`; no selection when the key is not in the list.
void SelectKey(KeyedComboBox* combo, const QString& key) {
    combo->setCurrentIndex(static_cast<int>(combo->keyItems().indexOf(key)));
}

}  // namespace

namespace {

// The goods grid: commits an open cell editor on request (before a save or a print).
class GoodsGrid : public QTableView {
  public:
    using QTableView::QTableView;
    void commitEditor() {
        if (state() == QAbstractItemView::EditingState)
            currentChanged(currentIndex(), currentIndex());
    }
};

QLineEdit* MakeEdit(QWidget* parent, const char* name, int maxLength = 0) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    if (maxLength > 0)
        e->setMaxLength(maxLength);
    return e;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption, int tag = 0) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setProperty("tag", tag);
    b->setAutoDefault(false);
    return b;
}

// A labelled pair for the entry form's grid layout.
void AddField(QGridLayout* grid, int row, int column, const QString& label, QWidget* field, int span = 1) {
    auto* l = new QLabel(label);
    l->setBuddy(field);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(l, row, column * 2);
    grid->addWidget(field, row, column * 2 + 1, 1, span * 2 - 1);
}

}  // namespace

void InstallFlagMemoImages() {
    const QString folder = Paths().imagesPath;
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    for (const char* name : {"op_memo_0.jpg", "op_memo_1.jpg"}) {
        const QString target = QDir(folder).filePath(QString::fromLatin1(name));
        if (!QFile::exists(target))
            QFile::copy(QStringLiteral(":/bills/images/") + QString::fromLatin1(name), target);
        QFile::setPermissions(target, QFile::permissions(target) | QFile::WriteOwner);
    }
}

TfrmBillList::TfrmBillList(QWidget* parent, QSize screenSize, BillWindowServices services)
    : TfrmMDIChildBase(parent), services_(std::move(services)) {
    setObjectName(kWindowClass);
    setWindowTitle(QStringLiteral("单据管理打印"));
    InstallFlagMemoImages();
    document_ = new BillDocument(this);
    captures_ = new capture::CaptureQueue(
        *document_, [this](const QString& stamp) { runOneCapture(stamp); }, this);

    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("PageControl1"));
    tabs_->addTab(buildListTab(), QStringLiteral("浏览"));
    tabs_->addTab(buildEntryTab(), QStringLiteral("录入"));

    // "系统设置" and "批量导入淘宝订单与宝贝" sit on the tab strip, right of the two tabs.
    QPushButton* btnSysSetup = MakeButton(tabs_, "btnSysSetup", QStringLiteral("系统设置"));
    QPushButton* btnImp = MakeButton(tabs_, "btnImpFrmTaobao", QStringLiteral("批量导入淘宝订单与宝贝"));
    const int stripHeight = tabs_->tabBar()->sizeHint().height();
    for (QPushButton* b : {btnSysSetup, btnImp}) {
        QFont f = b->font();
        f.setPointSize(9);
        b->setFont(f);
    }
    btnSysSetup->setGeometry(300, 0, 75, stripHeight);
    btnImp->setGeometry(375, 0, btnImp->sizeHint().width(), stripHeight);
    btnSysSetup->raise();
    btnImp->raise();
    connect(btnSysSetup, &QPushButton::clicked, this, [this] {
        Guarded(
            [this] {
                if (!services_.openSettings)
                    throw AppError(QStringLiteral("系统设置窗口还没有安装。"));
                services_.openSettings(this);
            },
            this);
    });
    connect(btnImp, &QPushButton::clicked, this, [this] {
        Guarded(
            [this] {
                if (!services_.importReports)
                    throw AppError(QStringLiteral("淘宝订单导入功能还没有安装。"));
                // After an import the list shows the new bills: the bills of their deal days,
                // which may lie before the default filter's last seven days.
                if (const auto days = services_.importReports(this)) {
                    tabs_->setCurrentIndex(0);
                    if (days->first.isValid() && days->second.isValid()) {
                        filter_.clear();
                        filter_.put(BillListFilter::DatePeriod(
                            QStringLiteral("成交时间"), QStringLiteral("FDate"), days->first, days->second));
                        ApplyFilters();
                    } else {
                        reloadList(currentListId());
                    }
                }
            },
            this);
    });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (!screenSize.isValid() && QGuiApplication::primaryScreen())
        screenSize = QGuiApplication::primaryScreen()->size();
    if (screenSize.width() < 1024 || screenSize.height() < 768) {
        // On a small screen the window keeps the layout it was drawn for and scrolls.
        auto* scroll = new QScrollArea(this);
        scroll->setObjectName(QStringLiteral("scrollBox"));
        tabs_->setFixedSize(800, 690);
        scroll->setWidget(tabs_);
        layout->addWidget(scroll);
    } else {
        layout->addWidget(tabs_);
    }

    // The stamp of a one-click hand-off arrives here; the field stays out of sight.
    edtStamp_ = MakeEdit(this, "MaskEdit_GetFromTaobao", 20);
    edtStamp_->setReadOnly(true);
    edtStamp_->setEnabled(false);
    edtStamp_->setGeometry(-200, -100, 10, 10);
    edtStamp_->hide();

    tovana::ui::RestoreGridLayout(gridEhDetail_, kWindowClass, QStringLiteral("gridEhDetail"));
    goodsFooter_->sync();
    updateGoodsFooter();

    // Enter moves to the next control, and in the goods grid to the next cell.
    qApp->installEventFilter(this);
    connectEntryEdits();

    Guarded(
        [this] {
            fillSelectors();
            tabs_->setCurrentIndex(1);
            btnReFilterClick();
            onTabChanged(1);
            setNavigation(true);
        },
        this);
    connect(tabs_, &QTabWidget::currentChanged, this,
            [this](int index) { Guarded([this, index] { onTabChanged(index); }, this); });
    // The books are edited in their own windows: the lists here follow every change at once.
    auto* books = addressbook::BookChanges::instance();
    connect(books, &addressbook::BookChanges::sendersChanged, this,
            [this] { Guarded([this] { fillSenders(); }, this); });
    connect(books, &addressbook::BookChanges::companiesChanged, this,
            [this] { Guarded([this] { reloadCompanies(); }, this); });
}

TfrmBillList::~TfrmBillList() {
    qApp->removeEventFilter(this);
    if (!Paths().configPath.isEmpty())
        tovana::ui::SaveGridLayout(gridEhDetail_, kWindowClass, QStringLiteral("gridEhDetail"));
}

void TfrmBillList::closeEvent(QCloseEvent* event) {
    // The bill window lives as long as the main window.
    event->ignore();
}

bool TfrmBillList::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    auto* w = static_cast<QWidget*>(watched);
    if (w != this && !isAncestorOf(w))
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    const bool inGoods = w == gridEhDetail_ || gridEhDetail_->isAncestorOf(w);
    if (inGoods) {
        const QModelIndex current = gridEhDetail_->currentIndex();
        const bool lastRow = !current.isValid() || current.row() == goods_->rowCount() - 1;
        if (key->key() == Qt::Key_Insert && w == gridEhDetail_) {
            addGoodsLine();
            return true;
        }
        // Down below the last line starts a new one, unless the last line is still blank.
        const auto blank = [](const GoodsLine& l) {
            return l.orderId.isEmpty() && l.artNo.isEmpty() && l.goodsName.isEmpty() && l.spec.isEmpty() &&
                   l.price == 0 && l.amount == 0 && l.discount == 0 && l.money == 0;
        };
        if (key->key() == Qt::Key_Down && w == gridEhDetail_ && lastRow &&
            (goods_->rowCount() == 0 || !blank(goods_->lines().last()))) {
            addGoodsLine();
            return true;
        }
        if (enter && key->modifiers() == Qt::NoModifier) {
            // From the last cell of the last line Enter starts a new line.
            if (lastRow && current.isValid() && current.column() == GoodsLineModel::Money) {
                static_cast<GoodsGrid*>(gridEhDetail_)->commitEditor();
                addGoodsLine();
                return true;
            }
            return tovana::ui::EnterAsTab(this, key);
        }
        return false;
    }
    // Elsewhere Enter walks the input fields in reading order, passing over the buttons
    // (the find box keeps Enter: it finds the next row).
    if (enter && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && w != edtFind_)
        return tovana::ui::EnterAsTab(this, key);
    return false;
}

// ---- entry tab ---------------------------------------------------------------------------

QWidget* TfrmBillList::buildEntryTab() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("TabEntry"));
    auto* outer = new QVBoxLayout(page);

    auto* upper = new QWidget(page);
    upper->setObjectName(QStringLiteral("pnlUpper"));
    auto* g = new QGridLayout(upper);
    g->setContentsMargins(4, 4, 4, 4);

    cbxEhPrintFormat_ = new KeyedComboBox(upper);
    cbxEhPrintFormat_->setObjectName(QStringLiteral("cbxEhPrintFormat"));
    LEExpressNo_ = MakeEdit(upper, "LEExpressNo", 20);
    // A waybill number of 12 digits and the deal time stay whole in view, down to a
    // 1024 x 768 screen.
    LEExpressNo_->setMinimumWidth(
        LEExpressNo_->fontMetrics().horizontalAdvance(QStringLiteral("0").repeated(13)) + 16);
    auto* btnCopyExpressNo = MakeButton(upper, "btnCopyExpressNo", QStringLiteral("复制"));
    dtEhSaleDate_ = MakeEdit(upper, "dtEhSaleDate");
    dtEhSaleDate_->setMinimumWidth(
        dtEhSaleDate_->fontMetrics().horizontalAdvance(QStringLiteral("2026-12-31 23:59:59")) + 16);
    cbxEhFromInfo_ = new KeyedComboBox(upper);
    cbxEhFromInfo_->setObjectName(QStringLiteral("cbxEhFromInfo"));
    auto* btnFromInfo = new QToolButton(upper);
    btnFromInfo->setObjectName(QStringLiteral("cbxEhFromInfoEditButtons0"));
    btnFromInfo->setText(QStringLiteral("…"));
    btnFromInfo->setToolTip(QStringLiteral("维护发件人地址"));
    LEClientID_ = MakeEdit(upper, "LEClientID");
    LEName_ = MakeEdit(upper, "LEName");
    LEUnMPhone_ = MakeEdit(upper, "LEUnMPhone");
    LEMPhone_ = MakeEdit(upper, "LEMPhone");
    LEAdd_ = MakeEdit(upper, "LEAdd");
    LEUnitName_ = MakeEdit(upper, "LEUnitName");
    LEZip_ = MakeEdit(upper, "LEZip");
    LEToCity_ = MakeEdit(upper, "LEToCity");
    NumEhPostage_ = MakeEdit(upper, "NumEhPostage");
    NumEhPostage_->setValidator(new QIntValidator(0, 32767, NumEhPostage_));
    NumEhPostage_->setAlignment(Qt::AlignRight);
    numEhTotalMoney_ = MakeEdit(upper, "numEhTotalMoney");
    numEhTotalMoney_->setValidator(new QRegularExpressionValidator(
        QRegularExpression(
            QStringLiteral("^-?(3276[0-7]|327[0-5]\\d|32[0-6]\\d\\d|3[01]\\d{3}|[12]?\\d{1,4})?"
                           "(\\.\\d{0,4})?$")),
        numEhTotalMoney_));
    numEhTotalMoney_->setAlignment(Qt::AlignRight);
    LEInnerGoods_ = MakeEdit(upper, "LEInnerGoods", 255);
    LEMemoM_ = MakeEdit(upper, "LEMemoM", 255);
    LEBuyerComment_ = MakeEdit(upper, "LEBuyerComment", 500);

    // Every box takes at most what its column holds.
    const QList<QPair<QLineEdit*, QString>> columns = {
        {LEExpressNo_, QStringLiteral("FNo")},   {LEClientID_, QStringLiteral("clientID")},
        {LEName_, QStringLiteral("toName")},     {LEUnMPhone_, QStringLiteral("toUnMPhone")},
        {LEMPhone_, QStringLiteral("toMphone")}, {LEAdd_, QStringLiteral("toAdd")},
        {LEUnitName_, QStringLiteral("toUnit")}, {LEZip_, QStringLiteral("toZip")},
        {LEToCity_, QStringLiteral("toCity")},   {LEInnerGoods_, QStringLiteral("innerGoods")},
        {LEMemoM_, QStringLiteral("FMemo")}};
    for (const auto& [edit, column] : columns) {
        if (const int length = BillFieldLength(column); length > 0)
            edit->setMaxLength(length);
    }

    imgFlagMemo_ = new QLabel(upper);
    imgFlagMemo_->setObjectName(QStringLiteral("imgFlagMemo"));
    imgFlagMemo_->setFixedSize(22, 22);
    btnCopyFlagMemo_ = MakeButton(upper, "btnCopyFlagMemo", QStringLiteral("复制"));

    // Row 0: template, number, deal time.
    auto* fmtBox = new QHBoxLayout;
    fmtBox->addWidget(cbxEhPrintFormat_, 1);
    auto* btnManager = MakeButton(upper, "btnManager", QStringLiteral("管理"));
    fmtBox->addWidget(btnManager);
    auto* btnCalibrate = MakeButton(upper, "btnCalibrate", QStringLiteral("打印校准"));
    btnCalibrate->setToolTip(QStringLiteral("打印校准页并保存打印机对此面单的位置偏移和比例"));
    fmtBox->addWidget(btnCalibrate);
    auto* lblFmt = new QLabel(QStringLiteral("快递面单"));
    lblFmt->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    g->addWidget(lblFmt, 0, 0);
    g->addLayout(fmtBox, 0, 1);
    auto* noBox = new QHBoxLayout;
    noBox->addWidget(LEExpressNo_, 1);
    noBox->addWidget(btnCopyExpressNo);
    auto* lblNo = new QLabel(QStringLiteral("快递单号"));
    lblNo->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    g->addWidget(lblNo, 0, 2);
    g->addLayout(noBox, 0, 3);
    AddField(g, 0, 2, QStringLiteral("成交时间"), dtEhSaleDate_);
    // Row 1: sender.
    auto* fromBox = new QHBoxLayout;
    fromBox->addWidget(cbxEhFromInfo_, 1);
    fromBox->addWidget(btnFromInfo);
    auto* lblFrom = new QLabel(QStringLiteral("发件地址"));
    lblFrom->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    g->addWidget(lblFrom, 1, 0);
    g->addLayout(fromBox, 1, 1, 1, 3);
    auto* flagBox = new QHBoxLayout;
    flagBox->addWidget(imgFlagMemo_);
    flagBox->addWidget(btnCopyFlagMemo_);
    flagBox->addStretch();
    auto* lblFlag = new QLabel(QStringLiteral("小旗备忘"));
    lblFlag->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    g->addWidget(lblFlag, 1, 4);
    g->addLayout(flagBox, 1, 5);
    // Rows 2–5: the recipient and the amounts.
    AddField(g, 2, 0, QStringLiteral("客户网名"), LEClientID_);
    AddField(g, 2, 1, QStringLiteral("姓名"), LEName_);
    AddField(g, 2, 2, QStringLiteral("电话"), LEUnMPhone_);
    AddField(g, 3, 0, QStringLiteral("手机"), LEMPhone_);
    AddField(g, 3, 1, QStringLiteral("地址"), LEAdd_, 2);
    AddField(g, 4, 0, QStringLiteral("单位名称"), LEUnitName_);
    AddField(g, 4, 1, QStringLiteral("邮编"), LEZip_);
    AddField(g, 4, 2, QStringLiteral("目的地"), LEToCity_);
    AddField(g, 5, 0, QStringLiteral("运费"), NumEhPostage_);
    AddField(g, 5, 1, QStringLiteral("实收金额"), numEhTotalMoney_);
    AddField(g, 5, 2, QStringLiteral("内件说明"), LEInnerGoods_);
    AddField(g, 6, 0, QStringLiteral("买家留言"), LEBuyerComment_, 2);
    AddField(g, 6, 2, QStringLiteral("备注"), LEMemoM_);
    for (int c : {1, 3, 5})
        g->setColumnStretch(c, 1);

    // Recipient book and navigation buttons.
    auto* bookRow = new QHBoxLayout;
    auto* btntoInfo = MakeButton(upper, "btntoInfo", QStringLiteral("从常用收件人选择"));
    auto* btnAddtoInfo = MakeButton(upper, "btnAddtoInfo", QStringLiteral("把当前保存常用收件人"));
    btnPrior_ = MakeButton(upper, "btnPrior", QStringLiteral("上一张"), 0);
    btnPrior_->setToolTip(QStringLiteral("上一张单据"));
    btnNext_ = MakeButton(upper, "btnNext", QStringLiteral("下一张"), 1);
    btnNext_->setToolTip(QStringLiteral("下一张单据"));
    auto* btnNew = MakeButton(upper, "btnNew", QStringLiteral("新增"));
    auto* btnSave = MakeButton(upper, "btnSave", QStringLiteral("保存"));
    bookRow->addWidget(btntoInfo);
    bookRow->addWidget(btnAddtoInfo);
    bookRow->addStretch();
    bookRow->addWidget(btnPrior_);
    bookRow->addWidget(btnNext_);
    bookRow->addWidget(btnNew);
    bookRow->addWidget(btnSave);
    g->addLayout(bookRow, 7, 0, 1, 6);

    // Print buttons: waybill and delivery note.
    auto* printRow = new QHBoxLayout;
    auto* waybillBox = new QGroupBox(QStringLiteral("快递单"), upper);
    auto* wl = new QHBoxLayout(waybillBox);
    auto* btnPreview = MakeButton(waybillBox, "btnPreview", QStringLiteral("预览(&V)"), 1);
    btnPrint_ = MakeButton(waybillBox, "btnPrint", QStringLiteral("打印(&P)"), 2);
    auto* btnPrintSetup = MakeButton(waybillBox, "BtnPrintSetup", QStringLiteral("设置"), 3);
    wl->addWidget(btnPreview);
    wl->addWidget(btnPrint_);
    wl->addWidget(btnPrintSetup);
    auto* noteBox = new QGroupBox(QStringLiteral("发货单"), upper);
    auto* nl = new QHBoxLayout(noteBox);
    auto* bitBtn1 = MakeButton(noteBox, "BitBtn1", QStringLiteral("预览"), 11);
    btnPrintShipBill_ = MakeButton(noteBox, "btnPrintShipBill", QStringLiteral("打印"), 22);
    auto* bitBtn2 = MakeButton(noteBox, "BitBtn2", QStringLiteral("设置"), 33);
    LECopies_ = MakeEdit(noteBox, "LECopies", 3);
    LECopies_->setText(QStringLiteral("1"));
    LECopies_->setFixedWidth(40);
    nl->addWidget(bitBtn1);
    nl->addWidget(btnPrintShipBill_);
    nl->addWidget(bitBtn2);
    nl->addWidget(new QLabel(QStringLiteral("份数")));
    nl->addWidget(LECopies_);
    printRow->addWidget(waybillBox);
    printRow->addWidget(noteBox);
    printRow->addStretch();
    g->addLayout(printRow, 8, 0, 1, 6);
    // Captures waiting for the bill on screen to be settled.
    lblCaptureQueue_ = new QLabel(upper);
    lblCaptureQueue_->setObjectName(QStringLiteral("lblCaptureQueue"));
    lblCaptureQueue_->setStyleSheet(QStringLiteral("color: #b00000;"));
    lblCaptureQueue_->hide();
    g->addWidget(lblCaptureQueue_, 9, 0, 1, 6);
    outer->addWidget(upper);

    // Goods lines.
    goods_ = new GoodsLineModel(document_, this);
    auto* grid = new GoodsGrid(page);
    gridEhDetail_ = grid;
    gridEhDetail_->setObjectName(QStringLiteral("gridEhDetail"));
    gridEhDetail_->setModel(goods_);
    gridEhDetail_->verticalHeader()->hide();
    gridEhDetail_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    gridEhDetail_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                   QAbstractItemView::AnyKeyPressed);
    gridEhDetail_->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* limits = new tovana::ui::MaxLengthDelegate(gridEhDetail_);
    for (const auto& [column, field] :
         {std::pair{GoodsLineModel::OrderId, "OrderID_taobao"}, std::pair{GoodsLineModel::ArtNo, "ArtNo"},
          std::pair{GoodsLineModel::GoodsName, "GoodsName"}, std::pair{GoodsLineModel::Spec, "SPEC"}})
        limits->setMaxLength(column, BillFieldLength(QString::fromLatin1(field)));
    gridEhDetail_->setItemDelegate(limits);
    gridEhDetail_->horizontalHeader()->resizeSection(GoodsLineModel::SeqNum, 50);
    gridEhDetail_->horizontalHeader()->resizeSection(GoodsLineModel::GoodsName, 240);
    goodsFooter_ = new GridFooter(gridEhDetail_, page);
    goodsFooter_->setObjectName(QStringLiteral("gridEhDetailFooter"));
    outer->addWidget(gridEhDetail_, 1);
    outer->addWidget(goodsFooter_);

    goodsMenu_ = new QMenu(gridEhDetail_);
    goodsMenu_->setObjectName(QStringLiteral("pMenuDetail"));
    QAction* nAddLine = goodsMenu_->addAction(QStringLiteral("新增一行(Insert)"));
    nAddLine->setObjectName(QStringLiteral("nAddLine"));
    QAction* nDelLine = goodsMenu_->addAction(QStringLiteral("删除当前行"));
    nDelLine->setObjectName(QStringLiteral("nDelLine"));
    nCopyAndNew_ = goodsMenu_->addAction(QStringLiteral("以此条记录复制新增"));
    nCopyAndNew_->setObjectName(QStringLiteral("nCopyAndNew"));
    QAction* nCopyText = goodsMenu_->addAction(QStringLiteral("复制文本"));
    nCopyText->setObjectName(QStringLiteral("nCopyText"));
    nCopyText->setShortcut(QKeySequence::Copy);
    nCopyText->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    gridEhDetail_->addAction(nCopyText);
    QMenu* exportMenu = goodsMenu_->addMenu(QStringLiteral("导出"));
    nGoodsExport_ = exportMenu->menuAction();
    nGoodsExport_->setObjectName(QStringLiteral("nDetailExp"));
    const auto& kinds = tovana::ui::ExportMenuKinds();
    for (const auto& [caption, kind] : kinds) {
        connect(exportMenu->addAction(caption), &QAction::triggered, this, [this, kind] {
            Guarded(
                [this, kind] {
                    static_cast<GoodsGrid*>(gridEhDetail_)->commitEditor();
                    if (goods_->rowCount() > 0)
                        tovana::ui::ExportGrid(gridEhDetail_, kind, QStringLiteral("发货明细"), this);
                },
                this);
        });
    }
    connect(gridEhDetail_, &QWidget::customContextMenuRequested, this, [this, nDelLine](const QPoint& pos) {
        const bool any = goods_->rowCount() > 0;
        nCopyAndNew_->setEnabled(any);
        nGoodsExport_->setEnabled(any);
        nDelLine->setEnabled(any);
        goodsMenu_->popup(gridEhDetail_->viewport()->mapToGlobal(pos));
    });
    connect(nAddLine, &QAction::triggered, this, [this] { addGoodsLine(); });
    connect(nDelLine, &QAction::triggered, this, [this] {
        const QModelIndex i = gridEhDetail_->currentIndex();
        if (i.isValid())
            goods_->removeLine(i.row());
    });
    connect(nCopyAndNew_, &QAction::triggered, this, [this] {
        // The copy is a new line of the bill, stored with it on the next save.
        static_cast<GoodsGrid*>(gridEhDetail_)->commitEditor();
        const QModelIndex i = gridEhDetail_->currentIndex();
        if (!i.isValid())
            return;
        const int row = goods_->appendLine(goods_->lines().at(i.row()));
        gridEhDetail_->setCurrentIndex(goods_->index(row, GoodsLineModel::OrderId));
    });
    connect(nCopyText, &QAction::triggered, this, [this] {
        const QModelIndex i = gridEhDetail_->currentIndex();
        if (i.isValid())
            QApplication::clipboard()->setText(i.data(Qt::EditRole).toString());
    });
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(goods_, signal, this, [this] {
            updateGoodsFooter();
            updatePrintButtons();
        });
    connect(goods_, &QAbstractItemModel::modelReset, this, [this] {
        updateGoodsFooter();
        updatePrintButtons();
    });
    connect(goods_, &QAbstractItemModel::dataChanged, this, [this] { updateGoodsFooter(); });

    // Actions.
    connect(btnNew, &QPushButton::clicked, this, [this] { Guarded([this] { btnNewClick(); }, this); });
    connect(btnSave, &QPushButton::clicked, this, [this] { Guarded([this] { btnSaveClick(); }, this); });
    connect(btnPrior_, &QPushButton::clicked, this,
            [this] { Guarded([this] { btnPriorClick(false); }, this); });
    connect(btnNext_, &QPushButton::clicked, this,
            [this] { Guarded([this] { btnPriorClick(true); }, this); });
    connect(cbxEhPrintFormat_, &QComboBox::currentIndexChanged, this, [this] {
        if (!showing_)
            Guarded([this] { cbxEhPrintFormatChange(); }, this);
    });
    connect(cbxEhFromInfo_, &QComboBox::currentIndexChanged, this, [this] {
        if (!showing_)
            document_->setSender(ComboValue(cbxEhFromInfo_, QStringLiteral("k")));
    });
    // The sender window's changes reach the sender list through the book's notices.
    connect(btnFromInfo, &QToolButton::clicked, this,
            [this] { Guarded([this] { addressbook::ui::OpenSenderAddresses(this); }, this); });
    connect(btntoInfo, &QPushButton::clicked, this, [this] {
        Guarded(
            [this] {
                const std::optional<addressbook::RecipientFields> r = addressbook::ui::PickRecipient(this);
                if (!r)
                    return;
                LEClientID_->setText(r->clientID);
                LEName_->setText(r->toName);
                LEAdd_->setText(r->toAdd);
                LEUnitName_->setText(r->toUnit);
                LEMPhone_->setText(r->toMphone);
                LEUnMPhone_->setText(r->toUnMPhone);
                LEZip_->setText(r->toZip);
                LEToCity_->setText(r->toCity);
            },
            this);
    });
    connect(btnAddtoInfo, &QPushButton::clicked, this, [this] {
        Guarded(
            [this] {
                addressbook::RecipientFields f;
                f.clientID = LEClientID_->text();
                f.toName = LEName_->text();
                f.toAdd = LEAdd_->text();
                f.toUnit = LEUnitName_->text();
                f.toMphone = LEMPhone_->text();
                f.toZip = LEZip_->text();
                f.toCity = LEToCity_->text();
                f.toUnMPhone = LEUnMPhone_->text();
                addressbook::ui::AddBillRecipientToBook(this, f);
            },
            this);
    });
    connect(btnCopyExpressNo, &QPushButton::clicked, this,
            [this] { QApplication::clipboard()->setText(LEExpressNo_->text()); });
    connect(btnCopyFlagMemo_, &QPushButton::clicked, this,
            [this] { QApplication::clipboard()->setText(document_->entry().flagMemo); });
    for (QPushButton* b : {btnPreview, btnPrint_, btnPrintSetup, bitBtn1, btnPrintShipBill_, bitBtn2}) {
        connect(b, &QPushButton::clicked, this,
                [this, b] { Guarded([this, b] { btnPrintClick(b->property("tag").toInt()); }, this); });
    }
    // The template library; after a change the template choices are read again, keeping the
    // chosen template when it is still offered.
    connect(btnManager, &QPushButton::clicked, this, [this] {
        Guarded(
            [this] {
                const auto design = [this](const QString& code) {
                    Guarded([&] { runPrintJob(code, FormMode::Design, nullptr, 1, QString(), {}); }, this);
                };
                if (!templates::ui::OpenTemplateLibrary(this, design))
                    return;
                const QString key = ComboValue(cbxEhPrintFormat_, QStringLiteral("k"));
                {
                    const QSignalBlocker block(cbxEhPrintFormat_);
                    tovana::ui::FillComboFromTable(cbxEhPrintFormat_, QStringLiteral("FName"),
                                                   QStringLiteral("ID"), QStringLiteral("isDefault"), -1,
                                                   QStringLiteral("and FHide=0"),
                                                   QStringLiteral("qh_EPFList"));
                    const int kept = cbxEhPrintFormat_->keyItems().indexOf(key);
                    if (kept >= 0)
                        cbxEhPrintFormat_->setCurrentIndex(kept);
                }
                if (ComboValue(cbxEhPrintFormat_, QStringLiteral("k")) != key)
                    cbxEhPrintFormatChange();
            },
            this);
    });
    // The chosen template's calibration on a printer (its own printer first).
    connect(btnCalibrate, &QPushButton::clicked, this, [this] {
        Guarded(
            [this] {
                const QString key = ComboValue(cbxEhPrintFormat_, QStringLiteral("k"));
                if (key.isEmpty())
                    throw AppError(QStringLiteral("请先选择一种快递面单再做此操作！"));
                const QString code = templates::ExpressTemplateCode(key.toLongLong());
                print::ui::CalibrationDialog dialog(code, templates::ReadPageSetup(code).printerName, this);
                dialog.exec();
            },
            this);
    });
    connect(LEName_, &QLineEdit::textChanged, this, [this] { updatePrintButtons(); });
    connect(LEAdd_, &QLineEdit::textChanged, this, [this] { updatePrintButtons(); });
    return page;
}

void TfrmBillList::fillSenders() {
    const QString key = ComboValue(cbxEhFromInfo_, QStringLiteral("k"));
    // A sender without an address still shows (its name).
    tovana::ui::FillComboFromTable(
        cbxEhFromInfo_, QStringLiteral("ifnull(fromName,'')||' '||ifnull(fromAdd,'')"), QStringLiteral("ID"),
        QStringLiteral("isDefault"), -1, QString(), QStringLiteral("qh_fromInfo"));
    if (!key.isEmpty() && cbxEhFromInfo_->keyItems().contains(key))
        SelectKey(cbxEhFromInfo_, key);
    else if (cbxEhFromInfo_->currentIndex() < 0 && cbxEhFromInfo_->count() == 1)
        cbxEhFromInfo_->setCurrentIndex(0);
}

void TfrmBillList::reloadCompanies() {
    listDelegate_->loadCompanies();
    gridEhList_->viewport()->update();
    if (comBoxEhFilterVal_->isVisibleTo(this))
        comBoxFilterChange();
}

void TfrmBillList::fillSelectors() {
    fillSenders();
    const QSignalBlocker block(cbxEhPrintFormat_);
    tovana::ui::FillComboFromTable(cbxEhPrintFormat_, QStringLiteral("FName"), QStringLiteral("ID"),
                                   QStringLiteral("isDefault"), -1, QStringLiteral("and FHide=0"),
                                   QStringLiteral("qh_EPFList"));
    QStringList names, columns;
    for (const FilterItemDef& item : FilterItems()) {
        names << item.name;
        columns << item.column;
    }
    const QSignalBlocker blockFilter(comBoxFilter_);
    comBoxFilter_->setItems(names, columns);
}

void TfrmBillList::setNavigation(bool enabled) {
    btnPrior_->setEnabled(enabled);
    btnNext_->setEnabled(enabled);
}

void TfrmBillList::updatePrintButtons() {
    btnPrint_->setEnabled(!LEName_->text().trimmed().isEmpty() || !LEAdd_->text().trimmed().isEmpty());
    btnPrintShipBill_->setEnabled(goods_->rowCount() > 0);
}

void TfrmBillList::updateGoodsFooter() {
    if (goodsFooter_->columnCount() != goods_->columnCount())
        goodsFooter_->sync();
    goodsFooter_->setText(GoodsLineModel::SeqNum, QString::number(goods_->rowCount()));
    for (GoodsLineModel::Column c : {GoodsLineModel::Amount, GoodsLineModel::Discount, GoodsLineModel::Money})
        goodsFooter_->setText(c, NumberText(goods_->sum(c)));
}

QString TfrmBillList::goodsFooterText(int column) const {
    return goodsFooter_->text(column);
}

void TfrmBillList::addGoodsLine() {
    static_cast<GoodsGrid*>(gridEhDetail_)->commitEditor();
    const int row = goods_->appendLine();
    gridEhDetail_->setFocus();
    gridEhDetail_->setCurrentIndex(goods_->index(row, GoodsLineModel::OrderId));
}

void TfrmBillList::commitGoodsEditor() {
    static_cast<GoodsGrid*>(gridEhDetail_)->commitEditor();
}

void TfrmBillList::ShowFlagMemo(const QString& text) {
    if (!showing_)
        document_->setText(&BillEntry::flagMemo, text);
    const bool has = !text.trimmed().isEmpty();
    const QString file =
        Paths().imagesPath + (has ? QStringLiteral("op_memo_1.jpg") : QStringLiteral("op_memo_0.jpg"));
    if (!Paths().imagesPath.isEmpty() && QFile::exists(file))
        imgFlagMemo_->setPixmap(
            QPixmap(file).scaled(imgFlagMemo_->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    else
        imgFlagMemo_->clear();
    imgFlagMemo_->setToolTip(text);
    btnCopyFlagMemo_->setVisible(has);
}

void TfrmBillList::cbxEhPrintFormatChange() {
    document_->setTemplate(ComboValue(cbxEhPrintFormat_, QStringLiteral("k")));
}

QList<std::pair<QLineEdit*, QString BillEntry::*>> TfrmBillList::entryBoxes() const {
    return {{LEExpressNo_, &BillEntry::expressNo},
            {dtEhSaleDate_, &BillEntry::dealTime},
            {LEClientID_, &BillEntry::clientID},
            {LEName_, &BillEntry::toName},
            {LEUnMPhone_, &BillEntry::toUnMPhone},
            {LEMPhone_, &BillEntry::toMphone},
            {LEAdd_, &BillEntry::toAdd},
            {LEUnitName_, &BillEntry::toUnit},
            {LEZip_, &BillEntry::toZip},
            {LEToCity_, &BillEntry::toCity},
            {NumEhPostage_, &BillEntry::postage},
            {numEhTotalMoney_, &BillEntry::totalMoney},
            {LEInnerGoods_, &BillEntry::innerGoods},
            {LEMemoM_, &BillEntry::fmemo},
            {LEBuyerComment_, &BillEntry::buyerComment}};
}

void TfrmBillList::connectEntryEdits() {
    for (const auto& [box, member] : entryBoxes()) {
        box->setProperty("limit", box->maxLength());
        connect(box, &QLineEdit::textChanged, this, [this, member](const QString& text) {
            if (!showing_)
                document_->setText(member, text);
        });
    }
    connect(document_, &BillDocument::entryReset, this, [this] { showEntry(); });
    connect(document_, &BillDocument::entryChanged, this, [this] { showEntry(); });
    connect(captures_, &capture::CaptureQueue::waitingChanged, this, [this](int count) {
        lblCaptureQueue_->setText(
            QStringLiteral("有%1个抓取的订单等待录入：当前单据保存或放弃修改后自动录入。").arg(count));
        lblCaptureQueue_->setVisible(count > 0);
    });
}

void TfrmBillList::showEntry() {
    if (showing_)
        return;
    showing_ = true;
    const auto done = qScopeGuard([this] { showing_ = false; });
    const BillEntry& e = document_->entry();
    for (const auto& [box, member] : entryBoxes()) {
        const QString& text = e.*member;
        if (box->text() == text)
            continue;
        // A box never cuts what the document holds; typing keeps the column's limit.
        const int limit = box->property("limit").toInt();
        box->setMaxLength(qMax(limit, static_cast<int>(text.size())));
        box->setText(text);
    }
    if (ComboValue(cbxEhFromInfo_, QStringLiteral("k")) != e.fromKey && !e.fromKey.isEmpty())
        SelectKey(cbxEhFromInfo_, e.fromKey);
    if (ComboValue(cbxEhPrintFormat_, QStringLiteral("k")) != e.templateKey && !e.templateKey.isEmpty())
        SelectKey(cbxEhPrintFormat_, e.templateKey);
    // The flag picture is read from its file only when the memo changed.
    if (!flagMemoShown_ || shownFlagMemo_ != e.flagMemo) {
        ShowFlagMemo(e.flagMemo);
        shownFlagMemo_ = e.flagMemo;
        flagMemoShown_ = true;
    }
    updatePrintButtons();
}

void TfrmBillList::NewBill() {
    commitGoodsEditor();
    setNavigation(false);
    document_->newBill(ComboValue(cbxEhFromInfo_, QStringLiteral("k")),
                       ComboValue(cbxEhPrintFormat_, QStringLiteral("k")), QDateTime::currentDateTime());
}

void TfrmBillList::LoadBill(const QString& id) {
    if (id.trimmed().isEmpty()) {
        NewBill();
        return;
    }
    commitGoodsEditor();
    document_->load(id.trimmed().toLongLong());
}

void TfrmBillList::btnPriorClick(bool next) {
    if (!AskToSaveChanges())
        return;
    const qint64 found = NeighbourBill(document_->billId(), next);
    QPushButton* pressed = next ? btnNext_ : btnPrior_;
    QPushButton* other = next ? btnPrior_ : btnNext_;
    pressed->setEnabled(found > 0);
    other->setEnabled(true);
    if (found > 0)
        LoadBill(QString::number(found));
}

BillEntry TfrmBillList::CurrentEntry() const {
    return document_->entry();
}

void TfrmBillList::btnSaveClick() {
    saveEntry({});
}

bool WindowQuestions::confirmDuplicate(const QString& question) {
    const BillDocument::QuestionScope asking(*w_->document_);
    return tovana::ui::AskYesNo(w_, question);
}

void TfrmBillList::saveEntry(const std::function<void(qint64 billId)>& alsoInTransaction) {
    commitGoodsEditor();
    WindowQuestions questions(this);
    SavedBill saved;
    try {
        saved = document_->save(questions, alsoInTransaction);
    } catch (const EntryRefusedError& refused) {
        QWidget* control = nullptr;
        switch (refused.field()) {
            case EntryField::Name:
                control = LEName_;
                break;
            case EntryField::Sender:
                control = cbxEhFromInfo_;
                break;
            case EntryField::Template:
                control = cbxEhPrintFormat_;
                break;
            case EntryField::DealTime:
                control = dtEhSaleDate_;
                break;
            case EntryField::None:
                break;
        }
        if (control) {
            tabs_->setCurrentIndex(1);
            tovana::ui::FailInput(refused.message(), control);
        }
        throw AppError(refused.message());
    }
    if (saved.inserted) {
        listNeedsRefresh_ = true;
        setNavigation(true);
    }
}

bool TfrmBillList::isModified() const {
    return document_->isModified();
}

bool TfrmBillList::AskToSaveChanges() {
    commitGoodsEditor();
    if (!isModified())
        return true;
    QMessageBox::StandardButton answer;
    {
        const BillDocument::QuestionScope asking(*document_);
        answer = tovana::ui::ShowBox(
            this, QMessageBox::Question, QStringLiteral("询问"), QStringLiteral("当前单据已修改，是否保存？"),
            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
    }
    switch (answer) {
        case QMessageBox::Yes:
            btnSaveClick();
            return true;
        case QMessageBox::No:
            return true;
        default:
            return false;
    }
}

void TfrmBillList::btnNewClick() {
    if (AskToSaveChanges())
        NewBill();
}

bool TfrmBillList::queryClose() {
    bool close = false;
    Guarded([this, &close] { close = AskToSaveChanges(); }, this);
    return close;
}

// ---- printing of the bill on screen -------------------------------------------------------

formula::HeaderValues TfrmBillList::EntryNamedValues() const {
    return BuildNamedValues(CurrentEntry());
}

void TfrmBillList::runPrintJob(const QString& templateCode, FormMode mode, print::DetailRows* data,
                               int copies, const QString& keyColumn, const formula::HeaderValues& namedValues,
                               const QStringList& expressNumbers) {
    const auto confirmBarcodes = [this](const QStringList& problems) {
        return tovana::ui::ShowBox(this, QMessageBox::Warning, QStringLiteral("警告"),
                                   QStringLiteral("以下条码打印后可能无法扫描：\n%1\n\n仍然打印吗？")
                                       .arg(problems.join(u'\n')),
                                   QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
    };
    bills::RunBillPrintJob({templateCode, data, copies, keyColumn, namedValues, expressNumbers,
                            confirmBarcodes, print::ui::PrintProgressWindow(this), services_.printWindows},
                           mode, [this](const QString& proposed) {
                               return tovana::ui::ChooseSaveFile(
                                   this, proposed, QStringLiteral("PDF文件 (*.pdf)"), QStringLiteral("pdf"));
                           });
}

void TfrmBillList::btnPrintClick(int tag) {
    // Printing saves the bill first, unless it is stored and unchanged: a reprint neither
    // stores it again nor asks the duplicate-recipient question.
    if (tag == 2 && (document_->billId() <= 0 || isModified()))
        btnSaveClick();
    const FormMode mode = static_cast<FormMode>(tag <= 10 ? tag : tag % 10);
    if (tag > 9) {
        PrintBill(mode, QStringLiteral("00"), true);
        return;
    }
    if (cbxEhPrintFormat_->count() == 0)
        throw AppError(QStringLiteral("请先进入“管理”界面新增一种快递面单后再做此操作！"));
    const QString key = ComboValue(cbxEhPrintFormat_, QStringLiteral("k"));
    if (key.isEmpty())
        throw AppError(QStringLiteral("请先选择一种快递面单再做此操作！"));
    PrintBill(mode, key, false);
    if (mode == FormMode::Print && storage::ReadComSys(QStringLiteral("ExpressShipBillBindPrint"),
                                                       QStringLiteral("0")) == QLatin1String("1"))
        PrintBill(FormMode::Print, QStringLiteral("00"), true);
}

void TfrmBillList::PrintBill(FormMode mode, const QString& key, bool deliveryNote) {
    commitGoodsEditor();
    const formula::HeaderValues named = EntryNamedValues();
    // The goods lines on screen (saved or not) are the job's detail rows.
    GoodsLineRows data(document_->lines(), document_->billId());
    if (deliveryNote) {
        bool ok = false;
        const int copies = LECopies_->text().trimmed().toInt(&ok);
        if (!ok || copies < 1)
            throw AppError(QStringLiteral("份数输入不正确！"));
        runPrintJob(QStringLiteral("shipbill_sign_user_") + key, mode, &data, copies,
                    QStringLiteral("ListID"), named, {LEExpressNo_->text()});
        return;
    }
    bool wasPrinted = false;
    const qint64 billId = document_->billId();
    if (mode == FormMode::Print && billId > 0) {
        wasPrinted = BillService::IsPrinted(billId);
        if (wasPrinted) {
            const BillDocument::QuestionScope asking(*document_);
            if (!tovana::ui::AskYesNo(this, QStringLiteral("该快递单已打印过，确认要再次打印吗？")))
                throw SilentAbort();
        }
    }
    runPrintJob(QStringLiteral("express_sign_user_") + key, mode, &data, 1, QString(), named,
                {LEExpressNo_->text()});
    if (mode == FormMode::Print && !wasPrinted && billId > 0) {
        BillService::MarkPrinted({billId}, true);
        // The list shows the new 已打 mark when it is next shown.
        listNeedsRefresh_ = true;
    }
}

void TfrmBillList::onTabChanged(int index) {
    if (index == 1) {
        if (!document_->isOpen())
            NewBill();
    } else if (listNeedsRefresh_) {
        reloadList(currentListId());
        listNeedsRefresh_ = false;
    }
}

tovana::ui::TfrmMDIChildBase* CreateBillWindow() {
    return new TfrmBillList;
}

}  // namespace tovana::bills::ui
