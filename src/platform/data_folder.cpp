/*
 * Sets up and checks the data folder. ResolveDataFolder picks its location, PrepareDataFolder
 * creates it owner-only with a seeded database or reports a lost one, and RunWriteTest checks that
 * Tmp is writable. CreateSeedDatabase builds the database file under a temporary name from the
 * schema upgrade plus the compiled-in TSV seed files. SeedEmptyServer reuses that build to fill an
 * empty PostgreSQL server by copying its tables.
 */
#include "platform/data_folder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <cerrno>

#include "common/datetime_format.h"
#include "common/errors.h"
#include "common/ini_file.h"
#include "storage/connection.h"
#include "storage/data_access.h"
#include "storage/schema_upgrade.h"
#include "storage/table_copy.h"

namespace tovana::platform {

QString MissingDatabaseMessage() {
    return QStringLiteral("数据库文件不存在，程序无法运行！");
}

QString WriteTestFailedMessage(const AppPaths& paths) {
    return QStringLiteral(
               "数据文件夹“%1”无法写入，程序无法运行。\n"
               "请检查该文件夹及其子文件夹 Tmp 的写入权限，"
               "或用 --data-dir 指定一个可以写入的数据文件夹。")
        .arg(QDir::toNativeSeparators(paths.appPath));
}

QString ResolveDataFolder(const QString& explicitDir, const QString& programFolder) {
    // The order is: explicit folder, then TOVANA_HOME, then the program's folder when it already
    // holds the database, then $XDG_DATA_HOME/tovana. With nothing set and no database beside the
    // program, the result is ~/.local/share/tovana.
    if (!explicitDir.isEmpty())
        return QDir(explicitDir).absolutePath();
    const QString home = qEnvironmentVariable("TOVANA_HOME");
    if (!home.isEmpty())
        return QDir(home).absolutePath();
    if (!programFolder.isEmpty() && QFileInfo::exists(AppPaths::ForDataFolder(programFolder).dbFileName))
        return QDir(programFolder).absolutePath();
    QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
    if (xdg.isEmpty())
        xdg = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir(xdg).absoluteFilePath(QStringLiteral("tovana"));
}

namespace {

void SeedTable(QSqlDatabase db, const QString& file) {
    QFile seed(file);
    if (!seed.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("无法读取初始数据：") + file);
    // The table name is the file name before its last extension, so :/seed/shipType.tsv fills
    // shipType.
    const QString table = QFileInfo(file).completeBaseName();
    QStringList columns;
    QString sql;
    for (const QString& line : QString::fromUtf8(seed.readAll()).split(u'\n')) {
        // Blank lines and lines starting with # are skipped; the first remaining line is the
        // header.
        if (line.trimmed().isEmpty() || line.startsWith(u'#'))
            continue;
        QStringList fields = line.split(u'\t');
        for (QString& f : fields)
            f = f.trimmed();
        if (columns.isEmpty()) {
            columns = fields;
            // A header of id<TAB>name gives INSERT INTO shipType(id,name) VALUES(?,?), which is
            // reused for every row.
            sql = QStringLiteral("INSERT INTO %1(%2) VALUES(%3)")
                      .arg(table, columns.join(u','),
                           QStringList(columns.size(), QStringLiteral("?")).join(u','));
            continue;
        }
        QVariantList values;
        // Short rows are padded with empty strings, extra fields are dropped, and every value is
        // bound as text.
        for (qsizetype i = 0; i < columns.size(); ++i)
            values << (i < fields.size() ? fields[i] : QString());
        storage::Exec(db, sql, values);
    }
}

}  // namespace

void CreateSeedDatabase(const QString& dbFile) {
    // Builds into <db>.new, clearing any file of that name left by an earlier failed attempt
    // first.
    const QString partial = dbFile + QStringLiteral(".new");
    QFile::remove(partial);
    {
        // Creating the empty file up front turns an unwritable folder into a clear AppError before
        // any database work.
        QFile f(partial);
        if (!f.open(QIODevice::WriteOnly))
            throw AppError(QStringLiteral("无法创建数据库文件：") + dbFile);
    }
    try {
        QSqlDatabase db = storage::OpenOwnConnection(partial, QStringLiteral("seed"));
        try {
            // The schema comes from UpgradeSchema first; the rows then go in within one
            // transaction, in file-name order.
            storage::UpgradeSchema(db);
            // Every seed file ":/seed/<table>.tsv" holds a header line with column names,
            // then one row per line (tab separated; "#" lines are comments).
            storage::Transaction tx(db);
            const QStringList files =
                QDir(QStringLiteral(":/seed")).entryList({QStringLiteral("*.tsv")}, QDir::Files, QDir::Name);
            // A build without seed files is an error rather than an empty database.
            if (files.isEmpty())
                throw AppError(QStringLiteral("缺少新数据库的初始数据。"));
            for (const QString& name : files)
                SeedTable(db, QStringLiteral(":/seed/") + name);
            tx.commit();
        } catch (...) {
            storage::CloseOwnConnection(db);
            throw;
        }
        storage::CloseOwnConnection(db);
    } catch (...) {
        QFile::remove(partial);
        throw;
    }
    // Appears under its real name only when complete.
    if (!QFile::rename(partial, dbFile)) {
        // QFile::rename does not overwrite, so an existing file at dbFile makes this fail and the
        // partial copy is removed.
        QFile::remove(partial);
        throw AppError(QStringLiteral("无法创建数据库文件：") + dbFile);
    }
}

bool SeedEmptyServer(QSqlDatabase db, const QString& scratchFolder) {
    // Only PostgreSQL connections are seeded here; any other database returns false.
    if (!storage::IsPostgres(db))
        return false;
    storage::Transaction tx(db);
    // The transaction-level advisory lock on kUpgradeLockKey makes concurrent clients wait, so
    // only one seeds an empty server; commit releases it.
    storage::Exec(db, QStringLiteral("SELECT pg_advisory_xact_lock(?)"), {storage::kUpgradeLockKey});
    // rows starts at 1, so a count query that returns no row counts as non-empty and seeds
    // nothing.
    qint64 rows = 1;
    {
        QSqlQuery q = storage::Select(
            db, QStringLiteral("SELECT (SELECT count(*) FROM shipType) + (SELECT count(*) FROM qh_EPFList) + "
                               "(SELECT count(*) FROM ppvchfmt) + (SELECT count(*) FROM qh_expressList)"));
        if (q.next())
            rows = q.value(0).toLongLong();
    }
    // Any row in the four checked tables means the server is already in use.
    if (rows > 0) {
        tx.commit();
        return false;
    }
    QDir().mkpath(scratchFolder);
    // The scratch folder and its seed.db are removed when scratch goes out of scope.
    QTemporaryDir scratch(QDir(scratchFolder).filePath(QStringLiteral("seed-XXXXXX")));
    if (!scratch.isValid())
        throw AppError(QStringLiteral("无法创建数据库服务器的初始数据：") + scratch.errorString());
    const QString file = scratch.filePath(QStringLiteral("seed.db"));
    CreateSeedDatabase(file);
    QSqlDatabase seed = storage::OpenOwnConnection(file, QStringLiteral("seed-server"));
    try {
        storage::CopyAllTables(seed, db);
    } catch (...) {
        storage::CloseOwnConnection(seed);
        throw;
    }
    storage::CloseOwnConnection(seed);
    tx.commit();
    return true;
}

FolderStatus PrepareDataFolder(const AppPaths& paths) {
    FolderStatus status = FolderStatus::Ready;
    QDir dir(paths.appPath);
    const QString folder = QDir::cleanPath(paths.appPath);
    // There are three cases. A missing folder is made owner-only and seeded, and an empty one is
    // closed to others and seeded. A non-empty folder without the database returns MissingDatabase
    // before any subfolder is made.
    if (!dir.exists()) {
        // The database holds buyers' names, addresses and phones: the folder is the user's alone.
        QDir().mkpath(QFileInfo(folder).absolutePath());
        // mkdir with mode 0700 sets the permissions at creation, and EEXIST is accepted if the
        // folder appeared meanwhile; the parents come from mkpath with default permissions.
        if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST)
            throw AppError(QStringLiteral("无法创建数据文件夹：") + QDir::toNativeSeparators(paths.appPath));
        CreateSeedDatabase(paths.dbFileName);
        status = FolderStatus::Created;
    } else if (dir.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        // An empty folder (made by the seller for the data, or by a file manager) is a new
        // data folder, closed to others like one the program makes.
        ::chmod(QFile::encodeName(folder).constData(), 0700);
        CreateSeedDatabase(paths.dbFileName);
        status = FolderStatus::Created;
    } else if (!QFileInfo::exists(paths.dbFileName)) {
        // The program's other files without the database: the database was lost.
        return FolderStatus::MissingDatabase;
    }
    // The config, tmp and images subfolders are created one level deep when missing, for new and
    // existing folders alike.
    for (const QString& sub : {paths.configPath, paths.tmpPath, paths.imagesPath})
        if (!QDir(sub).exists())
            QDir().mkdir(sub);
    return status;
}

void RunWriteTest(const AppPaths& paths) {
    const QString file = paths.tmpPath + TimeStampText(QDateTime::currentDateTime()) + QStringLiteral(".ini");
    try {
        WriteIni(file, QStringLiteral("test"), {QStringLiteral("readonly")}, {QStringLiteral("false")});
    } catch (const AppError&) {
        throw AppError(WriteTestFailedMessage(paths));
    }
    // The test file is removed once it has been written.
    if (QFileInfo::exists(file))
        QFile::remove(file);
}

}  // namespace tovana::platform
