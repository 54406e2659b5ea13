#include "storage/data_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

#include <memory>

#include "common/file_lock.h"
#include "storage/connection.h"
#include "storage/maintenance.h"
#include "storage/schema_upgrade.h"

namespace tovana::storage {
namespace {

// The lock of this process's data store session. Its file holds one byte "1" while any
// process has the database open and is emptied by the last one to close it cleanly, so a
// start that finds the byte alone knows the last run ended without closing.
std::unique_ptr<FileLock> g_session;

bool SessionMarked(const FileLock& lock) {
    char c = 0;
    return ::pread(lock.handle(), &c, 1, 0) == 1 && c == '1';
}

void MarkSession(const FileLock& lock) {
    if (SessionMarked(lock))
        return;
    // Durable before the first write to the database, so a crash is always noticed.
    if (::pwrite(lock.handle(), "1", 1, 0) == 1)
        ::fdatasync(lock.handle());
}

bool HasDatabaseHeader(const QString& dbFile) {
    QFile f(dbFile);
    return f.open(QIODevice::ReadOnly) && f.read(16) == QByteArray("SQLite format 3", 16);
}

}  // namespace

DamagedDatabaseError::DamagedDatabaseError(const QString& dbFile, const QString& detail)
    : AppError(QStringLiteral("数据库文件已损坏，程序无法继续使用：\n%1\n\n错误信息：%2")
                   .arg(QDir::toNativeSeparators(dbFile), detail)),
      detail_(detail) {}

QString DataFolderLockFile(const QString& dbFile) {
    return dbFile + QStringLiteral(".lock");
}

QString DataFolderBusyMessage() {
    return QStringLiteral("数据库正在被另一个程序整理、升级或恢复，请稍后再试。");
}

DataStoreStartup OpenDataStore(const AppPaths& paths, int lockWaitMs) {
    CloseDataStore();
    auto lock = std::make_unique<FileLock>(DataFolderLockFile(paths.dbFileName));
    if (!lock->lockShared(lockWaitMs)) {
        if (lock->handle() < 0)
            throw AppError(QStringLiteral("无法建立数据文件夹的锁文件：") +
                           QDir::toNativeSeparators(lock->path()));
        throw AppError(DataFolderBusyMessage());
    }
    // Alone with the database: compaction, the check and the upgrade run exclusively.
    const bool alone = lock->lockExclusive(0);
    DataStoreStartup result;
    bool unclean = false;
    if (alone) {
        RemoveCompactionLeftovers(paths.appPath);
        unclean = SessionMarked(*lock);
    }
    try {
        OpenMainConnection(paths.dbFileName);
    } catch (const AppError& e) {
        // A database whose first page cannot be read is damaged, not just unusable.
        const bool busy = e.message().contains(QLatin1String("locked"), Qt::CaseInsensitive) ||
                          e.message().contains(QLatin1String("busy"), Qt::CaseInsensitive);
        if (!busy && HasDatabaseHeader(paths.dbFileName))
            throw DamagedDatabaseError(paths.dbFileName, e.message());
        throw;
    }
    try {
        const bool due = CompactionDue(paths.sysParIni, QDate::currentDate());
        if (alone && (unclean || due)) {
            result.checked = true;
            const QString damage = QuickCheck(MainConnection());
            if (!damage.isEmpty())
                throw DamagedDatabaseError(paths.dbFileName, damage);
        }
        MarkSession(*lock);
        // A compaction while another process has the database open would wait for it;
        // it runs at a later start instead.
        if (alone)
            result.compacted = CompactIfDue(MainConnection(), paths.sysParIni);
    } catch (...) {
        CloseMainConnection();
        throw;
    }
    g_session = std::move(lock);
    try {
        UpgradeSchema(MainConnection());
        result.billsDeleted = RunRetention(MainConnection());
        RunFormulaFixUp(MainConnection());
    } catch (const AppError& e) {
        result.error = e.message();
    }
    if (g_session)
        g_session->downgrade();
    return result;
}

void CloseDataStore() {
    CloseMainConnection();
}

namespace detail {

void EndDataStoreSession() {
    std::unique_ptr<FileLock> lock = std::move(g_session);
    if (!lock)
        return;
    if (lock->lockExclusive(0)) {
        const int rc = ::ftruncate(lock->handle(), 0);
        (void)rc;  // a marker left in place only costs one check at the next start
    }
    lock->unlock();
}

}  // namespace detail

struct ExclusiveDataFolder::Impl {
    explicit Impl(const QString& dbFile) : lock(DataFolderLockFile(dbFile)) {}
    FileLock lock;
};

ExclusiveDataFolder::ExclusiveDataFolder(const QString& dbFile, int waitMs) : impl_(new Impl(dbFile)) {
    impl_->lock.lockExclusive(waitMs);
}

ExclusiveDataFolder::~ExclusiveDataFolder() {
    delete impl_;
}

bool ExclusiveDataFolder::locked() const {
    return impl_->lock.mode() == FileLock::Mode::Exclusive;
}

}  // namespace tovana::storage
