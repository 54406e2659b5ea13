#include "app/cli/commands.h"

namespace tovana::cli {

const std::vector<CliCommand>& Commands() {
    static const std::vector<CliCommand> commands = {
        {"open", "open [--data-dir DIR]", RunOpen},
    };
    return commands;
}

}  // namespace tovana::cli
