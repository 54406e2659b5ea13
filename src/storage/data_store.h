#pragma once
// The start-up of the data store, in its fixed order: compaction when due, the main
// connection, the schema upgrade, retention, and the formula fix-up.
//
// Every process that opens the database this way (the program, tovana-cli) holds the
// data folder's lock for as long as its main connection is open: shared while it works,
// exclusive while it compacts, upgrades or replaces the database. So a compaction or a
// restore never runs under another process, and a start-up that finds the folder being
// compacted or restored waits for it.
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

#include "common/app_paths.h"
#include "common/errors.h"

namespace tovana::storage {

struct DataStoreStartup {
    bool compacted = false;
    bool checked =
        false;  // PRAGMA quick_check ran (last run not ended cleanly, compaction day, or asked for)
    int billsDeleted = 0;
    // A failed upgrade or fix-up ends the start-up steps there; the program goes on and shows it.
    QString error;
    // Steps that failed without stopping the start (compaction, retention); shown to the user.
    QStringList warnings;
};

// When the start-up runs PRAGMA quick_check on the database before anything writes to it.
enum class StartupCheck {
    // After a run that did not end cleanly, and on the compaction day (the program: the
    // check of every start runs in the background, BackgroundCheck).
    AfterCrashOrWhenDue,
    // Always (tovana-cli: a command must never write into a damaged file).
    Always,
};

// The database file fails the start-up check: the message says so in Chinese, with
// SQLite's findings as detail.
class DamagedDatabaseError : public AppError {
  public:
    DamagedDatabaseError(const QString& dbFile, const QString& detail);
    const QString& detail() const noexcept { return detail_; }

  private:
    QString detail_;
};

// How long a start-up waits for another process that compacts, upgrades or restores.
constexpr int kDataFolderLockWaitMs = 120000;

// With `paths.serverUrl` set the server is opened instead of the file: no data folder lock,
// no file check or compaction (the server keeps its own files); the upgrade and the
// retention run under the server's advisory locks.
//
// Raises AppError ("连接数据库失败，错误信息：...") when the connection cannot be opened,
// DamagedDatabaseError when the check finds damage, and AppError when the data folder
// stays locked by another process for `lockWaitMs`; nothing after that runs then, and
// the main connection is closed.
DataStoreStartup OpenDataStore(const AppPaths& paths, int lockWaitMs = kDataFolderLockWaitMs,
                               StartupCheck check = StartupCheck::AfterCrashOrWhenDue);

// Damage found in a database file while it is in use: by the background check, or by a
// statement that met a damaged page (SQLITE_CORRUPT, SQLITE_NOTADB). Once it is noted,
// nothing writes to that file any more in this process: the main connection turns
// read-only and every write raises DamagedDatabaseError. The data folder's session
// marker stays set, so the next start checks the file before using it.
void NoteDatabaseDamage(const QString& dbFile, const QString& detail);
// What was noted for the file; nothing when it is not known to be damaged.
std::optional<QString> KnownDamage(const QString& dbFile);
// Forgets the damage of a file (its content was replaced by a restore).
void ForgetDatabaseDamage(const QString& dbFile);
// Raises DamagedDatabaseError when damage of the file is known.
void RefuseWriteWhenDamaged(const QString& dbFile);

// PRAGMA quick_check of a database file on a worker thread, on a connection of its own,
// so a start stays quick however big the file is; damage it finds is noted
// (NoteDatabaseDamage). The destructor waits for the check to end.
class BackgroundCheck {
  public:
    explicit BackgroundCheck(const QString& dbFile);
    ~BackgroundCheck();
    BackgroundCheck(const BackgroundCheck&) = delete;
    BackgroundCheck& operator=(const BackgroundCheck&) = delete;
    // Waits up to `ms` for the check; true when it has ended.
    bool wait(int ms);
    // After the end: what is wrong with the file (empty when sound).
    QString damage() const;

  private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

// The data folder's choice of database (SysPar.ini, section "Database", key "Server"): the
// server address, or empty for the data folder's file. Writing checks the address first
// (ParseServerUrl) and never stores a password.
QString ReadServerSetting(const QString& sysParIni);
void WriteServerSetting(const QString& sysParIni, const QString& serverUrl);

// Closes the main connection and gives up the data folder's lock; the last process to
// leave records that the database was closed cleanly. CloseMainConnection does the same.
void CloseDataStore();

// The data folder's lock file for a database file.
QString DataFolderLockFile(const QString& dbFile);

// The message of a data folder that another process keeps locked.
QString DataFolderBusyMessage();

// Holds the data folder exclusively (no other process has the database open) for as long
// as it lives, e.g. while a restore replaces the database file. Waits up to `waitMs`.
class ExclusiveDataFolder {
  public:
    ExclusiveDataFolder(const QString& dbFile, int waitMs);
    ~ExclusiveDataFolder();
    ExclusiveDataFolder(const ExclusiveDataFolder&) = delete;
    ExclusiveDataFolder& operator=(const ExclusiveDataFolder&) = delete;
    bool locked() const;

  private:
    struct Impl;
    Impl* impl_;
};

namespace detail {
// Called by CloseMainConnection.
void EndDataStoreSession();
}  // namespace detail

}  // namespace tovana::storage
