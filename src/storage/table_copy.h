#pragma once
// Copying every table of the definitions from one database to another, between the
// engines: the data folder's file to a server and back, and a server's snapshot into a
// file of the SQLite layout (backups).
#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <functional>

namespace tovana::storage {

struct CopiedTable {
    QString table;
    qint64 rows = 0;
};

// Brings both databases to the definitions' layout (UpgradeSchema), then in one
// transaction on `to` empties each defined table there and copies every row of `from` into
// it, ids included, NULL kept NULL. The row counts of both sides are compared table by
// table before the commit; a difference or any error rolls the whole copy back and raises
// AppError, leaving `to` as it was. On a server the auto-numbers continue after the
// highest copied id. `progress` (when given) is called after each table and may return
// false to cancel (AppError "已取消"). Returns the tables with their rows.
QList<CopiedTable> CopyAllTables(QSqlDatabase from, QSqlDatabase to,
                                 const std::function<bool(const CopiedTable&)>& progress = {});

}  // namespace tovana::storage
