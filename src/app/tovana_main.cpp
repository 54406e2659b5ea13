// tovana: the desktop program. Start-up order: data folder (a missing database ends the
// start at once), write test, single instance (a later start hands its capture stamp over
// and ends), loading window, data store (compaction, connection, upgrade, retention,
// fix-up), main window, message loop, restart when asked.
#include <QElapsedTimer>

#include <QDir>
#include <QMessageBox>
#include <cstring>
#include <utility>

#include "addressbook/ui/express_company_window.h"
#include "addressbook/ui/sender_window.h"
#include "app/shell/application.h"
#include "app/shell/damaged_database.h"
#include "app/shell/idle_trimmer.h"
#include "app/shell/loading_window.h"
#include "app/shell/main_window.h"
#include "app/shell/server_unreachable.h"
#include "app/shell/sys_par_dialog.h"
#include "app/ui/message_box.h"
#include "app/ui/window_ops.h"
#include "bills/ui/bill_window.h"
#include "common/app_paths.h"
#include "common/errors.h"
#include "common/heap_tuning.h"
#include "designer/ui/designer_window.h"
#include "imports/ui/imp_from_taobao.h"
#include "platform/browser_bridge.h"
#include "platform/data_folder.h"
#include "platform/startup.h"
#include "platform/termination_signals.h"
#include "print/ui/print_preview.h"
#include "storage/connection.h"
#include "storage/data_store.h"

using namespace tovana;

namespace {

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

// Keeps the loading window painted while the start-up waits.
void WaitProcessingEvents(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// tovana --native-host [--data-dir DIR] ARGS...: started by a browser for the extension;
// reads its messages on standard input until the browser closes it.
int RunNativeHostProcess(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList rest = app.arguments().mid(1);
    rest.removeAll(QStringLiteral("--native-host"));
    QString dataDir;
    const qsizetype at = rest.indexOf(QStringLiteral("--data-dir"));
    if (at >= 0 && at + 1 < rest.size()) {
        dataDir = rest[at + 1];
        rest.remove(at, 2);
    }
    const AppPaths paths =
        AppPaths::ForDataFolder(platform::ResolveDataFolder(dataDir, QCoreApplication::applicationDirPath()));
    return platform::RunNativeHost(rest, paths, QCoreApplication::applicationFilePath());
}

}  // namespace

int main(int argc, char** argv) {
    // The user's private runtime folder, before Qt looks for one (its own fallback lies in
    // the shared temporary folder). When it is unsafe the single-instance step says so.
    try {
        platform::PrivateRuntimeFolder();
    } catch (const AppError&) {
    }
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--native-host") == 0)
            return RunNativeHostProcess(argc, argv);
    KeepFreedBuffersForReuse();
    app::TovanaApplication application(argc, argv);
    app::ConfigureApplication(application);

    const platform::ProgramArgs args = platform::ParseProgramArgs(application.arguments());
    std::unique_ptr<platform::SingleInstance> instance;
    const platform::StartDecision start =
        platform::PrepareStart(args, QCoreApplication::applicationDirPath(), instance);
    if (!start.run) {
        if (!start.message.isEmpty())
            ui::ShowBox(nullptr, ToBoxIcon(start.icon), start.caption, start.message);
        return start.exitCode;
    }

    // The end the session asks for (logout, shutdown) is a normal end: the loops stop, the
    // database is closed below as after 退出, and the next start finds it closed cleanly.
    bool terminated = false;
    const platform::TerminationSignals termination([&terminated](int) {
        terminated = true;
        QCoreApplication::exit(0);
    });

    // Stamps that arrive while the program is still loading wait for the main window.
    // Each is answered once its capture has run.
    QList<std::pair<QString, platform::SingleInstance::Answer>> earlyStamps;
    instance->setDeferredHandler(
        [&earlyStamps](const QString& stamp, platform::SingleInstance::Answer answer) {
            earlyStamps.append({stamp, std::move(answer)});
        });

    auto loading = std::make_unique<app::TfrmLoading>();
    loading->show();
    loading->repaint();
    QCoreApplication::processEvents();

    // The data folder's choice of database: its own file, or a server the stations share.
    AppPaths paths = start.paths;
    paths.serverUrl = storage::ReadServerSetting(paths.sysParIni);
    bool checkedAtStart = false;
    QString serverSetAside;
    for (;;) {
        try {
            const storage::DataStoreStartup r = storage::OpenDataStore(paths);
            checkedAtStart = r.checked;
            for (const QString& warning : r.warnings)
                ui::ShowBox(loading.get(), QMessageBox::Warning, ui::ErrorReporterCaption(), warning);
            if (!r.error.isEmpty())
                ui::ShowBox(loading.get(), QMessageBox::Warning, ui::ErrorReporterCaption(), r.error);
            // A server no station used yet starts with what a new data folder holds.
            if (!paths.serverUrl.isEmpty() && r.error.isEmpty()) {
                try {
                    platform::SeedEmptyServer(storage::MainConnection(), paths.tmpPath);
                } catch (const AppError& e) {
                    ui::ShowBox(loading.get(), QMessageBox::Warning, ui::ErrorReporterCaption(), e.message());
                }
            }
            break;
        } catch (const storage::DamagedDatabaseError& e) {
            // A damaged database is never used: restore a backup, or end here.
            loading->hide();
            if (!app::OfferRestoreOfDamagedDatabase(nullptr, start.paths, e))
                return 1;
            loading->show();
        } catch (const storage::ConnectionError& e) {
            if (paths.serverUrl.isEmpty()) {
                loading.reset();
                ui::ShowError(nullptr, e.message());
                return 0;
            }
            // The server does not answer: try again, or work on this station's own file.
            loading->hide();
            const app::ServerChoice choice = app::AskServerUnreachable(nullptr, paths.serverUrl, e.message());
            if (choice == app::ServerChoice::Quit)
                return 0;
            if (choice == app::ServerChoice::LocalFile) {
                serverSetAside = paths.serverUrl;
                paths.serverUrl.clear();
            }
            loading->show();
        } catch (const AppError& e) {
            // The connection could not be opened: nothing else can run.
            loading.reset();
            ui::ShowError(nullptr, e.message());
            return 0;
        }
    }
    WaitProcessingEvents(800);
    loading.reset();
    if (terminated) {
        storage::CloseMainConnection();
        return 0;
    }

    // The bill window with the settings dialog behind its "系统设置" button, the import
    // dialog behind its import button, and the preview and the designer behind its print
    // buttons. A stamp on this start's own command line is captured when the bill window is
    // first shown. The windows of the left buttons.
    app::MainWindowContext context;
    context.paths = paths;
    context.serverSetAside = serverSetAside;
    context.desktop.linksFile = paths.formIniFile(QStringLiteral("TfrmMain"));
    context.billWindow = [stamp = args.stamp, paths]() -> ui::TfrmMDIChildBase* {
        bills::ui::BillWindowServices services;
        services.paths = paths;
        services.openSettings = [paths](QWidget* parent) {
            app::TfrmSysPar dialog(paths, parent);
            dialog.exec();
        };
        services.importReports = [paths](QWidget* parent) {
            return imports::ui::ShowImportDialog(parent, paths);
        };
        services.printWindows = {
            &print::ui::ShowJobPreview,
            [images = paths.imagesPath, ini = paths.sysParIni](const print::DesignRequest& r) {
                designer::ui::OpenDesignerFor(r, images, ini);
            }};
        auto* bills = new bills::ui::TfrmBillList(nullptr, {}, std::move(services));
        bills->setStartStamp(stamp);
        return bills;
    };
    context.openSenders = [](QWidget* parent) { addressbook::ui::OpenSenderAddresses(parent); };
    context.openExpressCompanies = [](QWidget* parent) { addressbook::ui::OpenExpressCompanies(parent); };
    // The data folder's host launcher and extension copy are written at every start, and
    // the user's host manifests by the default data folder only (another folder takes them
    // through "更新IE右键菜单"). Before the main window: its screen-size warning waits for
    // an answer, and captures must reach this program meanwhile.
    QString bridgeError;
    try {
        const QString program = QCoreApplication::applicationFilePath();
        platform::RegisterBrowserBridge(paths, program, QDir::homePath(),
                                        platform::IsDefaultDataFolder(paths, program)
                                            ? platform::ManifestUpdate::Refresh
                                            : platform::ManifestUpdate::None);
    } catch (const AppError& e) {
        bridgeError = e.message();
    }
    app::TfrmMain window({}, std::move(context));
    app::IdleTrimmer trimmer;
    // Stamps handed over by a later start; the capture of the order runs here.
    // The later start gets its answer when the capture (save and prints included) is over.
    // A capture that waits for the bill on screen answers once it has run.
    const auto handleStamp = [&window](const QString& stamp, platform::SingleInstance::Answer answer) {
        ui::Guarded([&] { window.handleStamp(stamp); }, &window);
        if (auto* bills = qobject_cast<bills::ui::TfrmBillList*>(window.billWindow()))
            bills->runCapture(stamp, std::move(answer));
        else if (answer)
            answer();
    };
    window.showMaximized();
    if (!bridgeError.isEmpty())
        ui::ShowError(&window, bridgeError);
    // The check of every start runs beside the program; damage found then, or by any
    // statement later, stops the writes and brings the restore offer.
    app::DamageWatch damageWatch(
        &window, start.paths, !checkedAtStart, [&window] { window.requestRestart(); },
        [] { QCoreApplication::exit(1); });
    instance->setDeferredHandler(handleStamp);
    // A later start without a stamp brings the program to the front.
    instance->setActivateHandler([&window] {
        window.setWindowState((window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        window.show();
        window.raise();
        window.activateWindow();
    });
    for (auto& [stamp, answer] : std::exchange(earlyStamps, {}))
        handleStamp(stamp, std::move(answer));
    const int rc = terminated ? 0 : application.exec();

    const bool restart = window.restartRequested();
    storage::CloseMainConnection();
    if (restart)
        platform::RestartProgram(instance.get(), start.paths.appPath);
    return rc;
}
