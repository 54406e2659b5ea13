// tovana-cli: runs one engine command without windows. Exit 0 on success, 1 with a
// message on standard error otherwise.
#include <QCoreApplication>
#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "app/cli/cli.h"
#include "common/errors.h"

using namespace tovana;
using namespace tovana::cli;

namespace {

void PrintUsage() {
    QString text = QStringLiteral("usage: tovana-cli COMMAND [--data-dir DIR] ...\n");
    for (const CliCommand& c : Commands())
        text += QStringLiteral("  ") + QString::fromUtf8(c.usage) + u'\n';
    Err(text);
}

}  // namespace

int main(int argc, char** argv) {
    // Rendering needs fonts and painting but no display.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    QStringList all = app.arguments();
    all.removeFirst();
    if (all.isEmpty() || all.first() == QLatin1String("--help")) {
        PrintUsage();
        return all.isEmpty() ? 1 : 0;
    }
    const QString name = all.takeFirst();
    for (const CliCommand& c : Commands()) {
        if (name != QLatin1String(c.name))
            continue;
        CliArgs args;
        args.args = all;
        args.dataDir = args.takeOption(QStringLiteral("--data-dir"));
        try {
            return c.run(args);
        } catch (const UsageError& e) {
            Err(e.message + QStringLiteral("\nusage: tovana-cli ") + QString::fromUtf8(c.usage) + u'\n');
        } catch (const AppError& e) {
            Err(e.message() + u'\n');
        } catch (const SilentAbort&) {
        } catch (const std::exception& e) {
            Err(QString::fromUtf8(e.what()) + u'\n');
        }
        return 1;
    }
    Err(QStringLiteral("unknown command: ") + name + u'\n');
    PrintUsage();
    return 1;
}
