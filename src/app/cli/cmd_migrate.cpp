#include <QDateTime>
#include <QDir>

#include "app/cli/commands.h"
#include "backup/data_backup.h"
#include "common/errors.h"
#include "storage/connection.h"
#include "storage/data_access.h"
#include "storage/table_copy.h"

namespace tovana::cli {
namespace {

// The bills a database holds; 0 for a database without the bill table yet (an empty server).
qint64 BillsHeld(QSqlDatabase db) {
    const QStringList tables = db.tables();
    if (!tables.contains(QStringLiteral("qh_expressList"), Qt::CaseInsensitive))
        return 0;
    QSqlQuery q = storage::Select(db, QStringLiteral("SELECT count(*) FROM qh_expressList"));
    return q.next() ? q.value(0).toLongLong() : 0;
}

}  // namespace

// migrate (--to URL | --from URL) [--replace]
// Copies every table between the data folder's file and a PostgreSQL server, in one
// transaction on the side written to, with the row counts of both sides compared: --to
// fills the server from the file (the first station), --from the file from the server.
// The side written to loses what its tables held: a side that holds bills is refused
// unless --replace is given, and then kept first in an archive in the data folder (its
// path is printed). Prints each table with its rows.
int RunMigrate(CliArgs& args) {
    const QString to = args.takeOption(QStringLiteral("--to"));
    const QString from = args.takeOption(QStringLiteral("--from"));
    const bool replace = args.takeFlag(QStringLiteral("--replace"));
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
    QString kept;
    try {
        const bool toServer = !to.isEmpty();
        const qint64 held = BillsHeld(toServer ? server : storage::MainConnection());
        if (held > 0) {
            const QString target =
                toServer ? QStringLiteral("数据库服务器 ") + storage::ParseServerUrl(url).url()
                         : QStringLiteral("数据文件 ") + QDir::toNativeSeparators(session.paths().dbFileName);
            if (!replace)
                throw AppError(
                    QStringLiteral("%1 中已有 %2 张单据，复制会把它们全部替换，没有复制任何数据。\n"
                                   "确实要替换时请加上 --replace：替换前会先把那里的数据备份为 .tvb 文件。")
                        .arg(target)
                        .arg(held));
            AppPaths keep = session.paths();
            keep.serverUrl = toServer ? url : QString();
            const QDateTime now = QDateTime::currentDateTime();
            kept = KeepDatabaseArchive(
                keep, QStringLiteral("迁移前备份_"),
                {QStringLiteral("备份时间：") + now.toString(QStringLiteral("yyyy年MM月dd日hh时mm分")),
                 QStringLiteral("说    明：tovana-cli migrate 替换%1之前的数据").arg(target)},
                now);
            Out(QStringLiteral("%1 原有的 %2 张单据已备份到：%3\n")
                    .arg(target)
                    .arg(held)
                    .arg(QDir::toNativeSeparators(kept)));
        }
        copied = toServer ? storage::CopyAllTables(storage::MainConnection(), server)
                          : storage::CopyAllTables(server, storage::MainConnection());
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
