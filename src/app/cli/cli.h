#pragma once
// tovana-cli: shared pieces of the command-line front end.
#include <QString>
#include <QStringList>

#include <functional>

namespace tovana::cli {

// The arguments of one command after the common options were taken out.
struct CliArgs {
    QString dataDir;   // --data-dir, empty when not given
    QString database;  // --database postgresql://user@host:port/db, empty when not given
    // The command works on the data folder's own file, whatever --database or the
    // folder's setting say (migrate).
    bool fileOnly = false;
    QStringList args;  // the rest, in order

    // Takes "--name VALUE" (or "--name=VALUE") out of args; empty when absent.
    QString takeOption(const QString& name);
    // Takes every occurrence of "--name VALUE".
    QStringList takeOptionAll(const QString& name);
    // Takes a flag "--name" out of args.
    bool takeFlag(const QString& name);
};

struct CliCommand {
    const char* name;
    const char* usage;
    std::function<int(CliArgs&)> run;
    // Whether the command paints (fonts, images): it then runs in a GUI application on the
    // offscreen platform; the others start faster in a core application.
    bool paints = true;
};

// The command table (commands.cpp).
const std::vector<CliCommand>& Commands();

// Writes UTF-8 text to standard output / standard error.
void Out(const QString& text);
void Err(const QString& text);

// Raised for wrong usage; main prints the message and the command's usage.
struct UsageError {
    QString message;
};

}  // namespace tovana::cli
