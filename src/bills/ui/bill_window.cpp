/*
 * The bill window is a tab widget holding the list tab and the entry tab, which share one
 * BillDocument and one BillPrintController, plus two buttons laid on the tab strip. Most public
 * methods forward to the entry tab, to the list tab's filter panel or to the capture handler. The
 * window keeps the tabs in step: a change from the entry tab only flags the list, which is
 * reloaded when its tab is shown. Activating the window rereads senders, templates, companies and
 * the list. An application-wide event filter turns Enter into a move to the next input field.
 */
#include "bills/ui/bill_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include "addressbook/address_book.h"
#include "app/ui/layout_store.h"
#include "app/ui/message_box.h"
#include "bills/bill_print_data.h"
#include "bills/ui/batch_print_box.h"
#include "bills/ui/bill_entry_form.h"
#include "bills/ui/bill_entry_tab.h"
#include "bills/ui/bill_filter_panel.h"
#include "bills/ui/bill_print_controller.h"
#include "bills/ui/capture_hand_in.h"
#include "bills/ui/form_helpers.h"
#include "bills/ui/goods_line_grid.h"
#include "common/app_paths.h"
#include "common/errors.h"

namespace tovana::bills::ui {

using templates::FormMode;
using tovana::ui::Guarded;

namespace {

// Besides being the object name, this is the key of the ini file where the goods grid's column
// layout is saved.
const QString kWindowClass = QStringLiteral("TfrmBillList");
// The tabs in their order on the strip.
enum Tab { ListTab = 0, EntryTab = 1 };

}  // namespace

// An empty folder does nothing. A missing image is copied from the resources, while an existing
// file is kept as it is.
void InstallFlagMemoImages(const QString& folder) {
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    for (const char* name : {"op_memo_0.jpg", "op_memo_1.jpg"}) {
        const QString target = QDir(folder).filePath(QString::fromLatin1(name));
        if (!QFile::exists(target))
            QFile::copy(QStringLiteral(":/bills/images/") + QString::fromLatin1(name), target);
        // Files copied from Qt resources come out read-only, so write permission for the owner is
        // added to each target, whether new or existing.
        QFile::setPermissions(target, QFile::permissions(target) | QFile::WriteOwner);
    }
}

bool WindowQuestions::confirmDuplicate(const QString& question) {
    const BillDocument::QuestionScope asking(document_);
    return tovana::ui::AskYesNo(window_, question);
}

TfrmBillList::TfrmBillList(QWidget* parent, QSize screenSize, BillWindowServices services)
    : TfrmMDIChildBase(parent), services_(std::move(services)) {
    setObjectName(kWindowClass);
    setWindowTitle(QStringLiteral("单据管理打印"));
    InstallFlagMemoImages(services_.paths.imagesPath);
    document_ = new BillDocument(services_.paths, this);
    printer_ = new BillPrintController(this, services_.printWindows, services_.paths.sysParIni);
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("PageControl1"));
    // Both tabs print through the same controller.
    listTab_ = new BillListTab(printer_, tabs_);
    tabs_->addTab(listTab_, QStringLiteral("浏览"));
    entryTab_ = new BillEntryTab(document_, printer_, services_.paths.imagesPath, this);
    tabs_->addTab(entryTab_, QStringLiteral("录入"));
    addStripButtons();
    layOut(screenSize);
    captures_ = new CaptureHandIn(this, services_.paths);
    // The goods grid's columns come from section "gridEhDetail" of the window's ini file, and the
    // destructor writes them back.
    tovana::ui::RestoreGridLayout(goodsGrid(), services_.paths.formIniFile(kWindowClass),
                                  QStringLiteral("gridEhDetail"));
    // Enter moves to the next control, and in the goods grid to the next cell.
    qApp->installEventFilter(this);
    connect(entryTab_, &BillEntryTab::showRequested, this, [this] { showEntryTab(); });
    // Only a flag is set here, and onTabChanged reloads the list when its tab is shown.
    connect(entryTab_, &BillEntryTab::listChanged, this, [this] { listNeedsRefresh_ = true; });
    connect(captures_, &CaptureHandIn::waitingChanged, entryTab_->commands(),
            &BillEntryCommands::showWaitingCaptures);
    connect(listTab_, &BillListTab::editRequested, this,
            [this](qint64 id) { Guarded([this, id] { entryTab_->editBill(id); }, this); });

    // The selectors and filter items are filled before the filters are reset. The entry tab is
    // made current before currentChanged is connected, so onTabChanged runs exactly once here,
    // directly, and opens a new bill when none is open.
    Guarded(
        [this] {
            entryForm()->fillSelectors();
            listTab_->filterPanel()->fillItems();
            tabs_->setCurrentIndex(EntryTab);
            resetFilters();
            onTabChanged(EntryTab);
            entryTab_->commands()->setNavigation(true);
        },
        this);
    // Connected only after the start-up above, so the initial setCurrentIndex does not run
    // onTabChanged a second time.
    connect(tabs_, &QTabWidget::currentChanged, this,
            [this](int index) { Guarded([this, index] { onTabChanged(index); }, this); });
    // The books are edited in their own windows: the lists here follow every change at once.
    auto* books = addressbook::BookChanges::instance();
    connect(books, &addressbook::BookChanges::sendersChanged, this,
            [this] { Guarded([this] { entryForm()->fillSenders(); }, this); });
    connect(books, &addressbook::BookChanges::companiesChanged, this,
            [this] { Guarded([this] { listTab_->reloadCompanies(); }, this); });
}

TfrmBillList::~TfrmBillList() {
    qApp->removeEventFilter(this);
    tovana::ui::SaveGridLayout(goodsGrid(), services_.paths.formIniFile(kWindowClass),
                               QStringLiteral("gridEhDetail"));
}

void TfrmBillList::addStripButtons() {
    // "系统设置" and "批量导入淘宝订单与宝贝" sit on the tab strip, right of the two tabs.
    QPushButton* settings = MakeButton(tabs_, "btnSysSetup", QStringLiteral("系统设置"));
    QPushButton* import = MakeButton(tabs_, "btnImpFrmTaobao", QStringLiteral("批量导入淘宝订单与宝贝"));
    // The buttons are children of the tab widget placed by geometry, not by a layout, and they are
    // as tall as the tab bar. Settings spans x 300 to 375 and import starts at 375, so they touch.
    // raise() keeps both above the tab bar.
    const int stripHeight = tabs_->tabBar()->sizeHint().height();
    for (QPushButton* b : {settings, import}) {
        QFont f = b->font();
        f.setPointSize(9);
        b->setFont(f);
    }
    settings->setGeometry(300, 0, 75, stripHeight);
    import->setGeometry(375, 0, import->sizeHint().width(), stripHeight);
    settings->raise();
    import->raise();
    connect(settings, &QPushButton::clicked, this, [this] {
        Guarded(
            [this] {
                // The settings window is an optional service, and when it is unset clicking
                // reports an error instead.
                if (!services_.openSettings)
                    throw AppError(QStringLiteral("系统设置窗口还没有安装。"));
                services_.openSettings(this);
            },
            this);
    });
    connect(import, &QPushButton::clicked, this, [this] { Guarded([this] { importReports(); }, this); });
}

void TfrmBillList::importReports() {
    if (!services_.importReports)
        throw AppError(QStringLiteral("淘宝订单导入功能还没有安装。"));
    // After an import the list shows the new bills: the bills of their deal days, which may
    // lie before the default filter's last seven days.
    const auto days = services_.importReports(this);
    // An empty result means nothing was imported, so the list stays as it is.
    if (!days)
        return;
    tabs_->setCurrentIndex(ListTab);
    // With a valid pair of days the filter panel shows those days. Otherwise the list is reread
    // and keeps the current bill.
    if (days->first.isValid() && days->second.isValid())
        listTab_->filterPanel()->showDays(days->first, days->second);
    else
        listTab_->reloadList(listTab_->currentId());
}

void TfrmBillList::layOut(QSize screenSize) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // An invalid size uses the primary screen. With no screen the size stays invalid (width -1),
    // which falls into the scroll branch.
    if (!screenSize.isValid() && QGuiApplication::primaryScreen())
        screenSize = QGuiApplication::primaryScreen()->size();
    if (screenSize.width() < 1024 || screenSize.height() < 768) {
        // On a small screen the window keeps the layout it was drawn for and scrolls.
        auto* scroll = new QScrollArea(this);
        scroll->setObjectName(QStringLiteral("scrollBox"));
        // The tab widget keeps a fixed 800 by 690 size, and the scroll area scrolls over it.
        tabs_->setFixedSize(800, 690);
        scroll->setWidget(tabs_);
        layout->addWidget(scroll);
    } else {
        layout->addWidget(tabs_);
    }
}

bool TfrmBillList::event(QEvent* event) {
    // Activated (the seller comes back to the program or to this window): after the
    // activation has run its course, the choices and the list show what other stations did.
    if (event->type() == QEvent::WindowActivate && !changesQueued_) {
        changesQueued_ = true;
        // A zero-time timer runs after the current event processing, so the activation completes
        // first.
        QTimer::singleShot(0, this, [this] {
            changesQueued_ = false;
            // Nothing is reread while the document reports an open question or a modal window is
            // up, so the lists do not change underneath it.
            if (document_->questionOpen() || QApplication::activeModalWidget())
                return;
            try {
                readOtherStationsChanges();
            } catch (const std::exception&) {
                // Not reported here: a box would activate the window again when it closes.
                // The seller's next action meets the same failure and reports it.
            }
        });
    }
    return TfrmMDIChildBase::event(event);
}

void TfrmBillList::readOtherStationsChanges() {
    entryForm()->fillSenders();
    entryForm()->reloadTemplates();
    listTab_->reloadCompanies();
    // When the list tab is shown it refreshes now. Otherwise it is flagged, and onTabChanged
    // reloads it later.
    if (tabs_->currentIndex() == ListTab)
        listTab_->refreshList();
    else
        listNeedsRefresh_ = true;
}

void TfrmBillList::closeEvent(QCloseEvent* event) {
    // The bill window lives as long as the main window.
    event->ignore();
}

void TfrmBillList::showEvent(QShowEvent* event) {
    TfrmMDIChildBase::showEvent(event);
    // The capture handler is told each time the window is shown.
    captures_->windowShown();
}

bool TfrmBillList::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    auto* w = static_cast<QWidget*>(watched);
    // Keys aimed at widgets outside this window pass through untouched.
    if (w != this && !isAncestorOf(w))
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    GoodsLineGrid* goods = entryTab_->goods();
    // The goods grid handles its own keys first. Otherwise only Enter with no modifier moves on,
    // so keypad Enter, which carries KeypadModifier, stays with the grid.
    if (w == goods->view() || goods->view()->isAncestorOf(w)) {
        if (goods->handleKey(w, key))
            return true;
        return enter && key->modifiers() == Qt::NoModifier && tovana::ui::EnterAsTab(this, key);
    }
    // Elsewhere Enter walks the input fields in reading order, passing over the buttons
    // (the find box keeps Enter: it finds the next row).
    if (enter && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier &&
        w->objectName() != QLatin1String("edtFind"))
        return tovana::ui::EnterAsTab(this, key);
    return false;
}

// ---- the bill on screen -------------------------------------------------------------------

BillEntryForm* TfrmBillList::entryForm() const {
    return entryTab_->form();
}

GoodsLineModel* TfrmBillList::goodsLines() const {
    return entryTab_->goods()->model();
}

QTableView* TfrmBillList::goodsGrid() const {
    return entryTab_->goods()->view();
}

QString TfrmBillList::goodsFooterText(int column) const {
    return entryTab_->goods()->footerText(column);
}

void TfrmBillList::showEntryTab() {
    tabs_->setCurrentIndex(EntryTab);
}

void TfrmBillList::showFlagMemo(const QString& text) {
    entryForm()->showFlagMemo(text);
}

void TfrmBillList::newBill() {
    entryTab_->newBill();
}

void TfrmBillList::startNewBill() {
    entryTab_->startNewBill();
}

void TfrmBillList::loadBill(const QString& id) {
    entryTab_->loadBill(id);
}

void TfrmBillList::stepToBill(bool next) {
    entryTab_->stepToBill(next);
}

void TfrmBillList::saveBill(const std::function<void(qint64 billId)>& alsoInTransaction) {
    entryTab_->saveBill(alsoInTransaction);
}

bool TfrmBillList::askToSaveChanges() {
    return entryTab_->askToSaveChanges();
}

bool TfrmBillList::queryClose() {
    // If askToSaveChanges throws, close stays false, so a failure keeps the window open.
    bool close = false;
    Guarded([this, &close] { close = askToSaveChanges(); }, this);
    return close;
}

formula::HeaderValues TfrmBillList::entryNamedValues() const {
    return BuildNamedValues(document_->entry());
}

void TfrmBillList::printEntry(PrintedForm form, FormMode mode) {
    entryTab_->printEntry(form, mode);
}

void TfrmBillList::printWaybill(const QString& templateKey) {
    entryTab_->printWaybill(templateKey);
}

// ---- the list -----------------------------------------------------------------------------

void TfrmBillList::resetFilters() {
    listTab_->filterPanel()->resetFilters();
}

void TfrmBillList::addFilter() {
    listTab_->filterPanel()->addFilter();
}

const BillListFilter& TfrmBillList::filter() const {
    return listTab_->filterPanel()->filter();
}

QMenu* TfrmBillList::multiPrintMenu() const {
    return listTab_->batchPrint()->menu();
}

void TfrmBillList::onTabChanged(int index) {
    // Showing the entry tab opens a new bill when none is open. Showing the list tab reloads it
    // only when flagged, keeping the current bill current.
    if (index == EntryTab) {
        if (!document_->isOpen())
            entryTab_->newBill();
    } else if (listNeedsRefresh_) {
        listTab_->reloadList(listTab_->currentId());
        listNeedsRefresh_ = false;
    }
}

// ---- capture ------------------------------------------------------------------------------

void TfrmBillList::runCapture(const QString& stamp, std::function<void()> done) {
    captures_->runCapture(stamp, std::move(done));
}

int TfrmBillList::waitingCaptures() const {
    return captures_->waiting();
}

void TfrmBillList::setStartStamp(const QString& stamp) {
    captures_->setStartStamp(stamp);
}

QString TfrmBillList::receivedStamp() const {
    return captures_->receivedStamp();
}

tovana::ui::TfrmMDIChildBase* CreateBillWindow() {
    return new TfrmBillList;
}

}  // namespace tovana::bills::ui
