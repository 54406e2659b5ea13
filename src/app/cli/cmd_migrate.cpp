#include "app/cli/commands.h"
#include "common/errors.h"
#include "storage/connection.h"
#include "storage/data_access.h"
#include "storage/table_copy.h"

namespace tovana::cli {

// migrate (--to URL | --from URL)
// Copies every table between the data folder's file and a PostgreSQL server, in one
// transaction on the side written to, with the row counts of both sides compared: --to
// fills the server from the file (the first station), --from the file from the server.
// The side written to loses what its tables held. Prints each table with its rows.
int RunMigrate(CliArgs& args) {
    const QString to = args.takeOption(QStringLiteral("--to"));
    const QString from = args.takeOption(QStringLiteral("--from"));
    if (!args.args.isEmpty())
        throw UsageError{QStringLiteral("unexpected argument: ") + args.args.first()};
    if (to.isEmpty() == from.isEmpty())
        throw UsageError{QStringLiteral("migrate needs either --to URL or --from URL")};
    const QString url = to.isEmpty() ? from : to;
    storage::ParseServerUrl(url);
    // The data folder's own file, whatever the folder's setting says.
    CliArgs local = args;
    local.fileOnly = true;
    const DataStoreSession session(local);
    if (!session.startup().error.isEmpty())
        throw AppError(session.startup().error);
    QSqlDatabase server = storage::OpenOwnConnection(url, QStringLiteral("migrate"));
    QList<storage::CopiedTable> copied;
    try {
        copied = to.isEmpty() ? storage::CopyAllTables(server, storage::MainConnection())
                              : storage::CopyAllTables(storage::MainConnection(), server);
    } catch (...) {
        storage::CloseOwnConnection(server);
        throw;
    }
    storage::CloseOwnConnection(server);
    for (const storage::CopiedTable& t : copied)
        Out(QStringLiteral("%1\t%2\n").arg(t.table).arg(t.rows));
    return 0;
}

}  // namespace tovana::cli
