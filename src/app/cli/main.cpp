// tovana-cli: runs one engine command without windows. Exit 0 on success, 1 with a
// message on standard error otherwise.
#include <QCoreApplication>
#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string_view>

#include "app/cli/cli.h"
#include "common/errors.h"
#include "common/heap_tuning.h"
#include "platform/single_instance.h"

using namespace tovana;
using namespace tovana::cli;

namespace {

QString Usage() {
    QString text = QStringLiteral(
        "usage: tovana-cli [--data-dir DIR] [--database postgresql://USER@HOST:PORT/DB] COMMAND ...\n"
        "       tovana-cli help COMMAND\n");
    for (const CliCommand& c : Commands())
        text += QStringLiteral("  ") + QString::fromUtf8(c.usage) + u'\n';
    return text;
}

const CliCommand* FindCommand(const QString& name) {
    for (const CliCommand& c : Commands()) {
        if (name == QLatin1String(c.name))
            return &c;
    }
    return nullptr;
}

// The command's name on the command line (the common options may come before it), read
// before the application exists: it decides which kind of application runs.
const CliCommand* CommandOnLine(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--data-dir" || arg == "--database") {
            ++i;
            continue;
        }
        return FindCommand(QString::fromLocal8Bit(argv[i]));
    }
    return nullptr;
}

bool IsHelp(const QString& arg) {
    return arg == QLatin1String("--help") || arg == QLatin1String("-h");
}

}  // namespace

int main(int argc, char** argv) {
    // Rendering needs fonts and painting but no display.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The user's private runtime folder (Qt would otherwise warn and fall back to a folder
    // in the shared temporary folder).
    try {
        platform::PrivateRuntimeFolder();
    } catch (const AppError&) {
        // Only the single instance needs it; the commands run without.
    }
    KeepFreedBuffersForReuse();
    const CliCommand* onLine = CommandOnLine(argc, argv);
    std::unique_ptr<QCoreApplication> app;
    if (onLine && !onLine->paints)
        app = std::make_unique<QCoreApplication>(argc, argv);
    else
        app = std::make_unique<QGuiApplication>(argc, argv);
    CliArgs args;
    args.args = app->arguments();
    args.args.removeFirst();
    // The common options may come before the command's name as well as after it.
    args.dataDir = args.takeOption(QStringLiteral("--data-dir"));
    args.database = args.takeOption(QStringLiteral("--database"));
    if (args.args.isEmpty()) {
        Err(Usage());
        return 1;
    }
    if (IsHelp(args.args.first())) {
        Out(Usage());
        return 0;
    }
    const QString name = args.args.takeFirst();
    if (name == QLatin1String("help")) {
        const CliCommand* c = args.args.isEmpty() ? nullptr : FindCommand(args.args.first());
        Out(c ? QStringLiteral("usage: tovana-cli ") + QString::fromUtf8(c->usage) + u'\n' : Usage());
        return 0;
    }
    const CliCommand* c = FindCommand(name);
    if (!c) {
        Err(QStringLiteral("unknown command: ") + name + u'\n' + Usage());
        return 1;
    }
    if (args.args.size() == 1 && IsHelp(args.args.first())) {
        Out(QStringLiteral("usage: tovana-cli ") + QString::fromUtf8(c->usage) + u'\n');
        return 0;
    }
    try {
        return c->run(args);
    } catch (const UsageError& e) {
        Err(e.message + QStringLiteral("\nusage: tovana-cli ") + QString::fromUtf8(c->usage) + u'\n');
    } catch (const AppError& e) {
        Err(e.message() + u'\n');
    } catch (const SilentAbort&) {
    } catch (const std::exception& e) {
        Err(QString::fromUtf8(e.what()) + u'\n');
    }
    return 1;
}
