#pragma once
// One function per tovana-cli command, each in its own cmd_<name>.cpp.
#include "app/cli/cli.h"
#include "common/app_paths.h"

namespace tovana::cli {

// Resolves the data folder of --data-dir as the program does (a new folder gets the
// seed database), sets the process paths and returns them.
AppPaths OpenDataFolder(const CliArgs& args);

int RunOpen(CliArgs& args);
int RunEval(CliArgs& args);
int RunBackup(CliArgs& args);
int RunRestore(CliArgs& args);
int RunRender(CliArgs& args);
int RunExportTemplate(CliArgs& args);
int RunImportTemplate(CliArgs& args);

}  // namespace tovana::cli
