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
#include <QVBoxLayout>

#include "addressbook/address_book.h"
#include "app/ui/layout_store.h"
#include "app/ui/message_box.h"
#include "bills/bill_print_data.h"
#include "bills/numbering.h"
#include "bills/ui/batch_print_box.h"
#include "bills/ui/bill_entry_form.h"
#include "bills/ui/bill_filter_panel.h"
#include "bills/ui/bill_print_controller.h"
#include "bills/ui/capture_hand_in.h"
#include "bills/ui/form_helpers.h"
#include "bills/ui/goods_line_grid.h"
#include "common/app_paths.h"
#include "common/errors.h"
#include "templates/ui/library_window.h"

namespace tovana::bills::ui {

using templates::FormMode;
using tovana::ui::Guarded;

namespace {

const QString kWindowClass = QStringLiteral("TfrmBillList");
// The tabs in their order on the strip.
enum Tab { ListTab = 0, EntryTab = 1 };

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

bool WindowQuestions::confirmDuplicate(const QString& question) {
    const BillDocument::QuestionScope asking(document_);
    return tovana::ui::AskYesNo(window_, question);
}

TfrmBillList::TfrmBillList(QWidget* parent, QSize screenSize, BillWindowServices services)
    : TfrmMDIChildBase(parent), services_(std::move(services)) {
    setObjectName(kWindowClass);
    setWindowTitle(QStringLiteral("单据管理打印"));
    InstallFlagMemoImages();
    document_ = new BillDocument(this);
    printer_ = new BillPrintController(this, services_.printWindows);
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("PageControl1"));
    listTab_ = new BillListTab(printer_, tabs_);
    tabs_->addTab(listTab_, QStringLiteral("浏览"));
    tabs_->addTab(buildEntryTab(), QStringLiteral("录入"));
    addStripButtons();
    layOut(screenSize);
    captures_ = new CaptureHandIn(this);
    tovana::ui::RestoreGridLayout(goods_->view(), kWindowClass, QStringLiteral("gridEhDetail"));
    // Enter moves to the next control, and in the goods grid to the next cell.
    qApp->installEventFilter(this);
    connectEntry();

    Guarded(
        [this] {
            form_->fillSelectors();
            listTab_->filterPanel()->fillItems();
            tabs_->setCurrentIndex(EntryTab);
            resetFilters();
            onTabChanged(EntryTab);
            commands_->setNavigation(true);
        },
        this);
    connect(tabs_, &QTabWidget::currentChanged, this,
            [this](int index) { Guarded([this, index] { onTabChanged(index); }, this); });
    // The books are edited in their own windows: the lists here follow every change at once.
    auto* books = addressbook::BookChanges::instance();
    connect(books, &addressbook::BookChanges::sendersChanged, this,
            [this] { Guarded([this] { form_->fillSenders(); }, this); });
    connect(books, &addressbook::BookChanges::companiesChanged, this,
            [this] { Guarded([this] { listTab_->reloadCompanies(); }, this); });
}

TfrmBillList::~TfrmBillList() {
    qApp->removeEventFilter(this);
    if (!Paths().configPath.isEmpty())
        tovana::ui::SaveGridLayout(goods_->view(), kWindowClass, QStringLiteral("gridEhDetail"));
}

QWidget* TfrmBillList::buildEntryTab() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("TabEntry"));
    auto* outer = new QVBoxLayout(page);
    form_ = new BillEntryForm(document_, page);
    commands_ = new BillEntryCommands(document_, page);
    goods_ = new GoodsLineGrid(document_, page);
    outer->addWidget(form_);
    outer->addWidget(commands_);
    outer->addWidget(goods_, 1);
    return page;
}

void TfrmBillList::connectEntry() {
    const auto guarded = [this](auto command) { return [this, command] { Guarded(command, this); }; };
    connect(commands_, &BillEntryCommands::newRequested, this, guarded([this] { startNewBill(); }));
    connect(commands_, &BillEntryCommands::saveRequested, this, guarded([this] { saveBill(); }));
    connect(commands_, &BillEntryCommands::stepRequested, this,
            [this](bool next) { Guarded([this, next] { stepToBill(next); }, this); });
    connect(commands_, &BillEntryCommands::printRequested, this, [this](PrintedForm form, FormMode mode) {
        Guarded([this, form, mode] { printEntry(form, mode); }, this);
    });
    connect(goods_, &GoodsLineGrid::lineCountChanged, commands_, &BillEntryCommands::setGoodsCount);
    connect(captures_, &CaptureHandIn::waitingChanged, commands_, &BillEntryCommands::showWaitingCaptures);
    connect(listTab_, &BillListTab::editRequested, this,
            [this](qint64 id) { Guarded([this, id] { editBill(id); }, this); });
    // The template library; after a change the template choices are read again, keeping the
    // chosen template when it is still offered.
    connect(form_, &BillEntryForm::manageRequested, this, guarded([this] {
                const auto design = [this](const QString& code) {
                    Guarded([&] { printer_->design(code); }, this);
                };
                if (templates::ui::OpenTemplateLibrary(this, design))
                    form_->reloadTemplates();
            }));
}

void TfrmBillList::addStripButtons() {
    // "系统设置" and "批量导入淘宝订单与宝贝" sit on the tab strip, right of the two tabs.
    QPushButton* settings = MakeButton(tabs_, "btnSysSetup", QStringLiteral("系统设置"));
    QPushButton* import = MakeButton(tabs_, "btnImpFrmTaobao", QStringLiteral("批量导入淘宝订单与宝贝"));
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
    if (!days)
        return;
    tabs_->setCurrentIndex(ListTab);
    if (days->first.isValid() && days->second.isValid())
        listTab_->filterPanel()->showDays(days->first, days->second);
    else
        listTab_->reloadList(listTab_->currentId());
}

void TfrmBillList::layOut(QSize screenSize) {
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
}

void TfrmBillList::closeEvent(QCloseEvent* event) {
    // The bill window lives as long as the main window.
    event->ignore();
}

void TfrmBillList::showEvent(QShowEvent* event) {
    TfrmMDIChildBase::showEvent(event);
    captures_->windowShown();
}

bool TfrmBillList::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    auto* w = static_cast<QWidget*>(watched);
    if (w != this && !isAncestorOf(w))
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    QTableView* grid = goods_->view();
    if (w == grid || grid->isAncestorOf(w)) {
        if (goods_->handleKey(w, key))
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

GoodsLineModel* TfrmBillList::goodsLines() const {
    return goods_->model();
}

QTableView* TfrmBillList::goodsGrid() const {
    return goods_->view();
}

QString TfrmBillList::goodsFooterText(int column) const {
    return goods_->footerText(column);
}

void TfrmBillList::showEntryTab() {
    tabs_->setCurrentIndex(EntryTab);
}

void TfrmBillList::showFlagMemo(const QString& text) {
    form_->showFlagMemo(text);
}

void TfrmBillList::newBill() {
    goods_->commitEditor();
    commands_->setNavigation(false);
    document_->newBill(form_->senderKey(), form_->templateKey(), QDateTime::currentDateTime());
}

void TfrmBillList::loadBill(const QString& id) {
    if (id.trimmed().isEmpty()) {
        newBill();
        return;
    }
    goods_->commitEditor();
    document_->load(id.trimmed().toLongLong());
}

void TfrmBillList::stepToBill(bool next) {
    if (!askToSaveChanges())
        return;
    const qint64 found = NeighbourBill(document_->billId(), next);
    commands_->setStepResult(next, found > 0);
    if (found > 0)
        loadBill(QString::number(found));
}

void TfrmBillList::saveBill(const std::function<void(qint64 billId)>& alsoInTransaction) {
    goods_->commitEditor();
    WindowQuestions questions(this, *document_);
    SavedBill saved;
    try {
        saved = document_->save(questions, alsoInTransaction);
    } catch (const EntryRefusedError& refused) {
        if (QWidget* control = form_->controlOf(refused.field())) {
            showEntryTab();
            tovana::ui::FailInput(refused.message(), control);
        }
        throw AppError(refused.message());
    }
    if (saved.inserted) {
        listNeedsRefresh_ = true;
        commands_->setNavigation(true);
    }
}

bool TfrmBillList::isModified() const {
    return document_->isModified();
}

bool TfrmBillList::askToSaveChanges() {
    goods_->commitEditor();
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
            saveBill();
            return true;
        case QMessageBox::No:
            return true;
        default:
            return false;
    }
}

void TfrmBillList::startNewBill() {
    if (askToSaveChanges())
        newBill();
}

bool TfrmBillList::queryClose() {
    bool close = false;
    Guarded([this, &close] { close = askToSaveChanges(); }, this);
    return close;
}

formula::HeaderValues TfrmBillList::entryNamedValues() const {
    return BuildNamedValues(document_->entry());
}

void TfrmBillList::printEntry(PrintedForm form, FormMode mode) {
    // Printing saves the bill first, unless it is stored and unchanged: a reprint neither
    // stores it again nor asks the duplicate-recipient question.
    if (form == PrintedForm::Waybill && mode == FormMode::Print && (document_->billId() <= 0 || isModified()))
        saveBill();
    goods_->commitEditor();
    // The list shows a new 已打 mark when it is next shown.
    if (printer_->printEntry(*document_, form, mode, form_->templateKey(), form_->templateCount(),
                             commands_->copiesText()))
        listNeedsRefresh_ = true;
}

void TfrmBillList::printWaybill(const QString& templateKey) {
    goods_->commitEditor();
    if (printer_->printWaybill(*document_, FormMode::Print, templateKey))
        listNeedsRefresh_ = true;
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

void TfrmBillList::editBill(qint64 id) {
    if (!askToSaveChanges())
        return;
    loadBill(QString::number(id));
    showEntryTab();
    commands_->setNavigation(true);
}

void TfrmBillList::onTabChanged(int index) {
    if (index == EntryTab) {
        if (!document_->isOpen())
            newBill();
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
