#pragma once
// The application object of the desktop program: every error that reaches the event loop
// goes to the error reporter ("青禾软件", warning icon) and the program goes on.
#include <QApplication>
#include <QIcon>

namespace tovana::app {

class TovanaApplication : public QApplication {
    Q_OBJECT
  public:
    TovanaApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// What every window of the program shares, set once at start: the program's name and its
// own icon (main window, MDI children, dialogs), Qt's own texts in Chinese (buttons of the
// message boxes, file dialogs), the font substitutions and the tool-tip time. Window titles
// stay exactly as each window sets them: no display name is appended.
void ConfigureApplication(QApplication& application);
// Loads Qt's Chinese translations (qtbase_zh_CN from Qt's translations folder) into the
// application; false when they are not installed.
bool InstallQtTranslations();
// The program's icon, drawn by us as SVG.
QIcon AppIcon();

// Tool-tips of every window stay visible for `ms` milliseconds.
void InstallToolTipDuration(int ms);

// "青禾快递单发货单打印软件(畅行版)"
QString AppTitle();
// The title followed by the four-part version: what the main window shows.
QString MainWindowCaption();

}  // namespace tovana::app
