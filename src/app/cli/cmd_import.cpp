// tovana-cli import: the marketplace report import into the data folder's database.
#include "app/cli/commands.h"
#include "common/errors.h"
#include "imports/report_import.h"

namespace tovana::cli {

// import ORDERS.csv [ITEMS.csv] [--no-merge]
// Imports the order report (and the item report) as the import dialog does; prints the
// orders imported and the bills and goods lines stored, and the rows left out because they
// repeat an order number, when there are any.
int RunImport(CliArgs& args) {
    imports::ImportRequest request;
    request.mergeSameBuyer = !args.takeFlag(QStringLiteral("--no-merge"));
    for (const QString& a : args.args) {
        if (a.startsWith(QStringLiteral("--")))
            throw UsageError{QStringLiteral("unknown option ") + a};
    }
    if (args.args.isEmpty() || args.args.size() > 2)
        throw UsageError{QStringLiteral("import needs ORDERS.csv and optionally ITEMS.csv")};
    request.orderReport = args.args[0];
    if (args.args.size() == 2)
        request.itemReport = args.args[1];

    // The data folder stays locked while the import writes.
    const DataStoreSession session(args);
    if (!session.startup().error.isEmpty())
        throw AppError(session.startup().error);
    imports::ImportSummary summary;
    try {
        summary = imports::ImportReports(request);
    } catch (const AppError& e) {
        throw AppError(QString(e.message()).replace(u'\r', u'\n'));
    }
    Out(QStringLiteral("orders\t%1\nbills\t%2\ngoods lines\t%3\n")
            .arg(summary.orders)
            .arg(summary.bills)
            .arg(summary.goodsLines));
    if (summary.mergedOrders > 0)
        Out(QStringLiteral("merged orders\t%1\n").arg(summary.mergedOrders));
    if (summary.repeatedOrders > 0)
        Out(QStringLiteral("repeated orders\t%1\n").arg(summary.repeatedOrders));
    return 0;
}

}  // namespace tovana::cli
