/*
 * Copies every defined table from one database into another inside a single pair of transactions.
 * The source is read through a snapshot transaction and the target is written through an ordinary
 * one. For each definition, one column list taken from ParseTableDef drives both the SELECT and
 * the prepared INSERT, so values line up by position. The two row counts are then checked, and on
 * PostgreSQL the identity sequence is moved past the copied ids. Any exception thrown before the
 * commits leaves both Transaction objects uncommitted.
 */
#include "storage/table_copy.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>

#include "common/errors.h"
#include "storage/connection.h"
#include "storage/data_access.h"
#include "storage/schema_upgrade.h"
#include "storage/table_defs.h"

namespace tovana::storage {
namespace {

qint64 RowCount(QSqlDatabase db, const QString& table) {
    // A query that yields no row gives -1. Because n is never negative, that always fails the
    // comparison in CopyAllTables.
    QSqlQuery q = Select(db, QStringLiteral("SELECT count(*) FROM %1").arg(table));
    return q.next() ? q.value(0).toLongLong() : -1;
}

// The identity of a copied table on a server continues after its highest id.
void ContinueIdentity(QSqlDatabase db, const QString& table, const QString& column) {
    // With is_called false, setval makes the next generated value equal to the given one. For
    // example, max(id) 41 gives next id 42, and an empty table gives 1. The names are lower-cased
    // for pg_get_serial_sequence because PostgreSQL folds unquoted identifiers to lower case.
    Exec(db,
         QStringLiteral(
             "SELECT setval(pg_get_serial_sequence(?, ?), coalesce((SELECT max(%2) FROM %1), 0) + 1, "
             "false)")
             .arg(table, column),
         {table.toLower(), column.toLower()});
}

}  // namespace

QList<CopiedTable> CopyAllTables(QSqlDatabase from, QSqlDatabase to,
                                 const std::function<bool(const CopiedTable&)>& progress) {
    // Both sides are upgraded before the transactions start, so every defined column exists on
    // each side when the column list is built.
    UpgradeSchema(from);
    UpgradeSchema(to);
    QList<CopiedTable> copied;
    // The source reads one committed state of every table while the copy runs, however
    // many bills other stations save meanwhile (a server backup of a million bills takes
    // minutes); it writes nothing there.
    Transaction reading(from, Transaction::Kind::SnapshotRead);
    Transaction writing(to);
    for (const TableDef& def : TableDefs()) {
        QStringList columns;
        QStringList markers;
        for (const ColumnDef& c : ParseTableDef(def.definition).columns) {
            columns << c.name;
            markers << QStringLiteral("?");
        }
        // The delete runs inside the writing transaction, so the target's old rows disappear only
        // when the whole copy commits.
        Exec(to, QStringLiteral("DELETE FROM %1").arg(def.name));
        const QString list = columns.join(u',');
        PreparedStatement insert(
            to, QStringLiteral("INSERT INTO %1(%2) VALUES(%3)").arg(def.name, list, markers.join(u',')));
        QSqlQuery rows = Select(from, QStringLiteral("SELECT %1 FROM %2").arg(list, def.name));
        qint64 n = 0;
        QVariantList values;
        while (rows.next()) {
            values.clear();
            for (int i = 0; i < columns.size(); ++i) {
                const QVariant v = rows.value(i);
                // A null of whatever type the source driver reports is passed on as an untyped
                // null QVariant.
                values << (v.isNull() ? QVariant() : v);
            }
            insert.run(values);
            ++n;
        }
        // Both counts are taken inside their transactions. The target count therefore sees the
        // uncommitted inserts, and the source count sees the same snapshot the rows came from.
        const qint64 source = RowCount(from, def.name);
        const qint64 target = RowCount(to, def.name);
        if (n != source || target != source)
            throw AppError(
                QStringLiteral("复制表 %1 时行数不一致（源 %2 行，目标 %3 行），所有改动均已撤销。")
                    .arg(def.name)
                    .arg(source)
                    .arg(target));
        const QString identity = IdentityColumn(def.definition);
        // Only a table whose single key is a Counter column has an identity; SQLite targets are
        // skipped.
        if (IsPostgres(to) && !identity.isEmpty())
            ContinueIdentity(to, def.name, identity);
        copied.append({def.name, n});
        // Cancelling throws before the commits, so the tables already copied are rolled back as
        // well.
        if (progress && !progress(copied.last()))
            throw AppError(QStringLiteral("已取消，所有改动均已撤销。"));
    }
    // The writing side commits first; the reading side wrote nothing, and committing it only ends
    // the snapshot.
    writing.commit();
    reading.commit();
    return copied;
}

}  // namespace tovana::storage
