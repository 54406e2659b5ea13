#include "backup/data_backup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <QSqlError>
#include <QSqlQuery>

#include <fcntl.h>
#include <unistd.h>

#include "backup/db_snapshot.h"
#include "common/app_paths.h"
#include "common/errors.h"
#include "common/file_utils.h"
#include "common/gbk.h"
#include "common/ini_file.h"
#include "storage/connection.h"
#include "storage/data_store.h"

namespace tovana {
namespace {

const QString kReadmeName = QStringLiteral("readme.txt");
// The database file of archives written on Windows (an Access file).
const QString kWindowsDbName = QStringLiteral("qh_tovana.mdb");

// The file of that name in the folder, found without regard to case (archive entry
// names are lower-cased); empty when there is none.
QString FindInFolder(const QString& folder, const QString& name) {
    const QString exact = QDir(folder).filePath(name);
    if (QFileInfo(exact).isFile())
        return exact;
    for (const QString& entry : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return QDir(folder).filePath(entry);
    }
    return {};
}

}  // namespace

QString DatabaseIntegrityProblems(const QString& path) {
    if (!IsSqliteDatabaseFile(path))
        return QStringLiteral("not a database");
    QString problems;
    try {
        QSqlDatabase db = storage::OpenOwnConnection(path, QStringLiteral("restore-check"));
        {
            QSqlQuery q(db);
            if (!q.exec(QStringLiteral("PRAGMA integrity_check(20)"))) {
                problems = q.lastError().text();
            } else {
                QStringList lines;
                while (q.next())
                    lines << q.value(0).toString();
                if (lines != QStringList{QStringLiteral("ok")})
                    problems = lines.isEmpty() ? QStringLiteral("integrity_check") : lines.join(u'\n');
            }
        }
        storage::CloseOwnConnection(db);
    } catch (const AppError& e) {
        problems = e.message();
    }
    return problems;
}

namespace {

QString SysParIniOf(const QString& dbFileName) {
    return AppPaths::ForDataFolder(QFileInfo(dbFileName).absolutePath()).sysParIni;
}

const QString kLastBackupKey = QStringLiteral("LastBackupFile");

constexpr int kRestoreLockWaitMs = 5000;

// Copies a file and writes the copy out to the disk before it is moved into place.
bool CopyDurably(const QString& from, const QString& to) {
    if (!QFile::copy(from, to))
        return false;
    const int fd = ::open(QFile::encodeName(to).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// Writes a folder's entries (a file created or renamed in it) out to the disk.
void SyncFolder(const QString& folder) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// With the hour: backups an hour apart at the same minute and second would share a name.
QString Stamp(const QDateTime& now) {
    return now.toString(QStringLiteral("yyyyMMddHHmmss"));
}

}  // namespace

QString ArchiveFileFilter() {
    return QStringLiteral("*.tvb(青禾软件备份文件)|*.tvb");
}

QString DefaultArchiveName(const QDateTime& now) {
    return QStringLiteral("数据备份_") + Stamp(now);
}

QString WithArchiveExtension(const QString& path) {
    // Only the file's own name counts: a folder such as "/home/u.v" has no say.
    const qsizetype slash = path.lastIndexOf(u'/');
    return path.mid(slash + 1).contains(u'.') ? path : path + QStringLiteral(".tvb");
}

QStringList InitialBackupDescription(const QDateTime& now) {
    return {QStringLiteral("备份时间：") + now.toString(QStringLiteral("yyyy年MM月dd日hh时mm分")),
            QStringLiteral("说    明：常规备份")};
}

QString SafetyCopyName(const QString& dbFileName, const QDateTime& now) {
    const QString base = dbFileName + u'_' + now.toString(QStringLiteral("yyyyMMddHHmmss"));
    QString name = base + QStringLiteral(".bak");
    for (int n = 2; QFileInfo::exists(name) || QFileInfo(name).isSymLink(); ++n)
        name = base + u'_' + QString::number(n) + QStringLiteral(".bak");
    return name;
}

QString ReplaceDatabaseFile(const QString& dbFileName, const QString& incomingFile, const QDateTime& now) {
    const QString failed = QStringLiteral("无法完成数据恢复，请稍候再试！");
    // No other process may have the database open while its file is replaced: it would
    // go on writing into the replaced file.
    const storage::ExclusiveDataFolder exclusive(dbFileName, kRestoreLockWaitMs);
    if (!exclusive.locked())
        throw AppError(failed + u'\n' + storage::DataFolderBusyMessage());
    // A journal left next to the database belongs to the database being replaced; SQLite
    // would apply it to the restored file. It means the file is still in use.
    if (QFileInfo::exists(dbFileName + QStringLiteral("-wal")) ||
        QFileInfo::exists(dbFileName + QStringLiteral("-journal"))) {
        throw AppError(failed);
    }
    // Without the safety copy the database would be lost for good: no copy, no restore.
    QString safety;
    if (QFileInfo::exists(dbFileName)) {
        safety = SafetyCopyName(dbFileName, now);
        if (!CopyDurably(dbFileName, safety)) {
            QFile::remove(safety);
            throw AppError(failed);
        }
    }
    // The unpacked file is copied next to the database and then moved over it, so a failed
    // copy never leaves a half-written database.
    const QString incoming = dbFileName + QStringLiteral(".restoring");
    QFile::remove(incoming);
    if (!CopyDurably(incomingFile, incoming) || std::rename(QFile::encodeName(incoming).constData(),
                                                            QFile::encodeName(dbFileName).constData()) != 0) {
        QFile::remove(incoming);
        throw AppError(failed);
    }
    SyncFolder(QFileInfo(dbFileName).absolutePath());
    // The damage noted for the file belonged to the database just replaced.
    storage::ForgetDatabaseDamage(dbFileName);
    return safety;
}

DataBackup::DataBackup(QString dbFileName, QString tmpPath, DataBackupHooks hooks)
    : dbFileName_(std::move(dbFileName)),
      tmpPath_(tmpPath.isEmpty() ? QString() : WithTrailingSlash(tmpPath)),
      hooks_(std::move(hooks)) {
    // Without the places of the data folder the scratch files would land in "/".
    if (dbFileName_.isEmpty() || tmpPath_.isEmpty())
        throw std::logic_error("data folder paths are not set");
}

DataBackup::DataBackup(const AppPaths& paths, DataBackupHooks hooks)
    : DataBackup(paths.dbFileName, paths.tmpPath, std::move(hooks)) {
    serverUrl_ = paths.serverUrl;
}

QDateTime DataBackup::Now() const {
    return hooks_.now ? hooks_.now() : QDateTime::currentDateTime();
}

bool DataBackup::Ask(const QString& caption, const QString& text) const {
    return hooks_.ask ? hooks_.ask(caption, text) : true;
}

void DataBackup::Inform(const QString& caption, const QString& text) const {
    if (hooks_.inform)
        hooks_.inform(caption, text);
}

void DataBackup::Configure(BackupFile& archive) const {
    archive.compressionLevel = CompressionLevel::clMax;
    archive.restoreMode = RestoreMode::rmAll;
    archive.maxSize = 0;
    archive.restoreFullPath = false;
    archive.saveFileID = false;
    archive.onProgress = hooks_.progress;
    if (hooks_.archiveError)
        archive.onError = hooks_.archiveError;
    if (hooks_.needDisk)
        archive.onNeedDisk = hooks_.needDisk;
}

QString BackupQuestion() {
    return QStringLiteral(
        "备份保存的是开始备份那一刻的全部数据，备份期间本机和其他工作站都可以照常录入、保存和打印单据。\r"
        "确认执行吗？");
}

QString DataBackup::Backup(const QStringList& description) {
    if (description.join(QStringLiteral("\r\n")).trimmed().isEmpty()) {
        throw AppError(QStringLiteral("备份说明不能为空！"));
    }
    // The archive holds one committed state of the database, read in one go: saves of this
    // or other stations while it runs neither tear it nor fail it.
    if (!Ask(QStringLiteral("询问"), BackupQuestion()))
        return {};
    const QString chosen =
        hooks_.chooseSaveFile ? hooks_.chooseSaveFile(DefaultArchiveName(Now())) : QString();
    if (chosen.isEmpty())
        return {};

    const QString readme = tmpPath_ + kReadmeName;
    struct RemoveReadme {
        QString path;
        ~RemoveReadme() { QFile::remove(path); }
    } removeReadme{readme};

    QDir().mkpath(tmpPath_);
    QFile file(readme);
    const QByteArray text = ToGbk(description.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size() ||
        !file.flush()) {
        throw AppError(QStringLiteral("数据备份失败！"));
    }
    file.close();

    const QString archiveName = WithArchiveExtension(chosen);
    // Creating the archive replaces the chosen file: never let that be the database, nor
    // the description file (removed when the backup ends).
    const QString existing = QFileInfo(archiveName).canonicalFilePath();
    if (!existing.isEmpty() && (existing == QFileInfo(dbFileName_).canonicalFilePath() ||
                                existing == QFileInfo(readme).canonicalFilePath())) {
        throw AppError(QStringLiteral("数据备份失败！"));
    }
    BackupFile archive;
    Configure(archive);
    // The database is archived as SQLite's snapshot of one committed state, under its own
    // name: bills saved while the backup runs cannot tear it.
    QList<BackupListItem> items = BackupFile::ListFiles({dbFileName_, readme}, archiveName);
    DatabaseSnapshots snapshots(tmpPath_);
    if (!serverUrl_.isEmpty())
        snapshots.setServer(dbFileName_, serverUrl_);
    try {
        snapshots.Take(items);
    } catch (const AppError& e) {
        throw AppError(QStringLiteral("数据备份失败！\n") + e.message());
    }
    if (!archive.BackupItems(items, archiveName))
        throw AppError(QStringLiteral("数据备份失败！"));
    try {
        WriteIni(SysParIniOf(dbFileName_), QStringLiteral("PARAM"), {kLastBackupKey},
                 {QFileInfo(archiveName).absoluteFilePath()});
    } catch (const AppError&) {
        // The archive is complete; only the offer to restore it after a damage is lost.
    }
    Inform(QStringLiteral("备份成功"), QStringLiteral("成功完成数据备份，备份文件保存于：\r") + archiveName);
    return archiveName;
}

namespace {

// On a server a restore would replace only this station's own file, which the program does
// not use: after the restart the seller would see the server's data as before.
void RefuseRestoreOnServer(const QString& serverUrl) {
    if (!serverUrl.isEmpty())
        throw AppError(QStringLiteral(
            "数据保存在数据库服务器上，数据恢复只能替换这台电脑上的数据文件，无法在此恢复！\n"
            "要把备份恢复到服务器：先在“系统设置”的“数据连接”中选择本机数据文件并重新启动程序，"
            "恢复数据后，再用 tovana-cli migrate --to 把数据复制到服务器。"));
}

}  // namespace

bool DataBackup::OpenArchive() {
    RefuseRestoreOnServer(serverUrl_);
    if (!Ask(QStringLiteral("警告"),
             QStringLiteral("在恢复数据前，请停止其他一切对该数据库的操作！\r确认执行吗？"))) {
        return false;
    }
    restored_ = false;
    const QString chosen = hooks_.chooseOpenFile ? hooks_.chooseOpenFile() : QString();
    if (chosen.isEmpty())
        return false;

    QDir().mkpath(tmpPath_);
    const QString folder = MakeTempSubDir(tmpPath_);
    BackupFile archive;
    Configure(archive);
    try {
        // The outcome is not needed: what was unpacked decides whether a restore can go on,
        // and a file whose data was damaged is never left in the folder.
        archive.Restore(chosen, folder);
    } catch (...) {
        DeleteDirTree(folder);
        throw;
    }
    const QString readme = FindInFolder(folder, kReadmeName);
    if (!readme.isEmpty()) {
        QFile file(readme);
        if (file.open(QIODevice::ReadOnly)) {
            QString text = FromGbk(file.readAll());
            text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
            if (text.endsWith(u'\n'))
                text.chop(1);
            description_ = text.split(u'\n');
        }
    }
    unpackFolder_ = folder;
    const QString dbName = QFileInfo(dbFileName_).fileName();
    const QString found = FindInFolder(folder, dbName);
    waitingFile_ = found.isEmpty() ? folder + dbName : found;
    restoreEnabled_ = true;
    return true;
}

void DataBackup::EndRestore() {
    restoreEnabled_ = false;
    if (!unpackFolder_.isEmpty())
        DeleteDirTree(unpackFolder_);
    unpackFolder_.clear();
    waitingFile_.clear();
}

bool DataBackup::Restore() {
    RefuseRestoreOnServer(serverUrl_);
    if (waitingFile_.isEmpty() || !QFileInfo(waitingFile_).isFile()) {
        const bool fromWindows =
            !unpackFolder_.isEmpty() && !FindInFolder(unpackFolder_, kWindowsDbName).isEmpty();
        EndRestore();
        if (fromWindows) {
            throw AppError(
                QStringLiteral("该备份文件中的数据库为 Windows 版的 Access 格式（qh_tovana.mdb），"
                               "无法在本系统中恢复！"));
        }
        throw AppError(QStringLiteral("备份文件不存在，无法恢复！"));
    }
    // Copying anything but a sound database over the database would leave a program that
    // cannot start or loses bills later; refuse before anything is touched.
    if (!DatabaseIntegrityProblems(waitingFile_).isEmpty()) {
        EndRestore();
        throw AppError(QStringLiteral("备份文件中的数据库已损坏，无法恢复！"));
    }
    if (!Ask(QStringLiteral("询问"), QStringLiteral("请仔细查看备份说明，是否确认要恢复该数据？")))
        return false;

    struct End {
        DataBackup* self;
        ~End() { self->EndRestore(); }
    } end{this};
    restoreEnabled_ = false;
    if (hooks_.closeConnection)
        hooks_.closeConnection();

    ReplaceDatabaseFile(dbFileName_, waitingFile_, Now());
    restored_ = true;
    Inform(QStringLiteral("提示"), QStringLiteral("数据恢复成功，本软件将立即重启！"));
    if (hooks_.requestRestart)
        hooks_.requestRestart();
    return true;
}

}  // namespace tovana

namespace tovana {

QString NewestBackup(const QString& dbFileName) {
    const QString file = ReadIni(SysParIniOf(dbFileName), QStringLiteral("PARAM"), kLastBackupKey);
    return !file.isEmpty() && QFileInfo(file).isFile() ? file : QString();
}

QString KeepDatabaseArchive(const AppPaths& paths, const QString& prefix, const QStringList& description,
                            const QDateTime& now) {
    const QString failed = QStringLiteral("数据备份失败！");
    const QString base = paths.appPath + prefix + now.toString(QStringLiteral("yyyyMMddHHmmss"));
    QString archiveName = base + QStringLiteral(".tvb");
    for (int n = 2; QFileInfo::exists(archiveName) || QFileInfo(archiveName).isSymLink(); ++n)
        archiveName = base + u'_' + QString::number(n) + QStringLiteral(".tvb");
    // The description goes into a private folder of its own: the backup dialog of a program
    // working on the same folder writes Tmp/readme.txt.
    QDir().mkpath(paths.tmpPath);
    QByteArray folderName =
        QFile::encodeName(QDir(paths.tmpPath).filePath(QStringLiteral("keep-"))) + "XXXXXX";
    if (!::mkdtemp(folderName.data()))
        throw AppError(failed + u'\n' + QString::fromLocal8Bit(std::strerror(errno)));
    const QString folder = WithTrailingSlash(QFile::decodeName(folderName));
    struct RemoveFolder {
        QString path;
        ~RemoveFolder() { DeleteDirTree(path); }
    } removeFolder{folder};
    const QString readme = folder + kReadmeName;
    QFile file(readme);
    const QByteArray text = ToGbk(description.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.flush())
        throw AppError(failed + u'\n' + file.errorString());
    file.close();

    QList<BackupListItem> items = BackupFile::ListFiles({paths.dbFileName, readme}, archiveName);
    DatabaseSnapshots snapshots(paths.tmpPath);
    if (!paths.serverUrl.isEmpty())
        snapshots.setServer(paths.dbFileName, paths.serverUrl);
    try {
        snapshots.Take(items);
    } catch (const AppError& e) {
        throw AppError(failed + u'\n' + e.message());
    }
    // Without the database the archive would keep nothing worth keeping.
    if (std::none_of(items.cbegin(), items.cend(),
                     [](const BackupListItem& i) { return !i.readFrom.isEmpty(); }))
        throw AppError(failed + u'\n' + QDir::toNativeSeparators(paths.dbFileName));
    BackupFile archive;
    archive.compressionLevel = CompressionLevel::clMax;
    QString archiveError;
    archive.onError = [&archiveError](int, const QString& text) { archiveError = text; };
    if (!archive.BackupItems(items, archiveName))
        throw AppError(failed + u'\n' + (archiveError.isEmpty() ? archive.errorText() : archiveError));
    return archiveName;
}

}  // namespace tovana
