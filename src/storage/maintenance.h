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
bool CompactDatabase(QSqlDatabase db);

// Compacts when due and, only on success, writes today's date ("YYYY-MM-DD") as
// `LastCompactDate`. Never raises. Returns true when a compaction ran and succeeded.
bool CompactIfDue(QSqlDatabase db, const QString& sysParIni, const QDate& today = QDate::currentDate());

// PRAGMA quick_check: empty when the database is sound, else what is wrong (SQLite's text).
QString QuickCheck(QSqlDatabase db);

// Removes the temporary copies "~SM*.tmp" that compactions of earlier versions left in
// the folder when they were killed. Returns how many were removed.
int RemoveCompactionLeftovers(const QString& folder);

// Deletes the bills older than `OnlySaveNearDays` days (a value that is not a whole
// number counts as 0, which keeps everything) and the goods lines without a bill, in one
// transaction; rolls back silently on any error. Returns the number of bills deleted.
int RunRetention(QSqlDatabase db);

}  // namespace tovana::storage
