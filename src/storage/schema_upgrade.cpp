#include "storage/schema_upgrade.h"

#include <QHash>
#include <QSqlQuery>

#include "common/errors.h"
#include "storage/connection.h"
#include "storage/data_access.h"
#include "storage/table_defs.h"

namespace tovana::storage {
namespace {

// Indexes the program's own queries rely on, so that what a save and the list read does not
// grow with the number of bills: goods lines by bill; bills by date, name and nickname (the
// duplicate-recipient check), by company and number (the largest number + 1) and by company
// in entry order (the last entered number + 1), and the columns of the list's footer sums.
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
    {"ix_qh_expressList_shipType_FNo", "qh_expressList",
     "CREATE INDEX IF NOT EXISTS ix_qh_expressList_shipType_FNo ON qh_expressList(shipType,FNo)"},
    {"ix_qh_expressList_shipType_ID", "qh_expressList",
     "CREATE INDEX IF NOT EXISTS ix_qh_expressList_shipType_ID ON qh_expressList(shipType,ID)"},
    // The list's footer sums every bill when no filter narrows it: this holds the summed
    // columns alone, a fraction of the table to read.
    {"ix_qh_expressList_sums", "qh_expressList",
     "CREATE INDEX IF NOT EXISTS ix_qh_expressList_sums ON qh_expressList(Postage,TotalAmount,TotalMoney)"},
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

// A name for a statement text: always between double quotes, inner ones doubled, so that
// names with blanks, keywords or quotes of a database's own tables and columns stay names.
QString Quote(const QString& name) {
    QString inner = name;
    return u'"' + inner.replace(u'"', QStringLiteral("\"\"")) + u'"';
}

// The name a column definition starts with, without its quotes ("a b", [a b], `a`, 'a').
QString FirstIdentifier(const QString& text) {
    if (text.isEmpty())
        return {};
    const QChar open = text.front();
    if (open == u'"' || open == u'`' || open == u'\'' || open == u'[') {
        const QChar close = open == u'[' ? u']' : open;
        QString name;
        for (qsizetype i = 1; i < text.size(); ++i) {
            if (text[i] == close) {
                // A doubled quote stands for itself (not for "]").
                if (close != u']' && i + 1 < text.size() && text[i + 1] == close) {
                    name += close;
                    ++i;
                    continue;
                }
                return name;
            }
            name += text[i];
        }
        return name;
    }
    qsizetype end = 0;
    while (end < text.size() && !text[end].isSpace() && text[end] != u'(')
        ++end;
    return text.left(end);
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
        // A name may be written "name(" only for constraints like PRIMARY KEY(...).
        const QString firstWord = text.section(u' ', 0, 0).section(u'(', 0, 0).toUpper();
        if (constraintWords.contains(firstWord)) {
            result.append({QString(), text});
        } else {
            result.append({FirstIdentifier(text), text});
        }
    }
    return result;
}

// A failed upgrade: which table and column, and why, in the words of the user.
class UpgradeError : public AppError {
  public:
    using AppError::AppError;
};

UpgradeError UpgradeFailed(const QString& table, const QString& column, const QString& reason,
                           const QString& detail = {}) {
    QString text =
        QStringLiteral("数据库结构升级未能完成，所有改动均已撤销，程序仍使用原来的数据库结构。\n表：") +
        table;
    if (!column.isEmpty())
        text += QStringLiteral("\n列：") + column;
    text += QStringLiteral("\n原因：") + reason;
    if (!detail.isEmpty())
        text += QStringLiteral("\n错误信息：") + detail;
    return UpgradeError(text);
}

QString KindName(const QString& type) {
    if (type == QLatin1String("view"))
        return QStringLiteral("视图");
    if (type == QLatin1String("index"))
        return QStringLiteral("索引");
    if (type == QLatin1String("trigger"))
        return QStringLiteral("触发器");
    return QStringLiteral("对象");
}

bool StartsWithUser(const QString& name) {
    return name.left(5).toLower() == QLatin1String("user_");
}

bool Addable(const QString& columnDdl) {
    // ALTER TABLE ADD COLUMN takes neither keys nor expression defaults.
    return !columnDdl.contains(QLatin1String("PRIMARY KEY"), Qt::CaseInsensitive) &&
           !columnDdl.contains(QLatin1String("DEFAULT ("), Qt::CaseInsensitive);
}

// The upgrade's one write transaction, taken at once (BEGIN IMMEDIATE); rolled back unless
// committed.
class ImmediateTransaction {
  public:
    explicit ImmediateTransaction(QSqlDatabase db) : db_(db) { Exec(db_, QStringLiteral("BEGIN IMMEDIATE")); }
    ~ImmediateTransaction() {
        if (open_) {
            QSqlQuery q(db_);
            q.exec(QStringLiteral("ROLLBACK"));
        }
    }
    void commit() {
        Exec(db_, QStringLiteral("COMMIT"));
        open_ = false;
    }

  private:
    QSqlDatabase db_;
    bool open_ = true;
};

class Upgrader {
  public:
    explicit Upgrader(QSqlDatabase db) : db_(db) {}

    QStringList run() {
        // One write transaction: what the upgrade reads cannot change under it (another
        // process starting at the same time waits, then finds nothing left to do), and an
        // upgrade that fails half-way leaves the file as it was.
        ImmediateTransaction whole(db_);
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
            try {
                if (it == tables.constEnd()) {
                    for (const SchemaObject& o : schema) {
                        if (o.name.compare(def.name, Qt::CaseInsensitive) == 0)
                            throw UpgradeFailed(
                                def.name, QString(),
                                QStringLiteral(
                                    "数据库中已有同名的%1“%2”，无法建立该表；请删除或改名后重新启动")
                                    .arg(KindName(o.type), o.name));
                    }
                    exec(SqliteCreateTable(def.name, def.definition));
                } else {
                    upgradeTable(*it, def, schema);
                }
            } catch (const UpgradeError&) {
                throw;
            } catch (const AppError& e) {
                throw UpgradeFailed(def.name, QString(), QStringLiteral("数据库语句执行失败"), e.message());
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
                    exec(QStringLiteral("DROP TABLE ") + Quote(name));
            }
        }
        whole.commit();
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
        QList<QPair<QString, int>> limits;  // text columns and their sizes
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
                if ((*d)->isVarChar())
                    limits.append({f.column, (*d)->size});
                if (ddl.simplified() != f.text)
                    dropsOrChanges = true;
                wanted.append({f.column, ddl});
                if ((*d)->notNull && !SqliteDefaultExpression(**d).isEmpty()) {
                    copied << f.column;
                    copyExprs << QStringLiteral("COALESCE(%1,%2)")
                                     .arg(Quote(f.column), SqliteDefaultExpression(**d));
                    continue;
                }
            } else {
                wanted << f;
            }
            copied << f.column;
            copyExprs << Quote(f.column);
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

        // Texts longer than a column now allows would stop the copy: say which, and cut nothing.
        for (const auto& [column, size] : limits) {
            QSqlQuery q = Select(db_,
                                 QStringLiteral("SELECT count(*) FROM %1 WHERE length(%2)>?")
                                     .arg(Quote(table.name), Quote(column)),
                                 {size});
            const qint64 tooLong = q.next() ? q.value(0).toLongLong() : 0;
            if (tooLong > 0)
                throw UpgradeFailed(table.name, column,
                                    QStringLiteral("有 %1 行的内容超过 %2 个字符，超出新的长度限制；"
                                                   "请缩短这些内容后重新启动")
                                        .arg(tooLong)
                                        .arg(size));
        }

        bool inPlace = !dropsOrChanges;
        for (const QString& ddl : added)
            inPlace = inPlace && Addable(ddl);
        if (inPlace) {
            for (const QString& ddl : added)
                exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(Quote(table.name), ddl));
        } else {
            rebuild(table, wanted, copied, copyExprs, schema);
        }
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
        exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(Quote(temp)));
        exec(QStringLiteral("CREATE TABLE %1(\n  %2\n)")
                 .arg(Quote(temp), parts.join(QStringLiteral(",\n  "))));
        if (!copied.isEmpty()) {
            QStringList columns;
            for (const QString& c : copied)
                columns << Quote(c);
            exec(QStringLiteral("INSERT INTO %1(%2) SELECT %3 FROM %4")
                     .arg(Quote(temp), columns.join(u','), copyExprs.join(u','), Quote(table.name)));
        }
        exec(QStringLiteral("DROP TABLE ") + Quote(table.name));
        // The rename leaves views and triggers of other tables as they are written (they
        // name the table, which is back under its name at the end).
        Exec(db_, QStringLiteral("PRAGMA legacy_alter_table=ON"));
        try {
            exec(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(Quote(temp), Quote(table.name)));
        } catch (...) {
            Exec(db_, QStringLiteral("PRAGMA legacy_alter_table=OFF"));
            throw;
        }
        Exec(db_, QStringLiteral("PRAGMA legacy_alter_table=OFF"));
        if (sequence >= 0) {
            Exec(db_, QStringLiteral("UPDATE sqlite_sequence SET seq=max(seq,?) WHERE name=?"),
                 {sequence, table.name});
        }
        for (const SchemaObject& o : schema) {
            if ((o.type != QLatin1String("index") && o.type != QLatin1String("trigger")) || o.sql.isEmpty())
                continue;
            if (o.table.compare(table.name, Qt::CaseInsensitive) != 0)
                continue;
            // Indexes and triggers went with the old table. One over a dropped column cannot
            // come back; the others must.
            QSqlQuery q(db_);
            if (q.exec(o.sql))
                executed_ << o.sql;
        }
    }

    QSqlDatabase db_;
    QStringList executed_;
};

// The upgrade of a server, in one transaction under the upgrade's advisory lock: a second
// station waits for the first and then finds nothing left to do.
class PostgresUpgrader {
  public:
    explicit PostgresUpgrader(QSqlDatabase db) : db_(db) {}

    QStringList run() {
        Transaction whole(db_);
        Exec(db_, QStringLiteral("SELECT pg_advisory_xact_lock(?)"), {kUpgradeLockKey});
        if (!hasCitext())
            exec(QStringLiteral("CREATE EXTENSION IF NOT EXISTS citext"));
        QHash<QString, QSet<QString>> columns;  // lower-cased table -> lower-cased columns
        {
            QSqlQuery q =
                Select(db_, QStringLiteral("SELECT table_name, column_name FROM information_schema.columns "
                                           "WHERE table_schema = current_schema()"));
            while (q.next())
                columns[q.value(0).toString().toLower()].insert(q.value(1).toString().toLower());
        }
        QSet<QString> constraints;  // lower-cased table + "|" + constraint name
        {
            QSqlQuery q =
                Select(db_, QStringLiteral("SELECT c.relname, k.conname FROM pg_constraint k "
                                           "JOIN pg_class c ON c.oid = k.conrelid "
                                           "WHERE c.relnamespace = current_schema()::regnamespace"));
            while (q.next())
                constraints.insert(q.value(0).toString().toLower() + u'|' + q.value(1).toString());
        }
        for (const TableDef& def : TableDefs()) {
            const QString table = def.name.toLower();
            try {
                if (!columns.contains(table)) {
                    exec(PostgresCreateTable(def.name, def.definition));
                    continue;
                }
                const ParsedTableDef parsed = ParseTableDef(def.definition);
                for (const ColumnDef& c : parsed.columns) {
                    if (columns[table].contains(c.name.toLower())) {
                        if (c.isVarChar() && c.size > 0) {
                            // A text column whose length changed gets its new check.
                            const QString name = QStringLiteral("length(%1)<=%2").arg(c.name).arg(c.size);
                            if (!constraints.contains(table + u'|' + name))
                                recheckLength(def.name, c, name);
                        }
                        continue;
                    }
                    exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(def.name, PostgresColumnDdl(c)));
                }
            } catch (const UpgradeError&) {
                throw;
            } catch (const AppError& e) {
                throw UpgradeFailed(def.name, QString(), QStringLiteral("数据库语句执行失败"), e.message());
            }
        }
        for (const ExtraIndex& ix : kExtraIndexes)
            Exec(db_, QString::fromLatin1(ix.sql));
        // The row every save locks while it numbers a bill (bills/numbering).
        Exec(db_,
             QStringLiteral("INSERT INTO ComSys(ParName,ParVal) SELECT ?, '' "
                            "WHERE NOT EXISTS (SELECT 1 FROM ComSys WHERE ParName = ?)"),
             {QStringLiteral("BillNoSource"), QStringLiteral("BillNoSource")});
        whole.commit();
        return executed_;
    }

  private:
    bool hasCitext() {
        QSqlQuery q = Select(db_, QStringLiteral("SELECT 1 FROM pg_extension WHERE extname = 'citext'"));
        return q.next();
    }

    void recheckLength(const QString& table, const ColumnDef& c, const QString& name) {
        QSqlQuery q =
            Select(db_, QStringLiteral("SELECT count(*) FROM %1 WHERE char_length(%2)>?").arg(table, c.name),
                   {c.size});
        const qint64 tooLong = q.next() ? q.value(0).toLongLong() : 0;
        if (tooLong > 0)
            throw UpgradeFailed(table, c.name,
                                QStringLiteral("有 %1 行的内容超过 %2 个字符，超出新的长度限制；"
                                               "请缩短这些内容后重新启动")
                                    .arg(tooLong)
                                    .arg(c.size));
        // The column's earlier length check goes; the new one takes its place.
        QSqlQuery old = Select(
            db_,
            QStringLiteral("SELECT k.conname FROM pg_constraint k JOIN pg_class c ON c.oid = k.conrelid "
                           "WHERE c.relnamespace = current_schema()::regnamespace AND c.relname = ? "
                           "AND k.contype = 'c' AND k.conname LIKE ?"),
            {table.toLower(), QStringLiteral("length(") + LikeEscape(c.name) + QStringLiteral(")<=%")});
        QStringList drop;
        while (old.next())
            drop << old.value(0).toString();
        for (const QString& d : drop)
            exec(QStringLiteral("ALTER TABLE %1 DROP CONSTRAINT %2").arg(table, Quote(d)));
        exec(QStringLiteral("ALTER TABLE %1 ADD CONSTRAINT %2 CHECK(char_length(%3)<=%4)")
                 .arg(table, Quote(name), c.name)
                 .arg(c.size));
    }

    void exec(const QString& sql) {
        Exec(db_, sql);
        executed_ << sql;
    }

    QSqlDatabase db_;
    QStringList executed_;
};

}  // namespace

QStringList UserTables(QSqlDatabase db) {
    QStringList names;
    if (IsPostgres(db)) {
        QSqlQuery q =
            Select(db, QStringLiteral("SELECT table_name FROM information_schema.tables "
                                      "WHERE table_schema = current_schema() AND table_type = 'BASE TABLE' "
                                      "ORDER BY table_name"));
        while (q.next())
            names << q.value(0).toString();
        return names;
    }
    QSqlQuery q = Select(db, QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' "
                                            "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY rowid"));
    while (q.next())
        names << q.value(0).toString();
    return names;
}

QStringList UpgradeSchema(QSqlDatabase db) {
    if (IsPostgres(db))
        return PostgresUpgrader(db).run();
    return Upgrader(db).run();
}

void RunFormulaFixUp(QSqlDatabase db) {
    Exec(db, QStringLiteral("update ppvchfmt set FFml=? where FFml=?"),
         {QStringLiteral("商家编码"), QStringLiteral("货号")});
}

}  // namespace tovana::storage
