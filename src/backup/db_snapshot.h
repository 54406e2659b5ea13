#pragma once
// Consistent copies of SQLite databases for a backup. A database file read byte by byte
// while another process commits would be archived half old, half new; SQLite itself
// writes a snapshot of one committed state instead (VACUUM INTO).
#include <QList>
#include <QString>

#include <memory>

#include "backup/backup_file.h"
#include "common/file_lock.h"

namespace tovana {

// True when the file starts with the SQLite header.
bool IsSqliteDatabaseFile(const QString& path);

// Takes the snapshots for a backup and removes them when it goes. A snapshot is a full copy
// of the database: it is written into a new private folder (mode 0700, the file 0600)
// under the scratch folder, which the backup holds locked while it runs; folders that a
// killed backup left behind are removed by the next backup and at the next start.
class DatabaseSnapshots {
  public:
    // Snapshots are written into a new folder under `scratchFolder`.
    explicit DatabaseSnapshots(QString scratchFolder);
    ~DatabaseSnapshots();
    DatabaseSnapshots(const DatabaseSnapshots&) = delete;
    DatabaseSnapshots& operator=(const DatabaseSnapshots&) = delete;

    // The data folder's database `dbFileName` lives on the server `serverUrl`: its item in a
    // backup is a snapshot of the server's tables in the SQLite layout instead (every table
    // copied in one reading transaction), so the archive restores on either engine.
    void setServer(const QString& dbFileName, const QString& serverUrl);

    // Points `readFrom` of every item that is an SQLite database at a fresh snapshot of it.
    // Raises AppError "无法读取数据库：..." with SQLite's text when one cannot be taken.
    void Take(QList<BackupListItem>& items);

  private:
    QString scratchFolder_;
    QString folder_;
    QString serverFile_;
    QString serverUrl_;
    std::unique_ptr<FileLock> lock_;
};

}  // namespace tovana
