// tovana: the desktop program. Start-up order: data folder (a missing database ends the
// start at once), write test, single instance (a later start hands its capture stamp over
// and ends), data store (compaction, connection, upgrade, retention, fix-up), main window,
// message loop, restart when asked.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QStatusBar>

#include "common/app_paths.h"
#include "common/errors.h"
#include "platform/startup.h"
#include "storage/connection.h"
#include "storage/data_store.h"

using namespace tovana;

namespace {

const QString kAppTitle = QStringLiteral("青禾快递单发货单打印软件(畅行版)");

QMessageBox::Icon ToBoxIcon(platform::MessageIcon icon) {
    switch (icon) {
        case platform::MessageIcon::Warning:
            return QMessageBox::Warning;
        case platform::MessageIcon::Error:
            return QMessageBox::Critical;
        case platform::MessageIcon::Information:
            break;
    }
    return QMessageBox::Information;
}

void ShowMessage(const QString& text, const QString& caption, QMessageBox::Icon icon) {
    QMessageBox box(icon, caption, text, QMessageBox::Ok);
    box.exec();
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("tovana"));
    app.setApplicationDisplayName(kAppTitle);

    const platform::ProgramArgs args = platform::ParseProgramArgs(app.arguments());
    std::unique_ptr<platform::SingleInstance> instance;
    const platform::StartDecision start =
        platform::PrepareStart(args, QCoreApplication::applicationDirPath(), instance);
    if (!start.run) {
        if (!start.message.isEmpty()) ShowMessage(start.message, start.caption, ToBoxIcon(start.icon));
        return start.exitCode;
    }

    try {
        const storage::DataStoreStartup r = storage::OpenDataStore(start.paths);
        if (!r.error.isEmpty()) ShowMessage(r.error, QStringLiteral("青禾软件"), QMessageBox::Warning);
    } catch (const AppError& e) {
        ShowMessage(e.message(), QStringLiteral("错误"), QMessageBox::Critical);
        return 0;
    }

    QMainWindow window;
    window.setWindowTitle(kAppTitle + AppVersionMajorMinor() + QLatin1Char('.') + AppVersionReleaseBuild());
    auto* label = new QLabel(QStringLiteral("数据文件夹：") + start.paths.appPath, &window);
    label->setAlignment(Qt::AlignCenter);
    window.setCentralWidget(label);
    // Stamps handed over by a later start; the capture of the order runs here once it exists.
    instance->setHandler([&window](const QString& stamp) {
        window.statusBar()->showMessage(QStringLiteral("收到灵犀快印请求：") + stamp);
    });
    window.resize(1024, 700);
    if (args.maximized)
        window.showMaximized();
    else
        window.show();
    const int rc = app.exec();
    storage::CloseMainConnection();
    return rc;
}
