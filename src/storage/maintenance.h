#pragma once
// Keeping the database file small and sound without user action: the weekly compaction,
// the start-up check, and the retention delete of old bills after the upgrade.
#include <QDate>
#include <QSqlDatabase>
#include <QString>

namespace tovana::storage {

// True when compaction is due: `LastCompactDate` in section "PARAM" of the ini file is
// missing, not a date, or at least 7 days before `today`.
bool CompactionDue(const QString& sysParIni, const QDate& today);

// Rewrites the database compactly in place (VACUUM on the connection); every other
// connection to the file stays valid. False when it fails (another connection keeps a
// transaction open past the busy timeout, a damaged file, a full disk); the file is then
// as it was.
// `error` (when given) receives the database's text of a failure.
bool CompactDatabase(QSqlDatabase db, QString* error = nullptr);

// Compacts when due and, only on success, writes today's date ("YYYY-MM-DD") as
// `LastCompactDate`. Never raises. Returns true when a compaction ran and succeeded; when
// it failed, `failure` (when given) receives the message for the user.
bool CompactIfDue(QSqlDatabase db, const QString& sysParIni, const QDate& today = QDate::currentDate(),
                  QString* failure = nullptr);

// PRAGMA quick_check: empty when the database is sound, else what is wrong (SQLite's text,
// also when the check itself meets a damaged page). Raises AppError when the check cannot
// run for another reason (the database busy), which says nothing about damage.
QString QuickCheck(QSqlDatabase db);

// Removes the temporary copies "~SM*.tmp" that compactions of earlier versions left in
// the folder when they were killed. Returns how many were removed.
int RemoveCompactionLeftovers(const QString& folder);

// The private folders (mode 0700) in which backups take their snapshots of the database:
// "tovana-snapshot-" + random characters, holding the lock file SnapshotLockName() that
// the backup holds while it runs.
QString SnapshotFolderPrefix();
QString SnapshotLockName();
// Removes the snapshot folders in `folder` that no running backup holds (left by a backup
// that was killed). Returns how many were removed.
int RemoveSnapshotLeftovers(const QString& folder);

// Deletes the bills older than `OnlySaveNearDays` days (a value that is not a whole
// number counts as 0, which keeps everything) and the goods lines without a bill, in one
// transaction; rolls back on any error and goes on, and `failure` (when given) receives
// the message for the user. Returns the number of bills deleted. Raises
// DamagedDatabaseError when the failure shows the file to be damaged. On a server it runs
// on one station a day: under an advisory lock, and only when `LastRetentionDate` in ComSys
// is not today (it then becomes today in the same transaction).
int RunRetention(QSqlDatabase db, QString* failure = nullptr);

}  // namespace tovana::storage
