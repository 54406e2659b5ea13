#pragma once
// The main window: the MDI frame with its menus, the left button bar, the status bar and
// the right panel. Its only MDI child is the bill window, made when the window is first
// shown; everything else opens as a modal dialog.
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QPushButton>
#include <QSize>
#include <QTextBrowser>

#include <functional>

#include "app/shell/desktop_tools.h"
#include "app/ui/window_ops.h"
#include "common/app_paths.h"

namespace tovana::app {

// The question asked before closing when EXITAPPCONFIR is "1".
QString ExitQuestion();  // "您确定要退出软件吗？"
QString ResolutionWarning();

// What the main window opens, given by whoever builds it (the program's main(), a test);
// a missing piece says it is not installed.
struct MainWindowContext {
    // The data folder: the window's settings file, the settings and backup dialogs, the
    // browser bridge. Empty in tests that need none of them.
    AppPaths paths;
    // The bill window, made when the main window is first shown; without it an empty
    // maximized child titled "单据管理打印" holds its place.
    std::function<ui::TfrmMDIChildBase*()> billWindow;
    // The windows of the left buttons "发货地址" and "快递公司".
    std::function<void(QWidget* parent)> openSenders;
    std::function<void(QWidget* parent)> openExpressCompanies;
    // How the menus start the calculator and open the maker's pages.
    DesktopTools desktop;
    // The server the data folder names, when this start could not reach it and the seller
    // chose the station's own file this time ("打开本机数据文件"); empty otherwise.
    QString serverSetAside;
};

// What the title and the status bar add while the station works on its own file instead of
// the server `serverUrl` (shown by its host and port only).
QString OwnFileCaption();
QString OwnFileStatus(const QString& serverUrl);
// The status bar while the server of the main connection is away.
QString ServerLostStatus();

class TfrmMain : public QMainWindow {
    Q_OBJECT
  public:
    // `screenSize` is the screen the layout rules look at (the primary screen when empty).
    explicit TfrmMain(QSize screenSize = {}, MainWindowContext context = {}, QWidget* parent = nullptr);
    ~TfrmMain() override;

    // A later start handed a capture stamp over; runs on this thread.
    void handleStamp(const QString& stamp);

    // Sets the restart flag and ends the application without closing this window: the
    // start-up starts the program again.
    void requestRestart();
    bool restartRequested() const { return restart_; }

    // The bill window; until it exists an empty maximized child titled "单据管理打印".
    ui::TfrmMDIChildBase* billWindow() const { return billWindow_; }

    QMdiArea* mdiArea() const { return mdi_; }
    QWidget* rightPanel() const { return rightPanel_; }
    QLabel* creditPanel() const { return credit_; }
    // The status bar's note of where the data is (own file this time, server away); hidden
    // while there is nothing to say.
    QLabel* dataStatePanel() const { return dataState_; }
    // Shows the state of the data's connection now (a timer does it every second).
    void updateDataState();

    // The commands of the menus and buttons.
    void openSettings();
    void openBackup();
    void openRestore();
    void updateBrowserMenu();
    void startCalculator();
    void openHelp();
    void openForum();
    void openAbout();
    void openSenders();
    void openExpressCompanies();

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void BuildMenus();
    QWidget* BuildLeftPanel();
    QWidget* BuildRightPanel();
    void CheckScreen();

    QSize screen_;
    MainWindowContext context_;
    QMdiArea* mdi_ = nullptr;
    QWidget* rightPanel_ = nullptr;
    QTextBrowser* browser_ = nullptr;
    QLabel* credit_ = nullptr;
    QLabel* dataState_ = nullptr;
    ui::TfrmMDIChildBase* billWindow_ = nullptr;
    bool restart_ = false;
    bool firstShown_ = false;
};

// The about dialog.
class TfrmAbout : public ui::TfrmBase {
    Q_OBJECT
  public:
    explicit TfrmAbout(QWidget* parent = nullptr, DesktopTools desktop = {});
    QPushButton* btnSysInfo;
    QPushButton* btnOK;
    void showSystemInformation();

  private:
    DesktopTools desktop_;
};

}  // namespace tovana::app
