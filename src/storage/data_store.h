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

#include "common/app_paths.h"
#include "common/errors.h"

namespace tovana::storage {

struct DataStoreStartup {
    bool compacted = false;
    bool checked = false;  // PRAGMA quick_check ran (last run not ended cleanly, or compaction day)
    int billsDeleted = 0;
    // A failed upgrade or fix-up ends the start-up steps there; the program goes on and shows it.
    QString error;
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

// Raises AppError ("连接数据库失败，错误信息：...") when the connection cannot be opened,
// DamagedDatabaseError when the check finds damage, and AppError when the data folder
// stays locked by another process for `lockWaitMs`; nothing after that runs then, and
// the main connection is closed.
DataStoreStartup OpenDataStore(const AppPaths& paths, int lockWaitMs = kDataFolderLockWaitMs);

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
