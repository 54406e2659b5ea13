/*
 * A fixed table of the tool's commands, each with its name, its usage line and the function that
 * runs it. main.cpp finds a command by the first entry whose name matches and lists the usage
 * lines in this order. Entries given false as a fourth value start under a plain QCoreApplication,
 * without the painting one.
 */
#include "app/cli/commands.h"

namespace tovana::cli {

const std::vector<CliCommand>& Commands() {
    // Built once, on the first call, and returned by reference, so pointers to its entries stay
    // valid while the program runs.
    static const std::vector<CliCommand> commands = {
        {"open", "open [--data-dir DIR]", RunOpen},
        {"eval", "eval [--pic FORMAT] [--item NAME=VALUE]... FORMULA", RunEval},
        {"backup", "backup --out ARCHIVE FILE...", RunBackup},
        {"restore", "restore ARCHIVE DIR", RunRestore},
        {"render",
         "render --template CODE (--bill ID | --bills ID,ID,...) [--copies N] --out FILE.pdf|FILE.png [--dpi "
         "N] [--printer NAME]",
         RunRender},
        {"export-template", "export-template ID FILE.lmf", RunExportTemplate},
        {"import-template", "import-template FILE.lmf", RunImportTemplate},
        {"capture", "capture FILE [--yes]", RunCapture, false},
        {"import", "import ORDERS.csv [ITEMS.csv] [--no-merge]", RunImport},
        {"check-barcodes", "check-barcodes --template CODE [--bill ID] [--dpi N]", RunCheckBarcodes},
        {"calibrate",
         "calibrate --template CODE --printer NAME (--offset X,Y --scale PERCENT[,PERCENT] | --measured X,Y "
         "--rulers LX,LY | --clear)",
         RunCalibrate, false},
        {"migrate", "migrate (--to URL | --from URL) [--replace]", RunMigrate, false},
        {"save-bill", "save-bill FILE.json [--repeat N] [--yes]", RunSaveBill, false},
    };
    return commands;
}

}  // namespace tovana::cli
