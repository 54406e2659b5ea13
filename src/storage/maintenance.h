#pragma once
// Keeping the database file small without user action: weekly compaction before the
// file is opened, and the retention delete of old bills after the upgrade.
#include <QDate>
#include <QSqlDatabase>
#include <QString>

namespace tovana::storage {

// True when compaction is due: `LastCompactDate` in section "PARAM" of the ini file is
// missing, not a date, or at least 7 days before `today`.
bool CompactionDue(const QString& sysParIni, const QDate& today);

// Rewrites the database file compactly: VACUUM INTO a temporary file next to it, check
// it, then replace the database file atomically. Fails (returns false, file untouched)
// when the file is missing, is not a database, or another process holds it open. A
// journal left behind by a crash is rolled back by SQLite first, never just deleted.
bool CompactDatabase(const QString& dbFile);

// Compacts when due and, only on success, writes today's date ("YYYY-MM-DD") as
// `LastCompactDate`. Never raises. Returns true when a compaction ran and succeeded.
bool CompactIfDue(const QString& dbFile, const QString& sysParIni, const QDate& today = QDate::currentDate());

// Deletes the bills older than `OnlySaveNearDays` days (a value that is not a whole
// number counts as 0, which keeps everything) and the goods lines without a bill, in one
// transaction; rolls back silently on any error. Returns the number of bills deleted.
int RunRetention(QSqlDatabase db);

}  // namespace tovana::storage
