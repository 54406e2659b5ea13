#include "app/cli/commands.h"

namespace tovana::cli {

int RunOpen(CliArgs& args) {
    (void)args;
    Err(QStringLiteral("open: not built yet\n"));
    return 1;
}

}  // namespace tovana::cli
