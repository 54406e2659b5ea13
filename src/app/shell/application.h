#pragma once
// The application object of the desktop program: every error that reaches the event loop
// goes to the error reporter ("青禾软件", warning icon) and the program goes on.
#include <QApplication>

namespace tovana::app {

class TovanaApplication : public QApplication {
    Q_OBJECT
  public:
    TovanaApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// Tool-tips of every window stay visible for `ms` milliseconds.
void InstallToolTipDuration(int ms);

// "青禾快递单发货单打印软件(畅行版)"
QString AppTitle();
// The title followed by the four-part version: what the main window shows.
QString MainWindowCaption();

}  // namespace tovana::app
