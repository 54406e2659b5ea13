// tovana-cli backup / restore: the archive format on its own. The data folder in use (and
// any data folder whose database is among the files) is protected as the program's own
// backup and restore protect it: an archive never replaces a file of it, its database is
// archived as a snapshot under the folder's lock, and a restore over it keeps the safety
// copy and holds the folder exclusively.
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include "app/cli/commands.h"
#include "backup/backup_file.h"
#include "backup/data_backup.h"
#include "backup/db_snapshot.h"
#include "common/errors.h"
#include "common/file_lock.h"
#include "common/file_utils.h"
#include "platform/data_folder.h"
#include "platform/single_instance.h"
#include "storage/connection.h"
#include "storage/data_store.h"

namespace tovana::cli {
namespace {

// Error events of the archive component become the command's message.
void CollectErrors(BackupFile& archive, QString& message) {
    archive.onError = [&archive, &message](int code, const QString&) {
        const QString text = ArchiveErrorMessage(code);
        message = archive.errorFile().isEmpty() ? text : text + QStringLiteral("：") + archive.errorFile();
    };
}

void RefuseOptions(const CliArgs& args) {
    for (const QString& a : args.args) {
        if (a.startsWith(QStringLiteral("--")))
            throw UsageError{QStringLiteral("unknown option ") + a};
    }
}

// The path with its folder resolved (links included); the name itself as given.
QString ResolvedPath(const QString& path) {
    const QFileInfo fi(path);
    const QString folder = QFileInfo(fi.absolutePath()).canonicalFilePath();
    return (folder.isEmpty() ? QDir::cleanPath(fi.absolutePath()) : folder) + u'/' + fi.fileName();
}

bool IsInside(const QString& path, const QString& folder) {
    return path.startsWith(WithTrailingSlash(folder));
}

// The data folder in use (--data-dir, $TOVANA_HOME, ...), when it holds its database.
std::optional<AppPaths> DataFolderInUse(const CliArgs& args) {
    const QString folder = platform::ResolveDataFolder(args.dataDir, QCoreApplication::applicationDirPath());
    const AppPaths paths = AppPaths::ForDataFolder(folder);
    if (!QFileInfo(paths.dbFileName).isFile())
        return std::nullopt;
    return paths;
}

// The data folders whose database is among the files, and the one in use.
QList<AppPaths> ProtectedFolders(const CliArgs& args, const QList<BackupListItem>& list) {
    QList<AppPaths> folders;
    const auto add = [&folders](const AppPaths& p) {
        const QString canonical = QFileInfo(p.appPath).canonicalFilePath();
        for (const AppPaths& known : folders) {
            if (QFileInfo(known.appPath).canonicalFilePath() == canonical)
                return;
        }
        folders << p;
    };
    if (const std::optional<AppPaths> inUse = DataFolderInUse(args))
        add(*inUse);
    for (const BackupListItem& item : list) {
        const AppPaths p = AppPaths::ForDataFolder(QFileInfo(item.path).absolutePath());
        if (QFileInfo(item.path).fileName() == QFileInfo(p.dbFileName).fileName() &&
            IsSqliteDatabaseFile(item.path))
            add(p);
    }
    return folders;
}

// An archive replaces the file it is written to: never a file to be stored, nor a file of
// a data folder (its database, the database's journal and lock, settings, pictures).
void RefuseOutput(const QString& out, const QList<BackupListItem>& list, const QList<AppPaths>& folders) {
    const QString target = ResolvedPath(out);
    const QFileInfo targetInfo(target);
    for (const BackupListItem& item : list) {
        if (QFileInfo(item.path).canonicalFilePath() == targetInfo.canonicalFilePath() && targetInfo.exists())
            throw AppError(QStringLiteral("备份文件不能保存为要备份的文件：") +
                           QDir::toNativeSeparators(out));
    }
    for (const AppPaths& p : folders) {
        const QString folder = QFileInfo(p.appPath).canonicalFilePath();
        const QString dbName = QFileInfo(p.dbFileName).fileName();
        const bool companion =
            QFileInfo(target).absolutePath() == folder && targetInfo.fileName().startsWith(dbName);
        if (companion || (IsInside(target, folder) && (targetInfo.exists() || targetInfo.isSymLink())))
            throw AppError(QStringLiteral("备份文件不能保存为数据文件夹中的文件：") +
                           QDir::toNativeSeparators(out));
    }
}

}  // namespace

int RunBackup(CliArgs& args) {
    const QString out = args.takeOption(QStringLiteral("--out"));
    RefuseOptions(args);
    if (out.isEmpty())
        throw UsageError{QStringLiteral("--out ARCHIVE is required")};
    // "PATTERN /s" searches the sub-folders too; the switch may also come as its own word.
    QStringList items;
    for (const QString& a : args.args) {
        if (a.compare(QStringLiteral("/s"), Qt::CaseInsensitive) == 0 && !items.isEmpty()) {
            items.last() += QStringLiteral(" /s");
        } else {
            items << a;
        }
    }
    if (items.isEmpty())
        throw UsageError{QStringLiteral("no files given")};

    // Every file the names and patterns meet, the output included when they meet it.
    QList<BackupListItem> list = BackupFile::ListFiles(items, QString());
    const QList<AppPaths> folders = ProtectedFolders(args, list);
    RefuseOutput(out, list, folders);

    // The data folders stay locked while their database is read: no compaction or restore
    // replaces it under the backup.
    std::vector<std::unique_ptr<FileLock>> locks;
    for (const AppPaths& p : folders) {
        auto lock = std::make_unique<FileLock>(storage::DataFolderLockFile(p.dbFileName));
        if (!lock->lockShared(storage::kDataFolderLockWaitMs))
            throw AppError(storage::DataFolderBusyMessage());
        locks.push_back(std::move(lock));
    }

    BackupFile archive;
    archive.compressionLevel = CompressionLevel::clMax;
    QString message;
    CollectErrors(archive, message);
    // A database among the files is archived as a snapshot of one committed state, so a
    // program saving bills meanwhile cannot tear it. The snapshot, a full copy, is taken in
    // a private folder of the data folder (or of the user's runtime folder), never beside
    // the archive.
    const QString scratch = folders.isEmpty() ? platform::PrivateRuntimeFolder() : folders.first().tmpPath;
    DatabaseSnapshots snapshots(scratch);
    // The database of the data folder in use that lives on a server (--database, or the
    // folder's setting) is archived as a snapshot of the server in the SQLite layout.
    if (const std::optional<AppPaths> inUse = DataFolderInUse(args)) {
        const QString server =
            args.database.isEmpty() ? storage::ReadServerSetting(inUse->sysParIni) : args.database;
        if (!server.isEmpty())
            snapshots.setServer(inUse->dbFileName, storage::ParseServerUrl(server).url());
    }
    snapshots.Take(list);
    if (!archive.BackupItems(list, out)) {
        Err((message.isEmpty() ? QStringLiteral("备份已取消") : message) + u'\n');
        return 1;
    }
    Out(QStringLiteral("%1: %2 files\n").arg(QDir::toNativeSeparators(out)).arg(archive.fileCount()));
    return 0;
}

namespace {

// The name a restored file gets in the target folder. Archives hold lower-cased names (the
// format's own rule); a file of the folder with the same name but another case is the file
// the name stands for, and the database of a data folder keeps its own name.
QString TargetName(const QString& folder, const QString& storedName) {
    const QString dbName = QFileInfo(AppPaths::ForDataFolder(folder).dbFileName).fileName();
    if (storedName.compare(dbName, Qt::CaseInsensitive) == 0)
        return dbName;
    if (QFileInfo::exists(QDir(folder).filePath(storedName)))
        return storedName;
    for (const QString& entry : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (entry.compare(storedName, Qt::CaseInsensitive) == 0)
            return entry;
    }
    return storedName;
}

}  // namespace

int RunRestore(CliArgs& args) {
    RefuseOptions(args);
    if (args.args.size() != 2)
        throw UsageError{QStringLiteral("restore needs ARCHIVE and DIR")};
    const QString archiveName = args.args[0];
    const QString dir = args.args[1];
    if (dir.isEmpty())
        throw UsageError{QStringLiteral("DIR must not be empty")};
    if (QFileInfo::exists(dir) && !QFileInfo(dir).isDir())
        throw AppError(QStringLiteral("恢复的目标不是文件夹：") + QDir::toNativeSeparators(dir));
    if (!QFileInfo::exists(archiveName))
        throw AppError(QStringLiteral("备份文件不存在：") + archiveName);
    QDir().mkpath(dir);
    const QString folder = QFileInfo(dir).canonicalFilePath();

    // Everything is unpacked into a private folder first; only complete files move into
    // the target, each by one rename.
    QByteArray scratchName = QFile::encodeName(folder + QStringLiteral("/.tovana-restore-XXXXXX"));
    if (!::mkdtemp(scratchName.data()))
        throw AppError(QStringLiteral("无法在“%1”中创建临时文件夹。").arg(QDir::toNativeSeparators(folder)));
    const QString scratch = QFile::decodeName(scratchName);
    struct RemoveScratch {
        QString path;
        ~RemoveScratch() { DeleteDirTree(path); }
    } removeScratch{scratch};

    BackupFile archive;
    QString message;
    CollectErrors(archive, message);
    QStringList unpacked;
    archive.onFileRestored = [&unpacked](const QString& fileName, QFile&) { unpacked << fileName; };
    if (!archive.Restore(archiveName, scratch)) {
        if (message.isEmpty()) {
            message = (archive.cancelled() ? QStringLiteral("缺少备份文件的分卷：")
                                           : QStringLiteral("备份文件不存在：")) +
                      archiveName;
        }
        Err(message + u'\n');
        return 1;
    }

    const QString dbFile = AppPaths::ForDataFolder(folder).dbFileName;
    QStringList restored;
    for (const QString& file : unpacked) {
        const QString target = QDir(folder).filePath(TargetName(folder, QFileInfo(file).fileName()));
        if (target == dbFile) {
            // Over the data folder's database: as the program's restore does it.
            if (!DatabaseIntegrityProblems(file).isEmpty())
                throw AppError(QStringLiteral("备份文件中的数据库已损坏，无法恢复！"));
            const QString safety = ReplaceDatabaseFile(dbFile, file, QDateTime::currentDateTime());
            if (!safety.isEmpty())
                Out(QStringLiteral("safety copy\t") + safety + u'\n');
        } else if (std::rename(QFile::encodeName(file).constData(), QFile::encodeName(target).constData()) !=
                   0) {
            throw AppError(ArchiveErrorMessage(kErrCannotReadFile) + QStringLiteral("：") + target);
        }
        restored << target;
    }
    for (const QString& f : restored)
        Out(f + u'\n');
    return 0;
}

}  // namespace tovana::cli
