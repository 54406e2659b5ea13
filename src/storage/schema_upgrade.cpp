#include "storage/schema_upgrade.h"

#include <QHash>
#include <QSqlQuery>

#include "common/errors.h"
#include "storage/data_access.h"
#include "storage/table_defs.h"

namespace tovana::storage {
namespace {

// Indexes the program's own queries rely on (bills by date, name and nickname; goods lines
// by bill).
struct ExtraIndex {
    const char* name;
    const char* table;
    const char* sql;
};
const ExtraIndex kExtraIndexes[] = {
    {"ix_qh_expressDetail_ListID", "qh_expressDetail",
     "CREATE INDEX IF NOT EXISTS ix_qh_expressDetail_ListID ON qh_expressDetail(ListID)"},
    {"ix_qh_expressList_FDate", "qh_expressList",
     "CREATE INDEX IF NOT EXISTS ix_qh_expressList_FDate ON qh_expressList(FDate)"},
    // The duplicate-recipient check of every save looks bills up by name and nickname.
    {"ix_qh_expressList_toName", "qh_expressList",
     "CREATE INDEX IF NOT EXISTS ix_qh_expressList_toName ON qh_expressList(toName)"},
    {"ix_qh_expressList_clientID", "qh_expressList",
     "CREATE INDEX IF NOT EXISTS ix_qh_expressList_clientID ON qh_expressList(clientID)"},
};

struct SchemaObject {
    QString type;
    QString name;
    QString table;
    QString sql;
};

QList<SchemaObject> ReadSchema(QSqlDatabase db) {
    QList<SchemaObject> objects;
    QSqlQuery q = Select(db, QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master "
                                            "WHERE name NOT LIKE 'sqlite\\_%' ESCAPE '\\'"));
    while (q.next())
        objects.append(
            {q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString()});
    return objects;
}

// One part of a CREATE TABLE body: a column definition (with its name) or a table constraint.
struct Fragment {
    QString column;  // empty for a table constraint
    QString text;
};

QString Unquote(QString name) {
    if (name.size() >= 2 &&
        ((name.startsWith(u'"') && name.endsWith(u'"')) || (name.startsWith(u'`') && name.endsWith(u'`')) ||
         (name.startsWith(u'[') && name.endsWith(u']')) || (name.startsWith(u'\'') && name.endsWith(u'\''))))
        return name.mid(1, name.size() - 2);
    return name;
}

// Splits the body of a CREATE TABLE statement at its top-level commas, outside quotes
// and parentheses.
QList<Fragment> SplitCreateTable(const QString& sql) {
    QList<Fragment> result;
    const qsizetype open = sql.indexOf(u'(');
    const qsizetype close = sql.lastIndexOf(u')');
    if (open < 0 || close <= open)
        return result;
    const QString body = sql.mid(open + 1, close - open - 1);
    QStringList parts;
    QString current;
    int depth = 0;
    QChar quote;
    for (QChar c : body) {
        if (!quote.isNull()) {
            current += c;
            if (c == quote || (quote == u'[' && c == u']'))
                quote = QChar();
            continue;
        }
        if (c == u'\'' || c == u'"' || c == u'`' || c == u'[') {
            quote = c;
        } else if (c == u'(') {
            ++depth;
        } else if (c == u')') {
            --depth;
        } else if (c == u',' && depth == 0) {
            parts << current;
            current.clear();
            continue;
        }
        current += c;
    }
    parts << current;
    static const QStringList constraintWords = {QStringLiteral("CONSTRAINT"), QStringLiteral("PRIMARY"),
                                                QStringLiteral("UNIQUE"), QStringLiteral("CHECK"),
                                                QStringLiteral("FOREIGN")};
    for (const QString& p : parts) {
        const QString text = p.simplified();
        if (text.isEmpty())
            continue;
        QString first = text.section(u' ', 0, 0);
        // A name may be written "name(" only for constraints like PRIMARY KEY(...).
        const QString firstWord = first.section(u'(', 0, 0).toUpper();
        if (constraintWords.contains(firstWord)) {
            result.append({QString(), text});
        } else {
            result.append({Unquote(first), text});
        }
    }
    return result;
}

bool StartsWithUser(const QString& name) {
    return name.left(5).toLower() == QLatin1String("user_");
}

bool Addable(const QString& columnDdl) {
    // ALTER TABLE ADD COLUMN takes neither keys nor expression defaults.
    return !columnDdl.contains(QLatin1String("PRIMARY KEY"), Qt::CaseInsensitive) &&
           !columnDdl.contains(QLatin1String("DEFAULT ("), Qt::CaseInsensitive);
}

class Upgrader {
  public:
    explicit Upgrader(QSqlDatabase db) : db_(db) {}

    QStringList run() {
        const QList<SchemaObject> schema = ReadSchema(db_);
        QHash<QString, SchemaObject> tables;  // lower-cased name
        QSet<QString> indexes;
        for (const SchemaObject& o : schema) {
            if (o.type == QLatin1String("table"))
                tables.insert(o.name.toLower(), o);
            if (o.type == QLatin1String("index"))
                indexes.insert(o.name.toLower());
        }
        for (const TableDef& def : TableDefs()) {
            const auto it = tables.constFind(def.name.toLower());
            if (it == tables.constEnd()) {
                exec(SqliteCreateTable(def.name, def.definition));
            } else {
                upgradeTable(*it, def, schema);
            }
        }
        for (const ExtraIndex& ix : kExtraIndexes)
            if (!indexes.contains(QString::fromLatin1(ix.name).toLower()))
                exec(QString::fromLatin1(ix.sql));

        // Leftover tables of earlier versions go only when there are more tables than
        // definitions, so that a database with a table of its own is never emptied by mistake.
        const QStringList names = UserTables(db_);
        if (names.size() > TableDefs().size()) {
            for (const QString& name : names) {
                if (!StartsWithUser(name))
                    continue;
                bool defined = false;
                for (const TableDef& def : TableDefs())
                    defined = defined || def.name.compare(name, Qt::CaseInsensitive) == 0;
                if (!defined)
                    exec(QStringLiteral("DROP TABLE \"%1\"").arg(name));
            }
        }
        return executed_;
    }

  private:
    void exec(const QString& sql) {
        Exec(db_, sql);
        executed_ << sql;
    }

    void upgradeTable(const SchemaObject& table, const TableDef& def, const QList<SchemaObject>& schema) {
        const ParsedTableDef parsed = ParseTableDef(def.definition);
        const QList<Fragment> existing = SplitCreateTable(table.sql);
        QHash<QString, const ColumnDef*> defined;
        for (const ColumnDef& c : parsed.columns)
            defined.insert(c.name.toLower(), &c);

        QList<Fragment> wanted;
        QStringList copied;     // columns whose data moves over
        QStringList copyExprs;  // the expression that reads each of them
        bool dropsOrChanges = false;
        QSet<QString> present;
        for (const Fragment& f : existing) {
            if (f.column.isEmpty()) {
                wanted << f;
                continue;
            }
            const QString key = f.column.toLower();
            present.insert(key);
            const auto d = defined.constFind(key);
            if (d == defined.constEnd()) {
                if (StartsWithUser(f.column)) {
                    dropsOrChanges = true;
                    continue;
                }
                wanted << f;
            } else if (((*d)->isVarChar() || (*d)->isNumeric()) &&
                       !f.text.contains(QLatin1String("PRIMARY KEY"), Qt::CaseInsensitive)) {
                const QString ddl = SqliteColumnDdl(**d);
                if (ddl.simplified() != f.text)
                    dropsOrChanges = true;
                wanted.append({f.column, ddl});
                if ((*d)->notNull && !SqliteDefaultExpression(**d).isEmpty()) {
                    copied << f.column;
                    copyExprs
                        << QStringLiteral("COALESCE(%1,%2)").arg(f.column, SqliteDefaultExpression(**d));
                    continue;
                }
            } else {
                wanted << f;
            }
            copied << f.column;
            copyExprs << f.column;
        }
        QStringList added;
        for (const ColumnDef& c : parsed.columns) {
            if (present.contains(c.name.toLower()))
                continue;
            const QString ddl = SqliteColumnDdl(c);
            // New columns go after the existing ones, before any table constraint.
            qsizetype at = wanted.size();
            while (at > 0 && wanted[at - 1].column.isEmpty())
                --at;
            wanted.insert(at, {c.name, ddl});
            added << ddl;
        }
        if (!dropsOrChanges && added.isEmpty())
            return;

        bool inPlace = !dropsOrChanges;
        for (const QString& ddl : added)
            inPlace = inPlace && Addable(ddl);
        Transaction tx(db_);
        if (inPlace) {
            for (const QString& ddl : added)
                exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(table.name, ddl));
        } else {
            rebuild(table, wanted, copied, copyExprs, schema);
        }
        tx.commit();
    }

    // Re-creates the table with the wanted columns inside the caller's transaction,
    // keeping every row, its id, the auto-number counter and the table's indexes.
    void rebuild(const SchemaObject& table, const QList<Fragment>& wanted, const QStringList& copied,
                 const QStringList& copyExprs, const QList<SchemaObject>& schema) {
        const QString temp = QStringLiteral("tovana_rebuild_") + table.name;
        QStringList parts;
        for (const Fragment& f : wanted)
            parts << f.text;
        qint64 sequence = -1;
        {
            QSqlQuery q =
                Select(db_, QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name=?"), {table.name});
            if (q.next())
                sequence = q.value(0).toLongLong();
        }
        exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(temp));
        exec(QStringLiteral("CREATE TABLE %1(\n  %2\n)").arg(temp, parts.join(QStringLiteral(",\n  "))));
        if (!copied.isEmpty()) {
            exec(QStringLiteral("INSERT INTO %1(%2) SELECT %3 FROM \"%4\"")
                     .arg(temp, copied.join(u','), copyExprs.join(u','), table.name));
        }
        exec(QStringLiteral("DROP TABLE \"%1\"").arg(table.name));
        exec(QStringLiteral("ALTER TABLE %1 RENAME TO \"%2\"").arg(temp, table.name));
        if (sequence >= 0) {
            Exec(db_, QStringLiteral("UPDATE sqlite_sequence SET seq=max(seq,?) WHERE name=?"),
                 {sequence, table.name});
        }
        for (const SchemaObject& o : schema) {
            if (o.type != QLatin1String("index") || o.sql.isEmpty())
                continue;
            if (o.table.compare(table.name, Qt::CaseInsensitive) != 0)
                continue;
            // An index over a dropped column cannot come back; the others must.
            QSqlQuery q(db_);
            if (q.exec(o.sql))
                executed_ << o.sql;
        }
    }

    QSqlDatabase db_;
    QStringList executed_;
};

}  // namespace

QStringList UserTables(QSqlDatabase db) {
    QStringList names;
    QSqlQuery q = Select(db, QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' "
                                            "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY rowid"));
    while (q.next())
        names << q.value(0).toString();
    return names;
}

QStringList UpgradeSchema(QSqlDatabase db) {
    return Upgrader(db).run();
}

void RunFormulaFixUp(QSqlDatabase db) {
    Exec(db, QStringLiteral("update ppvchfmt set FFml=? where FFml=?"),
         {QStringLiteral("商家编码"), QStringLiteral("货号")});
}

}  // namespace tovana::storage
