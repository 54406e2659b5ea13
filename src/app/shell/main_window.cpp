/*
 * Builds the main window: a left bar of drawn buttons, an MDI area for child windows, a right
 * panel of usage tips and a status bar that reports the state of the data connection. Menu and
 * button commands run through ui::Guarded, and desktop programs and web pages go through the
 * DesktopTools in the context, so they can be replaced. The bill window is created on the first
 * show and MDI children are asked before closing. A restart is requested by leaving the event loop
 * with restart_ set, and a normal close clears restart_.
 */
#include "app/shell/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDate>
#include <QDir>
#include <QHBoxLayout>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include "app/shell/application.h"
#include "app/shell/backup_dialog.h"
#include "app/shell/desktop_tools.h"
#include "app/shell/idle_trimmer.h"
#include "app/shell/loading_window.h"
#include "app/shell/sys_par_dialog.h"
#include "app/ui/layout_store.h"
#include "app/ui/message_box.h"
#include "common/app_paths.h"
#include "common/errors.h"
#include "platform/browser_bridge.h"
#include "storage/connection.h"
#include "storage/parameters.h"

namespace tovana::app {
namespace {

// Key under which the window layout is saved and restored.
const QString kWindowClass = QStringLiteral("TfrmMain");

// Until the bill window exists its place is held by an empty child with its caption.
class BillWindowSlot : public ui::TfrmMDIChildBase {
  public:
    BillWindowSlot() {
        setObjectName(QStringLiteral("TfrmBillList"));
        setWindowTitle(QStringLiteral("单据管理打印"));
    }
};

// A flat button of the left bar with its caption drawn into its picture.
QPushButton* SideButton(const QString& caption, QWidget* parent) {
    // The caption is painted into the picture, and the button shows only that picture as its icon.
    QPixmap picture(84, 31);
    picture.fill(Qt::transparent);
    {
        QPainter p(&picture);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient face(0, 0, 0, 31);
        face.setColorAt(0, QColor(0xfd, 0xfe, 0xff));
        face.setColorAt(1, QColor(0xc9, 0xdc, 0xef));
        p.setPen(QColor(0x6d, 0x95, 0xc0));
        p.setBrush(face);
        p.drawRoundedRect(QRectF(0.5, 0.5, 83, 30), 5, 5);
        QFont f(QStringLiteral("宋体"));
        f.setPixelSize(14);
        f.setBold(true);
        p.setFont(f);
        p.setPen(QColor(0x1b, 0x3d, 0x6b));
        p.drawText(QRectF(0, 0, 84, 31), Qt::AlignCenter, caption);
    }
    auto* button = new QPushButton(parent);
    button->setFlat(true);
    button->setIcon(QIcon(picture));
    button->setIconSize(picture.size());
    button->setFixedSize(84, 31);
    button->setToolTip(caption);
    // Tooltip and accessible name carry the caption, which exists only as pixels on the button.
    button->setAccessibleName(caption);
    button->setStyleSheet(QStringLiteral("QPushButton{border:none;padding:0;}"));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// The tips panel's fixed HTML text; it contains no links.
QString PanelPage() {
    return QStringLiteral(
        "<html><body style=\"background:#eef4fb;color:#1b3d6b;\">"
        "<h3 style=\"color:#1f6fb2;\">使用提示</h3>"
        "<p>1、在“单据管理打印”中录入快递单与发货单，选择打印格式后即可打印或预览。</p>"
        "<p>2、在浏览器的卖家页面上右键单击买家网名，选择“灵犀快印(青禾软件)”，订单会自动填入。</p>"
        "<p>3、“工具”菜单中的“数据备份”可以把全部数据保存到一个备份文件，请定期备份。</p>"
        "<p>4、“文件”菜单中的“系统设置”可以设置单号新增方式、灵犀快印之后的动作等。</p>"
        "<p>按 F1 打开在线帮助，按 F4 打开计算器。</p>"
        "</body></html>");
}

// Opens a web page; says so when no browser can.
void OpenPage(QWidget* parent, const DesktopTools& desktop, const QUrl& url) {
    // Anything but http or https is ignored without a message.
    if (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))
        return;
    // A false result from the DesktopTools function produces the no-browser message.
    if (!desktop.openLink(url))
        ui::ShowError(parent, NoBrowserMessage(url));
}

}  // namespace

QString ExitQuestion() {
    return QStringLiteral("您确定要退出软件吗？");
}

QString OwnFileCaption() {
    return QStringLiteral("（本次使用本机数据文件）");
}

// A stored address that does not parse leaves server empty, so the message names no host and the
// stored text is never shown.
QString OwnFileStatus(const QString& serverUrl) {
    QString server;
    try {
        server = u' ' + storage::ParseServerUrl(serverUrl).hostAndPort();
    } catch (const AppError&) {
        // The stored text is shown nowhere: it may hold a password.
    }
    return QStringLiteral("本次使用本机数据文件：没有连接数据库服务器%1，这里保存的单据其他电脑看不到。")
        .arg(server);
}

QString ServerLostStatus() {
    return QStringLiteral("与数据库服务器的连接已断开：下一次操作时自动重新连接。");
}

QString ResolutionWarning() {
    return QStringLiteral(
        "本软件须在1024*768或以上分辨率下运行，\n您的当前设置与此要求不符，\n软件界面将无法完整显示，"
        "并将严重影响您的使用，\n如要正常使用本软件，请重新调整您的屏幕分辨率！");
}

TfrmMain::TfrmMain(QSize screenSize, MainWindowContext context, QWidget* parent)
    : QMainWindow(parent), screen_(screenSize), context_(std::move(context)) {
    setObjectName(QStringLiteral("TFrmMain"));
    // An invalid size from the caller is replaced by the primary screen's size when one exists.
    if (!screen_.isValid() && QGuiApplication::primaryScreen())
        screen_ = QGuiApplication::primaryScreen()->size();
    QFont f(QStringLiteral("宋体"));
    f.setPixelSize(14);
    setFont(f);
    restart_ = false;
    // The caption shows the local-file note only when a server setting was set aside for this run.
    setWindowTitle(context_.serverSetAside.isEmpty() ? MainWindowCaption()
                                                     : MainWindowCaption() + OwnFileCaption());

    mdi_ = new QMdiArea(this);
    mdi_->setObjectName(QStringLiteral("MDIClient"));
    mdi_->setBackground(QColor(0xab, 0xab, 0xab));
    auto* centre = new QWidget(this);
    auto* row = new QHBoxLayout(centre);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(BuildLeftPanel());
    row->addWidget(mdi_, 1);
    row->addWidget(BuildRightPanel());
    setCentralWidget(centre);

    credit_ = new QLabel(this);
    credit_->setFixedWidth(380);
    // The end year comes from today's date.
    credit_->setText(QStringLiteral("青禾软件 版权所有(C) 2008-") +
                     QString::number(QDate::currentDate().year()));
    auto* second = new QLabel(this);
    second->setFixedWidth(50);
    statusBar()->addWidget(credit_);
    statusBar()->addWidget(second);
    dataState_ = new QLabel(this);
    dataState_->setObjectName(QStringLiteral("lblDataState"));
    dataState_->setStyleSheet(QStringLiteral("color:#b00000;"));
    statusBar()->addWidget(dataState_, 1);
    updateDataState();
    auto* watch = new QTimer(this);
    connect(watch, &QTimer::timeout, this, &TfrmMain::updateDataState);
    // Checks the connection state every second so the status line follows a lost server.
    watch->start(1000);

    BuildMenus();
    // The minimum size is clamped to the screen: an 800×600 screen, for example, gives 800×600
    // instead of 1024×650.
    setMinimumSize(qMin(1024, screen_.width()), qMin(650, screen_.height()));
    // Restores the saved layout after the menus exist and before CheckScreen, which may show a
    // warning box from inside the constructor.
    ui::RestoreWindowLayout(this, context_.paths.formIniFile(kWindowClass));
    CheckScreen();
}

TfrmMain::~TfrmMain() = default;

void TfrmMain::BuildMenus() {
    // Wraps a member command so each menu action runs it inside ui::Guarded with this window as
    // parent.
    auto guarded = [this](void (TfrmMain::*command)()) {
        return [this, command] { ui::Guarded([&] { (this->*command)(); }, this); };
    };
    QMenu* file = menuBar()->addMenu(QStringLiteral("文件"));
    file->addAction(QStringLiteral("系统设置"), this, guarded(&TfrmMain::openSettings))
        ->setObjectName(QStringLiteral("nSysPar"));
    file->addSeparator();
    file->addAction(QStringLiteral("退出"), this, &QWidget::close)->setObjectName(QStringLiteral("nExit"));

    QMenu* tools = menuBar()->addMenu(QStringLiteral("工具"));
    tools->addAction(QStringLiteral("数据备份"), this, guarded(&TfrmMain::openBackup))
        ->setObjectName(QStringLiteral("nBackup"));
    tools->addAction(QStringLiteral("数据恢复"), this, guarded(&TfrmMain::openRestore))
        ->setObjectName(QStringLiteral("nRestore"));
    tools->addSeparator();
    tools->addAction(QStringLiteral("更新IE右键菜单"), this, guarded(&TfrmMain::updateBrowserMenu))
        ->setObjectName(QStringLiteral("nUpdateMenu"));
    QAction* calc = tools->addAction(QStringLiteral("计算器"), this, guarded(&TfrmMain::startCalculator));
    calc->setObjectName(QStringLiteral("nCalc"));
    calc->setShortcut(Qt::Key_F4);

    QMenu* help = menuBar()->addMenu(QStringLiteral("帮助"));
    QAction* online = help->addAction(QStringLiteral("在线帮助"), this, guarded(&TfrmMain::openHelp));
    online->setObjectName(QStringLiteral("nHelp"));
    online->setShortcut(Qt::Key_F1);
    help->addAction(QStringLiteral("软件论坛"), this, guarded(&TfrmMain::openForum))
        ->setObjectName(QStringLiteral("nForum"));
    help->addSeparator();
    help->addAction(QStringLiteral("关于"), this, guarded(&TfrmMain::openAbout))
        ->setObjectName(QStringLiteral("nAbout"));
}

QWidget* TfrmMain::BuildLeftPanel() {
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("pnlLeft"));
    panel->setFixedWidth(104);
    panel->setAutoFillBackground(true);
    QPalette pal = panel->palette();
    QLinearGradient back(0, 0, 104, 0);
    back.setColorAt(0, QColor(0x2a, 0x6d, 0xb0));
    back.setColorAt(1, QColor(0x8d, 0xb9, 0xe3));
    pal.setBrush(QPalette::Window, back);
    panel->setPalette(pal);
    struct Entry {
        QString caption;
        QString name;
        void (TfrmMain::*command)();
        int top;
    };
    // The buttons have fixed positions in the 104-pixel-wide bar; a null command means the button
    // closes the window.
    const Entry entries[] = {
        {QStringLiteral("发货地址"), QStringLiteral("btnSender"), &TfrmMain::openSenders, 19},
        {QStringLiteral("快递公司"), QStringLiteral("btnExpress"), &TfrmMain::openExpressCompanies, 66},
        {QStringLiteral("退出系统"), QStringLiteral("btnExit"), nullptr, 114},
    };
    for (const Entry& e : entries) {
        QPushButton* button = SideButton(e.caption, panel);
        button->setObjectName(e.name);
        button->move(10, e.top);
        if (e.command) {
            auto command = e.command;
            connect(button, &QPushButton::clicked, this,
                    [this, command] { ui::Guarded([&] { (this->*command)(); }, this); });
        } else {
            connect(button, &QPushButton::clicked, this, &QWidget::close);
        }
    }
    return panel;
}

QWidget* TfrmMain::BuildRightPanel() {
    rightPanel_ = new QWidget(this);
    rightPanel_->setObjectName(QStringLiteral("pnlRight"));
    rightPanel_->setFixedWidth(150);
    auto* layout = new QVBoxLayout(rightPanel_);
    layout->setContentsMargins(0, 0, 0, 0);
    browser_ = new QTextBrowser(rightPanel_);
    // Links are not followed inside the panel; a clicked link goes to OpenPage and the desktop.
    browser_->setOpenLinks(false);
    connect(browser_, &QTextBrowser::anchorClicked, this,
            [this](const QUrl& url) { OpenPage(this, context_.desktop, url); });
    layout->addWidget(browser_);
    return rightPanel_;
}

void TfrmMain::CheckScreen() {
    // Below 1024 pixels wide the right panel is hidden and its text is never set.
    if (screen_.width() < 1024) {
        rightPanel_->hide();
    } else {
        rightPanel_->show();
        browser_->setHtml(PanelPage());
    }
    // Warns when the width is under 1024 or the height under 768.
    if (screen_.width() < 1024 || screen_.height() < 768)
        ui::ShowWarning(this, ResolutionWarning());
}

void TfrmMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Only the first show creates the bill window and trims memory.
    if (firstShown_)
        return;
    firstShown_ = true;
    // Painting is held off while the bill window is created and placed in the MDI area.
    setUpdatesEnabled(false);
    // The context's factory builds the bill window; without one an empty slot with the same object
    // name and caption takes its place.
    billWindow_ = context_.billWindow ? context_.billWindow() : new BillWindowSlot();
    billWindow_->showIn(mdi_);
    setUpdatesEnabled(true);
    TrimWorkingSet();
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    // A child holding unsaved input asks first (save, discard or stay).
    for (QMdiSubWindow* sub : mdi_->subWindowList(QMdiArea::CreationOrder)) {
        auto* child = qobject_cast<ui::TfrmMDIChildBase*>(sub->widget());
        if (child && !child->queryClose()) {
            event->ignore();
            return;
        }
    }
    bool ask = false;
    try {
        // Asks before exiting only when the setting reads exactly "1".
        ask = storage::ReadSetting(context_.paths.sysParIni, QStringLiteral("EXITAPPCONFIR")) ==
              QLatin1String("1");
    } catch (const AppError&) {
        // Only a setting an earlier version kept in the database is read from there, once; with
        // the server away the program closes without asking rather than with an error box.
    }
    if (ask && !ui::AskYesNo(this, ExitQuestion())) {
        event->ignore();
        return;
    }
    // Saving the layout runs inside ui::Guarded, so a failure there does not stop the close.
    ui::Guarded([&] { ui::SaveWindowLayout(this, context_.paths.formIniFile(kWindowClass)); }, this);
    // MDI children are destroyed, last to first.
    const QList<QMdiSubWindow*> children = mdi_->subWindowList(QMdiArea::CreationOrder);
    // Deleted from the newest child back to the oldest.
    for (auto it = children.crbegin(); it != children.crend(); ++it)
        delete *it;
    billWindow_ = nullptr;
    // Any close of this window cancels a restart requested earlier.
    restart_ = false;
    event->accept();
}

void TfrmMain::updateDataState() {
    QString text;
    // A server set aside for this run takes precedence over a lost server; when neither applies
    // the text is empty and the label hidden.
    if (!context_.serverSetAside.isEmpty())
        text = OwnFileStatus(context_.serverSetAside);
    else if (storage::MainServerLost())
        text = ServerLostStatus();
    // setText only when the text changes, since this runs every second.
    if (dataState_->text() != text)
        dataState_->setText(text);
    dataState_->setVisible(!text.isEmpty());
}

void TfrmMain::requestRestart() {
    restart_ = true;
    // exit(), not quit(): quit() closes the windows first, and closing this window cancels
    // the restart.
    QCoreApplication::exit(0);
}

void TfrmMain::handleStamp(const QString& stamp) {
    // The stamp stays in the status bar for 10 seconds.
    statusBar()->showMessage(QStringLiteral("收到灵犀快印请求：") + stamp, 10000);
}

void TfrmMain::openSettings() {
    TfrmSysPar dialog(context_.paths, this);
    dialog.exec();
}

void TfrmMain::openBackup() {
    TFrmBakRes dialog(
        TFrmBakRes::Mode::Backup, context_.paths, [this] { requestRestart(); }, this);
    dialog.exec();
}

void TfrmMain::openRestore() {
    TFrmBakRes dialog(
        TFrmBakRes::Mode::Restore, context_.paths, [this] { requestRestart(); }, this);
    dialog.exec();
}

void TfrmMain::updateBrowserMenu() {
    // The extension's native host for the browsers found, and the unpacked extension.
    // Another data folder than the default one takes the captures of every browser of the
    // user: only when the seller says so.
    const QString program = QCoreApplication::applicationFilePath();
    // For the default data folder the registration goes ahead without asking; for any other folder
    // the user must agree first.
    if (!platform::IsDefaultDataFolder(context_.paths, program) &&
        !ui::AskYesNo(this, platform::TakeManifestsQuestion(context_.paths, program)))
        return;
    const platform::BridgeRegistration r = platform::RegisterBrowserBridge(
        context_.paths, program, QDir::homePath(), platform::ManifestUpdate::Take);
    ui::ShowInfo(this, platform::RegistrationReport(r), ui::ErrorReporterCaption());
}

void TfrmMain::startCalculator() {
    const QString program = FindProgram(CalculatorPrograms());
    // With no calculator found on PATH the error appears without any attempt to start one.
    if (program.isEmpty() || !context_.desktop.startProgram(program))
        ui::ShowError(this, QStringLiteral("调用[计算器]失败！"));
}

void TfrmMain::openHelp() {
    OpenPage(this, context_.desktop, LinkAddress(Link::Help, context_.desktop.linksFile));
}

void TfrmMain::openForum() {
    OpenPage(this, context_.desktop, LinkAddress(Link::Forum, context_.desktop.linksFile));
}

void TfrmMain::openAbout() {
    TfrmAbout about(this, context_.desktop);
    about.exec();
}

void TfrmMain::openSenders() {
    if (context_.openSenders)
        context_.openSenders(this);
    else
        ui::ShowInfo(this, QStringLiteral("发货地址管理窗口尚未提供。"), QStringLiteral("提示"));
}

void TfrmMain::openExpressCompanies() {
    if (context_.openExpressCompanies)
        context_.openExpressCompanies(this);
    else
        ui::ShowInfo(this, QStringLiteral("快递公司管理窗口尚未提供。"), QStringLiteral("提示"));
}

TfrmAbout::TfrmAbout(QWidget* parent, DesktopTools desktop)
    : ui::TfrmBase(parent), desktop_(std::move(desktop)) {
    setObjectName(QStringLiteral("TfrmAbout"));
    setWindowTitle(QStringLiteral("关于…"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    auto* layout = new QVBoxLayout(this);
    auto* header = new QLabel(AppTitle(), this);
    QFont big = font();
    big.setPixelSize(22);
    big.setBold(true);
    header->setFont(big);
    header->setStyleSheet(QStringLiteral("color:#1f4fb2;"));
    header->setAlignment(Qt::AlignCenter);
    layout->addWidget(header);

    auto* middle = new QHBoxLayout();
    auto* picture = new QLabel(this);
    picture->setPixmap(ParcelPicture());
    middle->addWidget(picture);
    auto* texts = new QVBoxLayout();
    texts->addWidget(new QLabel(QStringLiteral("青禾软件系列"), this));
    texts->addWidget(new QLabel(
        QStringLiteral("内部版本号：%1.%2").arg(AppVersionMajorMinor(), AppVersionReleaseBuild()), this));
    const QUrl site = LinkAddress(Link::WebSite, desktop_.linksFile);
    // The link target and the visible text are both HTML-escaped before they go into the label's
    // rich text.
    auto* link = new QLabel(
        QStringLiteral("<a href=\"%1\">%2</a>")
            .arg(site.toString(QUrl::FullyEncoded).toHtmlEscaped(), site.toDisplayString().toHtmlEscaped()),
        this);
    link->setTextFormat(Qt::RichText);
    link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // An activated link goes through OpenPage, which again accepts only http and https.
    connect(link, &QLabel::linkActivated, this,
            [this](const QString& url) { OpenPage(this, desktop_, QUrl(url)); });
    texts->addWidget(link);
    texts->addStretch();
    middle->addLayout(texts, 1);
    layout->addLayout(middle);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    btnSysInfo = new QPushButton(QStringLiteral("系统信息"), this);
    btnOK = new QPushButton(QStringLiteral("确定"), this);
    btnOK->setDefault(true);
    buttons->addWidget(btnSysInfo);
    buttons->addWidget(btnOK);
    layout->addLayout(buttons);
    connect(btnSysInfo, &QPushButton::clicked, this,
            [this] { ui::Guarded([&] { showSystemInformation(); }, this); });
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    // The dialog's fixed size is its size hint, but at least 440×220.
    setFixedSize(sizeHint().expandedTo(QSize(440, 220)));
}

void TfrmAbout::showSystemInformation() {
    const QString program = FindProgram(SystemInformationPrograms());
    // With no system information program found, or one that fails to start, the error box is
    // shown.
    if (program.isEmpty() || !desktop_.startProgram(program))
        ui::ShowError(this, QStringLiteral("调用[系统信息]失败！"));
}

}  // namespace tovana::app
