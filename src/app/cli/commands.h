#pragma once
// One function per tovana-cli command, each in its own cmd_<name>.cpp.
#include "app/cli/cli.h"

namespace tovana::cli {

int RunOpen(CliArgs& args);

}  // namespace tovana::cli
