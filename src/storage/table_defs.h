#pragma once
// The one authoritative layout of every table, as definition texts in the Jet dialect
// ("name Type(size) null|not null default value", comma separated, ending in a
// "Primary Key(...)" clause), and their translation into the DDL of either engine: SQLite
// (the data folder's file) and PostgreSQL (a server several stations share).
#include <QList>
#include <QString>
#include <QStringList>

namespace tovana::storage {

struct TableDef {
    QString name;        // e.g. "ppvchfmt"
    QString definition;  // the column definitions, exactly as the upgrade consumes them
};

// The definitions in their fixed order.
const QList<TableDef>& TableDefs();

// One column definition read from a definition text.
struct ColumnDef {
    QString name;
    QString typeWord;  // as written: "VarChar", "Integer", "Counter", ...
    int size = 0;      // for VarChar(n)
    bool notNull = false;
    QString defaultValue;  // as written: "\"\"", "0", "False", "Date()"; empty when none

    bool isVarChar() const;
    bool isNumeric() const;  // "NUMERIC(p,s)" columns, re-declared like VarChar
};

struct ParsedTableDef {
    QList<ColumnDef> columns;
    QStringList primaryKey;  // column names of the Primary Key clause
};

// Splits a definition text the way the upgrade does: column by column up to the
// "Primary Key" clause.
ParsedTableDef ParseTableDef(const QString& definition);

// The length limit of a text column (VarChar(n)) of a table; 0 for a column without one
// (numbers, long texts) or one that is not there. Names compare without regard to case.
int ColumnLength(const QString& table, const QString& column);

// The SQLite column definition of one column (name, type, COLLATE, NOT NULL, DEFAULT,
// CHECK). `autoIncrementKey` marks the Counter column that is the table's single key.
QString SqliteColumnDdl(const ColumnDef& column, bool autoIncrementKey = false);

// The full "CREATE TABLE" statement for a definition.
QString SqliteCreateTable(const QString& table, const QString& definition);

// The SQL default expression of a definition default ("\"\"" -> '', False -> 0,
// Date() -> today at midnight); empty when none.
QString SqliteDefaultExpression(const ColumnDef& column);

// The PostgreSQL column definition of one column. Text columns are `citext` (compared
// without regard to case, as SQLite's NOCASE), and every length or range check is a named
// constraint whose name reads as SQLite's check text ("length(toAdd)<=255",
// "FAlign BETWEEN -32768 AND 32767"), so a refused write names its column on both engines.
// `identityKey` marks the Counter column that is the table's single key.
QString PostgresColumnDdl(const ColumnDef& column, bool identityKey = false);

// The full "CREATE TABLE" statement for a definition on PostgreSQL.
QString PostgresCreateTable(const QString& table, const QString& definition);

// The PostgreSQL default expression of a definition default; empty when none.
QString PostgresDefaultExpression(const ColumnDef& column);

// The Counter column that is the single key of a table (its auto-number); empty when none.
QString IdentityColumn(const QString& definition);

}  // namespace tovana::storage
