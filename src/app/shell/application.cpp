#include "app/shell/application.h"

#include "app/ui/message_box.h"
#include "common/app_paths.h"

namespace tovana::app {

TovanaApplication::TovanaApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TovanaApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ui::ReportException(std::current_exception(), activeWindow());
        return false;
    }
}

QString AppTitle() {
    return QStringLiteral("青禾快递单发货单打印软件(畅行版)");
}

QString MainWindowCaption() {
    return AppTitle() + AppVersionMajorMinor() + u'.' + AppVersionReleaseBuild();
}

}  // namespace tovana::app
