#include "storage/data_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <QHash>
#include <QSqlError>
#include <QSqlQuery>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "common/file_lock.h"
#include "common/ini_file.h"
#include "storage/connection.h"
#include "storage/data_access.h"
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

// The damage noted per database file (by its absolute path), for every thread.
struct DamageRegistry {
    std::mutex mutex;
    QHash<QString, QString> detail;
    std::atomic<int> count{0};  // lets the check of every write stay a load when nothing is noted
};

DamageRegistry& Damage() {
    static DamageRegistry registry;
    return registry;
}

QString DamageKey(const QString& dbFile) {
    const QFileInfo fi(dbFile);
    const QString canonical = fi.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(fi.absoluteFilePath()) : canonical;
}

}  // namespace

void NoteDatabaseDamage(const QString& dbFile, const QString& detail) {
    if (dbFile.isEmpty())
        return;
    const QString key = DamageKey(dbFile);
    DamageRegistry& r = Damage();
    const std::lock_guard<std::mutex> guard(r.mutex);
    if (!r.detail.contains(key))
        r.detail.insert(key, detail.isEmpty() ? QStringLiteral("quick_check") : detail);
    r.count = static_cast<int>(r.detail.size());
}

std::optional<QString> KnownDamage(const QString& dbFile) {
    DamageRegistry& r = Damage();
    if (r.count.load() == 0 || dbFile.isEmpty())
        return std::nullopt;
    const QString key = DamageKey(dbFile);
    const std::lock_guard<std::mutex> guard(r.mutex);
    const auto it = r.detail.constFind(key);
    if (it == r.detail.constEnd())
        return std::nullopt;
    return *it;
}

void ForgetDatabaseDamage(const QString& dbFile) {
    DamageRegistry& r = Damage();
    if (r.count.load() == 0)
        return;
    const QString key = DamageKey(dbFile);
    const std::lock_guard<std::mutex> guard(r.mutex);
    r.detail.remove(key);
    r.count = static_cast<int>(r.detail.size());
}

void RefuseWriteWhenDamaged(const QString& dbFile) {
    if (const std::optional<QString> damage = KnownDamage(dbFile))
        throw DamagedDatabaseError(dbFile, *damage);
}

struct BackgroundCheck::Impl {
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    QString damage;
    std::thread thread;
};

BackgroundCheck::BackgroundCheck(const QString& dbFile) : impl_(std::make_shared<Impl>()) {
    impl_->thread = std::thread([impl = impl_, dbFile] {
        // The file checked; a restore may put another in its place meanwhile.
        const auto identity = [&dbFile] {
            struct stat st;
            return ::stat(QFile::encodeName(dbFile).constData(), &st) == 0
                       ? std::pair<quint64, quint64>(st.st_dev, st.st_ino)
                       : std::pair<quint64, quint64>(0, 0);
        };
        const auto checked = identity();
        QString damage;
        try {
            QSqlDatabase db = OpenOwnConnection(dbFile, QStringLiteral("background-check"));
            try {
                damage = QuickCheck(db);
            } catch (const AppError&) {
                // Busy or unreadable for another reason than damage: no verdict this time.
            }
            CloseOwnConnection(db);
        } catch (const ConnectionError& e) {
            if (IsDamageError(e.sqlError()))
                damage = e.sqlError().text();
        } catch (const AppError&) {
        }
        if (!damage.isEmpty() && identity() == checked)
            NoteDatabaseDamage(dbFile, damage);
        const std::lock_guard<std::mutex> guard(impl->mutex);
        impl->damage = damage;
        impl->done = true;
        impl->ended.notify_all();
    });
}

BackgroundCheck::~BackgroundCheck() {
    if (impl_->thread.joinable())
        impl_->thread.join();
}

bool BackgroundCheck::wait(int ms) {
    std::unique_lock<std::mutex> lock(impl_->mutex);
    return impl_->ended.wait_for(lock, std::chrono::milliseconds(ms), [this] { return impl_->done; });
}

QString BackgroundCheck::damage() const {
    const std::lock_guard<std::mutex> guard(impl_->mutex);
    return impl_->damage;
}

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

QString ReadServerSetting(const QString& sysParIni) {
    return ReadIni(sysParIni, QStringLiteral("Database"), QStringLiteral("Server")).trimmed();
}

void WriteServerSetting(const QString& sysParIni, const QString& serverUrl) {
    const QString url = serverUrl.trimmed();
    WriteIni(sysParIni, QStringLiteral("Database"), {QStringLiteral("Server")},
             {url.isEmpty() ? QString() : ParseServerUrl(url).url()});
}

namespace {

// The work of every start on the open main connection: the upgrade, the daily retention
// (its failure is a warning) and the formula fix-up.
void UpgradeRetainAndFixUp(DataStoreStartup& result) {
    UpgradeSchema(MainConnection());
    QString failure;
    result.billsDeleted = RunRetention(MainConnection(), &failure);
    if (!failure.isEmpty())
        result.warnings << failure;
    RunFormulaFixUp(MainConnection());
}

// The start-up on a server: the connection, then the upgrade, the retention and the fix-up
// (each station runs them; the advisory locks let one do the work).
DataStoreStartup OpenServerStore(const AppPaths& paths) {
    // The setting must name a server: anything else (a hand-edited file name, say) is refused
    // before a connection is made, never opened as a database file of its own.
    try {
        ParseServerUrl(paths.serverUrl);
    } catch (const AppError& e) {
        throw ConnectionError(e.message(), QSqlError(e.message(), {}, QSqlError::ConnectionError));
    }
    OpenMainConnection(paths.serverUrl);
    DataStoreStartup result;
    try {
        UpgradeRetainAndFixUp(result);
    } catch (const AppError& e) {
        result.error = e.message();
    }
    return result;
}

}  // namespace

DataStoreStartup OpenDataStore(const AppPaths& paths, int lockWaitMs, StartupCheck check) {
    CloseDataStore();
    if (!paths.serverUrl.isEmpty())
        return OpenServerStore(paths);
    // A start-up judges the file afresh (damage noted earlier left the session marker set,
    // so the check runs when this process is alone with the file).
    ForgetDatabaseDamage(paths.dbFileName);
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
        RemoveSnapshotLeftovers(paths.tmpPath);
        unclean = SessionMarked(*lock);
    }
    try {
        OpenMainConnection(paths.dbFileName);
    } catch (const ConnectionError& e) {
        // A database whose first page cannot be read is damaged, not just unusable.
        if (!IsBusyError(e.sqlError()) && HasDatabaseHeader(paths.dbFileName))
            throw DamagedDatabaseError(paths.dbFileName, e.sqlError().text());
        throw;
    }
    try {
        const bool due = CompactionDue(paths.sysParIni, QDate::currentDate());
        if (check == StartupCheck::Always || (alone && (unclean || due))) {
            result.checked = true;
            const QString damage = QuickCheck(MainConnection());
            if (!damage.isEmpty()) {
                NoteDatabaseDamage(paths.dbFileName, damage);
                throw DamagedDatabaseError(paths.dbFileName, damage);
            }
        }
        MarkSession(*lock);
        // A compaction while another process has the database open would wait for it;
        // it runs at a later start instead.
        if (alone) {
            QString failure;
            result.compacted =
                CompactIfDue(MainConnection(), paths.sysParIni, QDate::currentDate(), &failure);
            if (!failure.isEmpty())
                result.warnings << failure;
        }
    } catch (...) {
        CloseMainConnection();
        throw;
    }
    g_session = std::move(lock);
    try {
        UpgradeRetainAndFixUp(result);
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
    // A damaged database keeps the marker: the next start checks it before using it.
    QString dbFile = lock->path();
    dbFile.chop(QStringLiteral(".lock").size());
    if (!KnownDamage(dbFile) && lock->lockExclusive(0)) {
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
