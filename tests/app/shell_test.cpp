// Start-up pieces and the main window.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include "app/shell/application.h"
#include "app/shell/desktop_tools.h"
#include "app/shell/idle_trimmer.h"
#include "app/shell/loading_window.h"
#include "app/shell/main_window.h"
#include "app/shell/server_unreachable.h"
#include "app/ui/window_ops.h"
#include "bills/ui/bill_window.h"
#include "common/ini_file.h"
#include "shell_fixture.h"
#include "storage/connection.h"
#include "storage/data_access.h"
#include "storage/parameters.h"

using namespace tovana;
using namespace tovana::app;
using tovana::test::BoxRecorder;

namespace {

// 1280 × 800 is given to TfrmMain as the screen. Its height is at least 768, so no resolution
// warning shows.
const QSize kWideScreen(1280, 800);

// PATH pointing at a folder of our own, so the programs found are the ones the test made.
class PathGuard {
  public:
    // Replaces PATH for the guard's lifetime and puts the earlier value back when the guard is
    // destroyed.
    explicit PathGuard(const QString& folder) : old_(qgetenv("PATH")) {
        qputenv("PATH", folder.toLocal8Bit());
    }
    ~PathGuard() { qputenv("PATH", old_); }

  private:
    QByteArray old_;
};

class MainWindowTest : public tovana::test::ShellTest {
  protected:
    // The main window's context over the test's data folder.
    MainWindowContext Context() const {
        // The test's data folder plus the TfrmMain ini as the links file, so link settings written
        // by a test are the ones the window reads.
        MainWindowContext context;
        context.paths = paths_;
        context.desktop.linksFile = MainIni();
        return context;
    }
    QString MainIni() const { return paths_.formIniFile(QStringLiteral("TfrmMain")); }
};

// A start that could not reach the server and took the station's own file this time says so
// in the title and the status bar for as long as it runs; a normal start says nothing.
TEST_F(MainWindowTest, TitleAndStatusBarSayWhenTheStationWorksOnItsOwnFileThisTime) {
    BoxRecorder boxes;
    {
        // A normal start, scoped so this window is destroyed before the second one: the title is
        // the bare caption and the data-state panel stays hidden.
        TfrmMain window(kWideScreen, Context());
        EXPECT_EQ(window.windowTitle(), MainWindowCaption());
        EXPECT_TRUE(window.dataStatePanel()->isHidden());
    }
    MainWindowContext context = Context();
    // Naming a server that was set aside marks the run as using the local file; the panel shows
    // the host and port taken from this address.
    context.serverSetAside = QStringLiteral("postgresql://tovana@db.shop.lan:5433/tovana");
    TfrmMain window(kWideScreen, context);
    window.show();
    // The maximized bill window's part follows.
    EXPECT_TRUE(
        window.windowTitle().startsWith(MainWindowCaption() + QStringLiteral("（本次使用本机数据文件）")))
        << window.windowTitle().toStdString();
    EXPECT_TRUE(window.dataStatePanel()->isVisible());
    EXPECT_TRUE(window.dataStatePanel()->text().startsWith(QStringLiteral("本次使用本机数据文件")));
    EXPECT_TRUE(window.dataStatePanel()->text().contains(QStringLiteral("db.shop.lan:5433")));
    // Called by hand as the timer would call it; the panel must stay visible.
    window.updateDataState();  // the timer's turn changes nothing
    EXPECT_TRUE(window.dataStatePanel()->isVisible());
    EXPECT_EQ(boxes.count(), 0);
}

TEST_F(MainWindowTest, CloseAsksOnlyWhenExitConfirmationIsOn) {
    struct Case {
        QString stored;  // empty: never written
        QMessageBox::StandardButton answer;
        bool asked;
        bool closed;
    };
    // The cases run in this order on purpose: a written setting persists in sysParIni for later
    // cases, so the never-written case must come first.
    const Case cases[] = {
        {QString(), QMessageBox::No, false, true},
        {QStringLiteral("0"), QMessageBox::No, false, true},
        {QStringLiteral("1"), QMessageBox::No, true, false},
        {QStringLiteral("1"), QMessageBox::Yes, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.toStdString() + " " + std::to_string(c.answer));
        if (!c.stored.isEmpty())
            storage::WriteSetting(paths_.sysParIni, QStringLiteral("EXITAPPCONFIR"), c.stored);
        BoxRecorder boxes;
        TfrmMain window(kWideScreen, Context());
        window.show();
        // The answer is set only after show, so any box during show would not receive it.
        boxes.answer(c.answer);
        EXPECT_EQ(window.close(), c.closed);
        EXPECT_EQ(boxes.count(), c.asked ? 1 : 0);
        if (c.asked) {
            EXPECT_EQ(boxes.last().text, QStringLiteral("您确定要退出软件吗？"));
            EXPECT_EQ(boxes.last().caption, QStringLiteral("询问"));
            EXPECT_EQ(boxes.last().icon, QMessageBox::Question);
        }
        EXPECT_EQ(window.isVisible(), !c.closed);
    }
}

// The bill window is created on the first show, not in the constructor. Hiding and showing again
// must not add a second one.
TEST_F(MainWindowTest, FirstShowMakesTheMaximizedBillWindowAndCloseDestroysIt) {
    BoxRecorder boxes;
    TfrmMain window(kWideScreen, Context());
    EXPECT_EQ(window.windowTitle(), MainWindowCaption());
    EXPECT_TRUE(window.windowTitle().startsWith(QStringLiteral("青禾快递单发货单打印软件(畅行版)")));
    EXPECT_EQ(window.billWindow(), nullptr);
    window.show();
    ASSERT_NE(window.billWindow(), nullptr);
    EXPECT_EQ(window.billWindow()->windowTitle(), QStringLiteral("单据管理打印"));
    ASSERT_EQ(window.mdiArea()->subWindowList().size(), 1);
    EXPECT_TRUE(window.mdiArea()->subWindowList().first()->isMaximized());
    window.hide();
    window.show();  // shown again: still one bill window
    EXPECT_EQ(window.mdiArea()->subWindowList().size(), 1);

    // The QPointer becomes null when the bill window is deleted, which shows that close destroyed
    // it.
    QPointer<QWidget> bill = window.billWindow();
    window.requestRestart();
    EXPECT_TRUE(window.restartRequested());
    EXPECT_TRUE(window.close());
    // A close after requestRestart clears the request, so a closed window does not also restart.
    EXPECT_FALSE(window.restartRequested());  // closing the window cancels a restart
    EXPECT_TRUE(bill.isNull());
    EXPECT_TRUE(window.mdiArea()->subWindowList().isEmpty());
    EXPECT_EQ(boxes.count(), 0);
    EXPECT_TRUE(window.creditPanel()->text().endsWith(QString::number(QDate::currentDate().year())));
}

// Another station adds a sender meanwhile: the bill window inside the main window offers it
// once the program is activated again.
TEST_F(MainWindowTest, ActivatingTheProgramShowsWhatAnotherStationAdded) {
    BoxRecorder boxes;
    // This sender exists before the window opens, so the combo box already lists it when the
    // window first loads.
    storage::RunParamSql(QStringLiteral("INSERT INTO qh_fromInfo(fromName,fromAdd,isDefault) VALUES(?,?,1)"),
                         {QStringLiteral("李四"), QStringLiteral("杭州文一西路")});
    MainWindowContext context = Context();
    context.billWindow = [this]() -> ui::TfrmMDIChildBase* {
        bills::ui::BillWindowServices services;
        services.paths = paths_;
        return new bills::ui::TfrmBillList(nullptr, {}, services);
    };
    TfrmMain window(kWideScreen, context);
    window.show();
    QApplication::processEvents();
    QWidget* bill = window.billWindow();
    ASSERT_NE(bill, nullptr);
    auto* senders = bill->findChild<QComboBox*>(QStringLiteral("cbxEhFromInfo"));
    ASSERT_NE(senders, nullptr);
    // The selected value is read before the refresh and compared afterwards, to show the reload
    // keeps the user's choice.
    const QString chosen = ui::ComboValue(senders, QStringLiteral("k"));
    // A second connection of its own stands in for another station; it is closed before activation
    // so the main connection sees the committed row.
    QSqlDatabase other = storage::OpenOwnConnection(paths_.dbFileName, QStringLiteral("other station"));
    storage::Exec(other,
                  QStringLiteral("INSERT INTO qh_fromInfo(fromName,fromAdd) VALUES('王五','上海南京路')"));
    storage::CloseOwnConnection(other);
    const QString added = QStringLiteral("王五 上海南京路");
    // Until the program is activated again the combo box is not reloaded, so the new sender is
    // missing.
    EXPECT_EQ(senders->findText(added), -1);
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(&window, &activate);
    QApplication::processEvents();
    EXPECT_GE(senders->findText(added), 0);
    EXPECT_EQ(ui::ComboValue(senders, QStringLiteral("k")), chosen);
    EXPECT_EQ(boxes.count(), 0);
}

// The child refuses the first close and accepts the second; asked counts how often it was asked.
TEST_F(MainWindowTest, AChildHoldingUnsavedInputCanKeepTheProgramOpen) {
    // A bill window whose user answers the save question with Cancel, then with No.
    class Child : public ui::TfrmMDIChildBase {
      public:
        bool answer = false;
        int asked = 0;
        bool queryClose() override {
            ++asked;
            return answer;
        }
    };
    QPointer<Child> child;
    MainWindowContext context = Context();
    // The factory stores the child in a QPointer, so the test can check whether the main window's
    // close deleted it.
    context.billWindow = [&child] {
        child = new Child;
        return child.data();
    };
    BoxRecorder boxes;
    TfrmMain window(kWideScreen, std::move(context));
    window.show();
    ASSERT_FALSE(child.isNull());
    // A refusing child keeps the main window open and is asked exactly once.
    EXPECT_FALSE(window.close());
    EXPECT_EQ(child->asked, 1);
    EXPECT_TRUE(window.isVisible());
    child->answer = true;
    EXPECT_TRUE(window.close());
    EXPECT_TRUE(child.isNull());
}

// The left buttons open the windows the main window was given; without one they say so.
TEST_F(MainWindowTest, LeftButtonsOpenTheWindowsOfTheContext) {
    BoxRecorder boxes;
    {
        // A window built without a context has no openers, so each button shows a "not provided"
        // message.
        TfrmMain bare(kWideScreen);
        bare.findChild<QPushButton*>(QStringLiteral("btnSender"))->click();
        EXPECT_EQ(boxes.last().text, QStringLiteral("发货地址管理窗口尚未提供。"));
        bare.findChild<QPushButton*>(QStringLiteral("btnExpress"))->click();
        EXPECT_EQ(boxes.last().text, QStringLiteral("快递公司管理窗口尚未提供。"));
    }
    const int before = boxes.count();
    QStringList opened;
    MainWindowContext context = Context();
    // Each opener records its parent's objectName, which shows the main window (named TFrmMain) is
    // passed as parent.
    context.openSenders = [&opened](QWidget* parent) { opened << "senders:" + parent->objectName(); };
    context.openExpressCompanies = [&opened](QWidget* parent) {
        opened << "express:" + parent->objectName();
    };
    TfrmMain window(kWideScreen, std::move(context));
    window.findChild<QPushButton*>(QStringLiteral("btnSender"))->click();
    window.findChild<QPushButton*>(QStringLiteral("btnExpress"))->click();
    EXPECT_EQ(opened, (QStringList{"senders:TFrmMain", "express:TFrmMain"}));
    EXPECT_EQ(boxes.count(), before);
}

TEST_F(MainWindowTest, RestartRequestEndsTheLoopWithoutClosingTheWindow) {
    // Exit confirmation is on, so an ordinary close would ask; the restart path must not.
    storage::WriteSetting(paths_.sysParIni, QStringLiteral("EXITAPPCONFIR"), QStringLiteral("1"));
    BoxRecorder boxes;
    TfrmMain window(kWideScreen, Context());
    window.show();
    // The restart runs once exec has started. The 5000 ms timer exits with 1 so a loop that never
    // ends fails instead of hanging, and exec returning 0 means the restart ended it.
    QTimer::singleShot(0, &window, [&] { window.requestRestart(); });
    QTimer::singleShot(5000, &window, [] { QCoreApplication::exit(1); });  // the loop did not end
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_TRUE(window.restartRequested());
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(boxes.count(), 0);  // no exit question on the way to the restart
}

// At 800 × 600 one warning shows, the right panel is hidden and the minimum size shrinks to the
// screen.
TEST_F(MainWindowTest, SmallScreenWarnsOnceAndHidesTheRightPanel) {
    {
        BoxRecorder boxes;
        TfrmMain window(QSize(800, 600), Context());
        window.show();
        ASSERT_EQ(boxes.count(), 1);
        EXPECT_EQ(boxes.last().caption, QStringLiteral("警告"));
        EXPECT_EQ(boxes.last().icon, QMessageBox::Warning);
        EXPECT_TRUE(boxes.last().text.startsWith(QStringLiteral("本软件须在1024*768或以上分辨率下运行，\n")));
        EXPECT_FALSE(window.rightPanel()->isVisible());
        EXPECT_EQ(window.minimumSize(), QSize(800, 600));
    }
    // At 1024 × 700 the warning still shows because 700 < 768, but the width is enough for the
    // right panel and the 1024 × 650 minimum; 1280 × 800 shows no warning.
    for (const QSize screen : {QSize(1024, 700), kWideScreen}) {
        BoxRecorder boxes;
        TfrmMain window(screen, Context());
        window.show();
        EXPECT_TRUE(window.rightPanel()->isVisible());
        EXPECT_EQ(window.minimumSize(), QSize(1024, 650));
        EXPECT_EQ(boxes.count(), screen.height() < 768 ? 1 : 0);
    }
}

TEST_F(MainWindowTest, UpdateBrowserMenuAsksBeforeAnotherDataFolderTakesTheCaptures) {
    // The user's Chromium; the default data folder is this test's (TOVANA_HOME) or another.
    tovana::test::TempDir home;
    // HOME points at a temporary folder holding a Chromium config folder, so the manifest is
    // written there and not into the user's real profile.
    QDir().mkpath(home.file(".config/chromium"));
    const QString manifest = home.file(".config/chromium/NativeMessagingHosts/com.tovana.capture.json");
    const QByteArray savedHome = qgetenv("HOME");
    const QByteArray savedTovanaHome = qgetenv("TOVANA_HOME");
    qputenv("HOME", home.path().toUtf8());
    struct Case {
        bool isDefault;
        QMessageBox::StandardButton answer;
        bool asked;
        bool registered;
    } cases[] = {
        {true, QMessageBox::No, false, true},
        {false, QMessageBox::No, true, false},
        {false, QMessageBox::Yes, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.isDefault << " " << c.answer);
        QFile::remove(manifest);
        // TOVANA_HOME decides whether this test's data folder counts as the default one.
        qputenv("TOVANA_HOME", (c.isDefault ? paths_.appPath : home.file("elsewhere")).toUtf8());
        BoxRecorder boxes;
        boxes.answer(c.answer);
        TfrmMain window(kWideScreen, Context());
        window.findChild<QAction*>(QStringLiteral("nUpdateMenu"))->trigger();
        // Only a first box starting with the non-default-folder question counts as asking; the
        // success message comes as the last box.
        const bool asked = boxes.count() > 0 && boxes.boxes().first().text.startsWith(
                                                    QStringLiteral("当前的数据文件夹不是默认数据文件夹。"));
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(QFile::exists(manifest), c.registered);
        EXPECT_EQ(
            boxes.count() > 0 && boxes.last().text.startsWith(QStringLiteral("更新浏览器右键菜单成功！")),
            c.registered);
    }
    // Restores HOME, and TOVANA_HOME too, unsetting it again if it was unset before.
    qputenv("HOME", savedHome);
    if (savedTovanaHome.isNull())
        qunsetenv("TOVANA_HOME");
    else
        qputenv("TOVANA_HOME", savedTovanaHome);
}

TEST_F(MainWindowTest, ToolsReportWhatCannotBeStarted) {
    tovana::test::TempDir bin;
    // PATH is an empty folder, so neither the calculator nor system information can be found and
    // both report an error box.
    PathGuard path(bin.path());
    QStringList started;
    MainWindowContext context = Context();
    // Launches are recorded instead of performed, so the found calculator's path can be compared.
    context.desktop.startProgram = [&](const QString& p) {
        started << p;
        return true;
    };
    BoxRecorder boxes;
    TfrmMain window(kWideScreen, context);
    window.startCalculator();
    EXPECT_EQ(boxes.last().text, QStringLiteral("调用[计算器]失败！"));
    TfrmAbout about(&window, context.desktop);
    about.btnSysInfo->click();
    EXPECT_EQ(boxes.last().text, QStringLiteral("调用[系统信息]失败！"));
    EXPECT_EQ(boxes.last().caption, QStringLiteral("错误"));

    // With a calculator on PATH it is started by its path.
    QFile calc(bin.file("galculator"));
    ASSERT_TRUE(calc.open(QIODevice::WriteOnly));
    calc.write("#!/bin/sh\n");
    calc.close();
    calc.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
    const int before = boxes.count();
    window.findChild<QAction*>(QStringLiteral("nCalc"))->trigger();
    EXPECT_EQ(started, QStringList{bin.file("galculator")});
    EXPECT_EQ(boxes.count(), before);
    EXPECT_EQ(window.findChild<QAction*>(QStringLiteral("nCalc"))->shortcut(), QKeySequence(Qt::Key_F4));
    EXPECT_EQ(window.findChild<QAction*>(QStringLiteral("nHelp"))->shortcut(), QKeySequence(Qt::Key_F1));
}

TEST_F(MainWindowTest, LinksComeFromSettingsAndOnlyWebAddressesOpen) {
    QList<QUrl> opened;
    MainWindowContext context = Context();
    context.desktop.openLink = [&](const QUrl& u) {
        opened << u;
        return true;
    };
    // With no stored link the built-in help address is used, and it is https.
    EXPECT_EQ(LinkAddress(Link::Help, MainIni()).scheme(), QStringLiteral("https"));
    // The stored help address is http and kept; the forum's file address is not a web address and
    // so is not used.
    WriteIni(MainIni(), QStringLiteral("Links"), {QStringLiteral("HelpUrl"), QStringLiteral("ForumUrl")},
             {QStringLiteral("http://help.example.org/a?b=1"), QStringLiteral("file:///bin/sh")});
    EXPECT_EQ(LinkAddress(Link::Help, MainIni()), QUrl(QStringLiteral("http://help.example.org/a?b=1")));
    // A stored address that is not a web address falls back to the built-in one.
    EXPECT_EQ(LinkAddress(Link::Forum, MainIni()).scheme(), QStringLiteral("https"));
    // OpenLink refuses a file address and returns false.
    EXPECT_FALSE(OpenLink(QUrl(QStringLiteral("file:///etc/passwd"))));
    TfrmMain window(kWideScreen, context);
    // Help opens the stored address and the forum opens the built-in https one, both through the
    // recorded openLink.
    window.openHelp();
    window.openForum();
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[0], QUrl(QStringLiteral("http://help.example.org/a?b=1")));
    EXPECT_EQ(opened[1].scheme(), QStringLiteral("https"));
}

// With an empty PATH and no BROWSER no browser can be found, so the message shows the help address
// for the user to copy.
TEST_F(MainWindowTest, HelpWithoutABrowserSaysSo) {
    tovana::test::TempDir bin;
    PathGuard path(bin.path());
    const QByteArray browser = qgetenv("BROWSER");
    qunsetenv("BROWSER");
    BoxRecorder boxes;
    TfrmMain window(kWideScreen, Context());
    window.findChild<QAction*>(QStringLiteral("nHelp"))->trigger();
    ASSERT_EQ(boxes.count(), 1);
    EXPECT_TRUE(boxes.last().text.startsWith(QStringLiteral("没有找到可以打开网页的浏览器")));
    EXPECT_TRUE(boxes.last().text.contains(LinkAddress(Link::Help, MainIni()).toDisplayString()));
    EXPECT_EQ(boxes.last().caption, QStringLiteral("错误"));
    qputenv("BROWSER", browser);
}

TEST_F(MainWindowTest, TitlesIconAndQtsOwnTextsAreTheProgramsOwn) {
    // Sets up the application's names, translations and icon on the running application object
    // before the checks below.
    ConfigureApplication(*qApp);
    // Qt appends a display name, once set, to every window title: the titles stay as set.
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName());
    // Qt's own buttons and dialogs speak Chinese.
    QMessageBox box;
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), QStringLiteral("取消"));
    EXPECT_TRUE(box.button(QMessageBox::Yes)->text().contains(QStringLiteral("是")));
    EXPECT_NE(QCoreApplication::translate("QFileDialog", "Save As"), QStringLiteral("Save As"));
    // The program's own icon, on the main window and the maximized bill window (whose icon
    // the menu bar shows).
    const QIcon icon = QApplication::windowIcon();
    ASSERT_FALSE(icon.pixmap(32).isNull());
    BoxRecorder boxes;
    TfrmMain window(kWideScreen, Context());
    window.show();
    // Equal cache keys mean both windows show the application's icon itself.
    EXPECT_EQ(window.windowIcon().cacheKey(), icon.cacheKey());
    ASSERT_EQ(window.mdiArea()->subWindowList().size(), 1);
    EXPECT_EQ(window.mdiArea()->subWindowList().first()->windowIcon().cacheKey(), icon.cacheKey());
    // The product name once (the maximized child's title follows it in brackets, as MDI does).
    EXPECT_TRUE(window.windowTitle().startsWith(MainWindowCaption()));
    // For example, a title of the caption followed by the bill window's part in brackets contains
    // AppTitle only once.
    EXPECT_EQ(window.windowTitle().count(AppTitle()), 1);
}

// Input every 40 ms for about 440 ms never leaves a 150 ms gap, so there is no trim. 400 ms idle
// then gives one trim, not two, and a click followed by 250 ms idle gives the second.
TEST(IdleTrimmer, TrimsOnceAfterTheIdlePeriodAndNotWhileInputComes) {
    int trims = 0;
    {
        IdleTrimmer trimmer(150, [&] { ++trims; });
        QWidget target;
        // Input every 40 ms for 450 ms: never 150 ms without input.
        for (int i = 0; i < 11; ++i) {
            QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
            QCoreApplication::sendEvent(&target, &key);
            QTest::qWait(40);
        }
        EXPECT_EQ(trims, 0);
        QTest::qWait(400);  // idle: one trim, not one per period
        EXPECT_EQ(trims, 1);
        QMouseEvent click(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&target, &click);
        QTest::qWait(250);
        EXPECT_EQ(trims, 2);
        EXPECT_EQ(trimmer.trimCount(), 2);
    }
}

TEST(ToolTips, StayVisibleForTheSetTime) {
    // Tips stay for 300 ms here. The test sets back 5000 ms at its end so later tests see that
    // duration.
    InstallToolTipDuration(300);
    QWidget window;
    auto* button = new QPushButton(QStringLiteral("备份"), &window);
    button->setToolTip(QStringLiteral("把光标行所在的记录设为默认的快递公司"));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The ToolTip help event is sent to the button directly, so no real mouse hover is needed.
    QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), button->mapToGlobal(QPoint(2, 2)));
    QCoreApplication::sendEvent(button, &help);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), button->toolTip());
    QTest::qWait(100);
    EXPECT_TRUE(QToolTip::isVisible());
    // Left to itself a tip of this length would stay for more than ten seconds.
    QElapsedTimer clock;
    clock.start();
    while (QToolTip::isVisible() && clock.elapsed() < 3000)
        QTest::qWait(20);
    EXPECT_FALSE(QToolTip::isVisible());
    // Applies only if the checks above did not stop the test first.
    InstallToolTipDuration(5000);
}

TEST(LoadingWindow, IsTheSplashPictureCentredWithoutFrame) {
    TfrmLoading loading;
    EXPECT_EQ(loading.size(), QSize(500, 320));
    EXPECT_TRUE(loading.windowFlags() & Qt::FramelessWindowHint);
    const QImage picture = SplashPicture().toImage();
    EXPECT_EQ(picture.size(), QSize(500, 320));
    // Not a plain fill: the picture has its drawing.
    EXPECT_NE(picture.pixel(10, 10), picture.pixel(110, 150));
    tovana::test::SaveScreenshot(&loading, QStringLiteral("loading"));
}

TEST_F(MainWindowTest, Screenshots) {
    BoxRecorder boxes;
    TfrmMain window(kWideScreen, Context());
    window.resize(1200, 760);
    window.show();
    QTest::qWait(50);
    const QImage image = tovana::test::SaveScreenshot(&window, QStringLiteral("main_window"));
    // The grab is in device pixels, so its size is the window size times the device pixel ratio.
    EXPECT_EQ(image.size(), window.size() * window.devicePixelRatio());
    TfrmAbout about(&window);
    about.show();
    tovana::test::SaveScreenshot(&about, QStringLiteral("about"));
}

}  // namespace

namespace tovana::app {
namespace {

// The start-up's question about the server names its host and port, and for a setting that
// is no address says so without repeating the stored text (it may hold a password).
TEST(ServerUnreachableTest, NamesTheServerAndNeverRepeatsABadSetting) {
    EXPECT_TRUE(ServerUnreachableMessage("postgresql://seller@192.168.1.5:6543/shop")
                    .startsWith(QStringLiteral("无法连接数据库服务器 192.168.1.5:6543。")));
    // Each bad setting hides "secret" in a different place: as the URL password, as a plain file
    // name, and as a query parameter. The message must leave it out and point to the data
    // connection setting instead.
    for (const char* bad : {"postgresql://u:secret@h/d", "secret.db", "postgresql://u@h/d?password=secret"}) {
        const QString text = ServerUnreachableMessage(bad);
        EXPECT_FALSE(text.contains("secret")) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("数据连接"))) << text.toStdString();
    }
}

}  // namespace
}  // namespace tovana::app
