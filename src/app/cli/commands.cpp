#include "app/cli/commands.h"

namespace tovana::cli {

const std::vector<CliCommand>& Commands() {
    static const std::vector<CliCommand> commands = {
        {"open", "open [--data-dir DIR]", RunOpen},
        {"eval", "eval [--pic FORMAT] [--item NAME=VALUE]... FORMULA", RunEval},
        {"backup", "backup --out ARCHIVE FILE...", RunBackup},
        {"restore", "restore ARCHIVE DIR", RunRestore},
    };
    return commands;
}

}  // namespace tovana::cli
