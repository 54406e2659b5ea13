/*
 * Sets up the desktop program's application object: errors thrown inside event handling are
 * reported and dropped, and the shared name, icon, Qt translations, font substitutions and
 * tool-tip time are applied in one call at start. The tool-tip time works through an
 * application-wide event filter that shows each widget's tip itself.
 */
#include "app/shell/application.h"

#include <QHelpEvent>
#include <QLibraryInfo>
#include <QLocale>
#include <QToolTip>
#include <QTranslator>
#include <QWidget>

#include "app/ui/message_box.h"
#include "app/ui/window_ops.h"
#include "common/app_paths.h"
#include "platform/autostart.h"

namespace tovana::app {

TovanaApplication::TovanaApplication(int& argc, char** argv) : QApplication(argc, argv) {}

// Without the catch, an exception from a handler would leave the event loop; here it is shown
// against the active window and the event counts as not handled.
bool TovanaApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ui::ReportException(std::current_exception(), activeWindow());
        return false;
    }
}

namespace {

class ToolTipDuration : public QObject {
  public:
    ToolTipDuration(int ms, QObject* parent) : QObject(parent), ms_(ms) {}
    // Only tool-tip events of widgets that have a tip are taken; returning true stops Qt from
    // showing the tip again with its own timeout.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::ToolTip || !watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->toolTip().isEmpty())
            return false;
        const auto* help = static_cast<QHelpEvent*>(event);
        QToolTip::showText(help->globalPos(), widget->toolTip(), widget, QRect(), ms_);
        return true;
    }

  private:
    int ms_;
};

}  // namespace

bool InstallQtTranslations() {
    // Once loaded, later calls return true without loading again; a failed load deletes the
    // translator and leaves this null, so a later call tries again.
    static QTranslator* translator = nullptr;
    if (translator)
        return true;
    auto* loaded = new QTranslator(qApp);
    if (!loaded->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                      QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(loaded)) {
        delete loaded;
        return false;
    }
    translator = loaded;
    return true;
}

QIcon AppIcon() {
    return QIcon(platform::AppIconResource());
}

void ConfigureApplication(QApplication& application) {
    application.setApplicationName(QStringLiteral("tovana"));
    application.setWindowIcon(AppIcon());
    InstallQtTranslations();
    ui::InstallFontSubstitutions();
    InstallToolTipDuration(5000);
}

// A second call removes and deletes the earlier filter first, so only the newest duration applies.
void InstallToolTipDuration(int ms) {
    static ToolTipDuration* filter = nullptr;
    if (filter) {
        qApp->removeEventFilter(filter);
        delete filter;
    }
    filter = new ToolTipDuration(ms, qApp);
    qApp->installEventFilter(filter);
}

QString AppTitle() {
    return QStringLiteral("青禾快递单发货单打印软件(畅行版)");
}

QString MainWindowCaption() {
    return AppTitle() + AppVersionMajorMinor() + u'.' + AppVersionReleaseBuild();
}

}  // namespace tovana::app
