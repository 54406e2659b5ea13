#pragma once
// Brings any database file to the layout of the table definitions without losing data:
// missing tables are created, missing columns added, text columns re-declared with the
// definition's size and nullability, and leftovers named "user_..." dropped.
#include <QSqlDatabase>
#include <QStringList>

namespace tovana::storage {

// Runs the upgrade on the connection. Each table that must change is changed in one
// transaction (a rebuild keeps every row and id); the first failure raises AppError and
// ends the upgrade there. Returns the statements it executed (empty on an up-to-date file).
QStringList UpgradeSchema(QSqlDatabase db);

// Formula fix-up run after retention: whole formulas "货号" become "商家编码".
void RunFormulaFixUp(QSqlDatabase db);

// Names of the user tables of the database (SQLite's own tables left out).
QStringList UserTables(QSqlDatabase db);

}  // namespace tovana::storage
