#pragma once
// Brings any database file to the layout of the table definitions without losing data:
// missing tables are created, missing columns added, text columns re-declared with the
// definition's size and nullability, and leftovers named "user_..." dropped.
#include <QSqlDatabase>
#include <QStringList>

namespace tovana::storage {

// Runs the upgrade on the connection. On a PostgreSQL server the whole upgrade is one
// transaction under an advisory lock, so stations starting together upgrade once: missing
// tables, columns, length checks and indexes are added (the server's tables are ours from
// the start, so nothing is rebuilt or dropped there).
//
// On an SQLite file: Each table that must change is changed in one
// transaction (a rebuild keeps every row and id); the first failure raises AppError and
// ends the upgrade there. Returns the statements it executed (empty on an up-to-date file).
QStringList UpgradeSchema(QSqlDatabase db);

// Formula fix-up run after retention: whole formulas "货号" become "商家编码".
void RunFormulaFixUp(QSqlDatabase db);

// The advisory lock keys on a server: the upgrade, and the daily retention.
constexpr qint64 kUpgradeLockKey = 0x546f76616e6101;       // "Tovana" 1
constexpr qint64 kRetentionLockKey = 0x546f76616e6102;     // "Tovana" 2
constexpr qint64 kNumberSourceLockKey = 0x546f76616e6103;  // "Tovana" 3

// Names of the user tables of the database (SQLite's own tables left out; on a server the
// tables of the connection's current schema).
QStringList UserTables(QSqlDatabase db);

}  // namespace tovana::storage
