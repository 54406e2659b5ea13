#pragma once
// The start-up steps that come before any window: command line, data folder, write test
// and single instance; and the restart of the program.
#include <QString>
#include <QStringList>

#include "common/app_paths.h"
#include "platform/single_instance.h"

namespace tovana::platform {

// tovana [--data-dir DIR] [--maximized] [STAMP]
struct ProgramArgs {
    QString dataDir;
    bool maximized = false;
    QString stamp;  // the first plain argument, as given
};
ProgramArgs ParseProgramArgs(const QStringList& arguments);

enum class MessageIcon { Information, Warning, Error };

struct StartDecision {
    bool run = false;  // false: show the message (if any) and end with exitCode
    int exitCode = 0;
    QString message;
    QString caption;
    MessageIcon icon = MessageIcon::Information;
    AppPaths paths;
};

// Runs the steps in their order: data folder (a missing database ends the start with its
// message before anything else), sub-folders, write test, single instance. A later start
// hands its stamp to the running program, waits for the answer and ends. On `run` the
// paths are set for the process and `instance` is the running instance.
StartDecision PrepareStart(const ProgramArgs& args, const QString& programFolder,
                           std::unique_ptr<SingleInstance>& instance);

// The message of a later start that found the data folder held by a program it cannot reach.
QString NoAnswerMessage();

// The message of a later start whose hand-off the running program did not answer in time.
QString StuckInstanceMessage();

// Releases the single instance and starts the program again, maximized, on the same
// data folder. False when the new process could not be started.
bool RestartProgram(SingleInstance* instance, const QString& dataFolder);

}  // namespace tovana::platform
