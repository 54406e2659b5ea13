#include <QCoreApplication>
#include <QSqlQuery>

#include "app/cli/commands.h"
#include "common/errors.h"
#include "common/text_utils.h"
#include "platform/data_folder.h"
#include "storage/connection.h"
#include "storage/data_access.h"
#include "storage/data_store.h"
#include "storage/schema_upgrade.h"

namespace tovana::cli {

// Opens the data folder as the program's start does and prints each table with its rows.
int RunOpen(CliArgs& args) {
    if (!args.args.isEmpty())
        throw UsageError{QStringLiteral("unexpected argument: ") + args.args.first()};
    const DataStoreSession session(args);
    for (const QString& table : storage::UserTables(storage::MainConnection())) {
        QSqlQuery q = storage::OpenSql(QStringLiteral("SELECT count(*) FROM \"%1\"").arg(table));
        Out(QStringLiteral("%1\t%2\n").arg(table).arg(q.next() ? q.value(0).toLongLong() : 0));
    }
    if (!session.startup().error.isEmpty()) {
        Err(session.startup().error + u'\n');
        return 1;
    }
    return 0;
}

DataStoreSession::DataStoreSession(const CliArgs& args)
    : paths_(OpenDataFolder(args)), startup_(OpenCheckedDataStore(paths_)) {}

storage::DataStoreStartup OpenCheckedDataStore(const AppPaths& paths) {
    // As the program's start: the file is checked before the start-up writes anything (the
    // upgrade, the retention) when the last session did not end cleanly, and on the
    // compaction day. Damage a statement meets later stops every write as well.
    const storage::DataStoreStartup startup = storage::OpenDataStore(
        paths, storage::kDataFolderLockWaitMs, storage::StartupCheck::AfterCrashOrWhenDue);
    for (const QString& warning : startup.warnings)
        Err(warning + u'\n');
    // A server no station used yet starts with what a new data folder holds.
    if (!paths.serverUrl.isEmpty() && startup.error.isEmpty())
        platform::SeedEmptyServer(storage::MainConnection(), paths.tmpPath);
    return startup;
}

DataStoreSession::~DataStoreSession() {
    storage::CloseDataStore();
}

AppPaths OpenDataFolder(const CliArgs& args) {
    const QString folder = platform::ResolveDataFolder(args.dataDir, QCoreApplication::applicationDirPath());
    AppPaths paths = AppPaths::ForDataFolder(folder);
    // The server of --database, else the data folder's choice.
    if (!args.fileOnly)
        paths.serverUrl =
            args.database.isEmpty() ? storage::ReadServerSetting(paths.sysParIni) : args.database;
    if (!paths.serverUrl.isEmpty())
        storage::ParseServerUrl(paths.serverUrl);
    if (platform::PrepareDataFolder(paths) == platform::FolderStatus::MissingDatabase &&
        paths.serverUrl.isEmpty())
        throw AppError(platform::MissingDatabaseMessage());
    return paths;
}

int ParseDpi(const QString& text) {
    qint64 dpi = 300;
    if (!text.isEmpty() && (!ParseIntText(text, &dpi) || dpi < 96 || dpi > 2400))
        throw UsageError{QStringLiteral("--dpi must be a number from 96 to 2400")};
    return static_cast<int>(dpi);
}

void RequireTemplateRows(const QString& code) {
    if (!storage::ValueExists(storage::MainConnection(), QStringLiteral("ppvchfmt"), QStringLiteral("FCode"),
                              code))
        throw AppError(QStringLiteral("打印模板不存在：") + code);
}

void RequireBills(const QList<qint64>& ids) {
    QStringList unknown;
    for (const qint64 id : ids)
        if (!storage::Select(storage::MainConnection(),
                             QStringLiteral("SELECT 1 FROM qh_expressList WHERE ID = ?"), {id})
                 .next())
            unknown << QString::number(id);
    if (!unknown.isEmpty())
        throw AppError(QStringLiteral("单据不存在：") + unknown.join(u','));
}

}  // namespace tovana::cli
