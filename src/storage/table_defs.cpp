/*
 * Holds the table definitions as text in a column syntax of their own, then parses that text and
 * turns it into DDL for SQLite or PostgreSQL. ParseTableDef splits a definition into ColumnDef
 * entries and a primary key list. The per-engine column functions map each type word to a storage
 * type, a DEFAULT expression and a range or length CHECK. A table whose only key column is a
 * Counter gets an autoincrement key on SQLite and an identity column on PostgreSQL. Other keys
 * become a trailing PRIMARY KEY clause. ColumnLength, IdentityColumn and the Create functions all
 * reparse the definition text on each call.
 */
#include "storage/table_defs.h"

#include <QRegularExpression>

namespace tovana::storage {

const QList<TableDef>& TableDefs() {
    // The list is built once, on the first call, and lives until the program ends. Each definition
    // lists columns separated by commas and ends with a Primary Key(...) clause.
    static const QList<TableDef> defs = {
        {QStringLiteral("ppvchfmt"),
         QStringLiteral(
             "id Counter not null,FCode VarChar(50) null default \"\",FFlag VarChar(50) null default \"\","
             "FCtrlName VarChar(50) null default \"\",FCaption VarChar(255) null default \"\","
             "FFml VarChar(255) null default \"\",FSuffix VarChar(255) null default \"\","
             "FPic VarChar(50) null default \"\",FLeft Integer null default 0,FTop Integer null default 0,"
             "FWidth Integer null default 0,FHeight Integer null default 0,FAlign smallint null default 0,"
             "FLayout smallint null default 0,FFntName VarChar(50) null default \"\","
             "FFntColor Integer null default 0,FFntHeight smallint null default 0,"
             "FFntStyle smallint null default 0,FTtlFntName VarChar(50) null default \"\","
             "FTtlFntColor Integer null default 0,FTtlFntHeight smallint null default 0,"
             "FTtlFntStyle smallint null default 0,FBodyRowCount Integer null default 0,"
             "FClmFlag smallint null default 0,FAuxCap VarChar(200) null default \"\","
             "FCapAlign smallint null default 0,FAutoSize VarChar(1) null default \"\","
             "FTransParent VarChar(1) null default \"\",FLineTop VarChar(1) null default \"\","
             "FLineLeft VarChar(1) null default \"\",FLineBot VarChar(1) null default \"\","
             "FLineRht VarChar(1) null default \"\",FReqSum VarChar(1) null default \"\","
             "FollowGrid VarChar(1) null default \"\",Primary Key(id)")},
        {QStringLiteral("ppvchfmt_BarCode"),
         QStringLiteral("FCode varchar(50) null default \"\",FFlag varchar(50) null default \"\","
                        "FType varchar(50) null default \"\",checkChar varchar(1) null default \"\","
                        "showCode varchar(1) null default \"\",tallGuardBars varchar(1) null default \"\","
                        "Primary Key(FCode,FFlag)")},
        {QStringLiteral("pppgsets"),
         QStringLiteral("id Counter not null,FCode VarChar(50) not null default \"\","
                        "FFlag VarChar(50) not null default \"\",FValue VarChar(252) not null default \"\","
                        "Primary Key(id)")},
        {QStringLiteral("comsys"), QStringLiteral("id Counter not null,ParName VarChar(50) null default \"\","
                                                  "ParVal VarChar(255) null default \"\",Primary Key(id)")},
        {QStringLiteral("qh_expressList"),
         QStringLiteral(
             "ID Counter not null,shipType byte null default 0,EPF integer null default 0,"
             "FNo VarChar(20) null default \"\",FDate DateTime null default Date(),"
             "fromInfo Integer null default 0,clientID VarChar(50) null default \"\","
             "toAdd VarChar(255) null default \"\",toName VarChar(50) null default \"\","
             "toUnMPhone VarChar(50) null default \"\",toMphone VarChar(50) null default \"\","
             "toZip VarChar(20) null default \"\",toCity VarChar(50) null default \"\","
             "toUnit VarChar(255) null default \"\",FMemo VarChar(255) null default \"\","
             "innerGoods VarChar(255) null default \"\",Postage money null default 0,"
             "TotalAmount money null default 0,TotalMoney money null default 0,FlagMemo memo null default "
             "\"\","
             "BuyerComment memo null default \"\",Printed bit null default False,Primary Key(ID)")},
        {QStringLiteral("qh_expressDetail"),
         QStringLiteral(
             "ID Counter not null,ListID integer null default 0,SeqNum smallint null default 0,"
             "ArtNo VarChar(20) null default \"\",GoodsName VarChar(255) null default \"\","
             "SPEC VarChar(255) null default \"\",Price money null default 0,"
             "Amount money null default 0,Discount money null default 0,FMoney money null default 0,"
             "OrderID_taobao varchar(20) null default \"\",Primary Key(ID)")},
        {QStringLiteral("qh_EPFList"),
         QStringLiteral(
             "ID Counter not null,FName VarChar(50) null default \"\",ExpressComp byte null default 0,"
             "isDefault byte null default 0,FHide bit null default False,Primary Key(ID)")},
        {QStringLiteral("qh_fromInfo"),
         QStringLiteral("ID Counter not null,fromAdd VarChar(255) null default \"\","
                        "fromUnit VarChar(255) null default \"\",fromName VarChar(50) null default \"\","
                        "fromUNMPhone VarChar(50) null default \"\",fromMPhone VarChar(50) null default \"\","
                        "fromZip VarChar(20) null default \"\",isDefault byte null default 0,"
                        "fromCity VarChar(50) null default \"\",fromMemo VarChar(255) null default \"\","
                        "Primary Key(ID)")},
        {QStringLiteral("toInfo"),
         QStringLiteral(
             "id Counter not null,FType VarChar(50) null default \"\",toName VarChar(50) null default \"\","
             "toAdd VarChar(255) null default \"\",toUnit VarChar(255) null default \"\","
             "toCity VarChar(50) null default \"\",toUnMPhone VarChar(50) null default \"\","
             "toMphone VarChar(50) null default \"\",toZip VarChar(20) null default \"\","
             "clientID VarChar(50) null default \"\",Primary Key(id)")},
        {QStringLiteral("shipType"),
         QStringLiteral(
             "ID byte not null,shipName varchar(50) null default \"\","
             "website varchar(255) null default \"\",isDefault byte null default 0,Primary Key(ID)")},
        // The one-click captures that made a bill: a hand-off file left behind by a capture
        // that ended after its commit is not captured twice.
        {QStringLiteral("qh_captured"),
         QStringLiteral("Stamp VarChar(20) not null default \"\",FileHash VarChar(64) not null default \"\","
                        "ListID integer null default 0,CaptureTime DateTime null default Date(),"
                        "Primary Key(Stamp,FileHash)")},
    };
    return defs;
}

bool ColumnDef::isVarChar() const {
    // The comparison ignores case, so "VarChar" and "varchar" both count.
    return typeWord.compare(QLatin1String("varchar"), Qt::CaseInsensitive) == 0;
}

bool ColumnDef::isNumeric() const {
    return typeWord.compare(QLatin1String("numeric"), Qt::CaseInsensitive) == 0;
}

namespace {

bool StartsWithPrimaryKey(const QString& text) {
    // Upper-casing first lets "Primary Key" in the definitions match.
    return text.toUpper().startsWith(QLatin1String("PRIMARY KEY"));
}

// The regex captures the name, the type word, the size text, the null clause and the rest after
// "default". For example, "FCode VarChar(50) null default \"\"" gives name FCode, type VarChar,
// size 50, notNull false and the default as the two-quote text.
ColumnDef ParseColumn(const QString& text) {
    // name Type[(size)] null|not null [default value]
    static const QRegularExpression re(
        QStringLiteral(
            "^(\\S+)\\s+([A-Za-z]+)(?:\\(([^)]*)\\))?\\s*(not\\s+null|null)?\\s*(?:default\\s+(.*))?$"),
        QRegularExpression::CaseInsensitiveOption);
    ColumnDef c;
    const auto m = re.match(text.trimmed());
    // When the text does not match, the first two space-separated words become name and type, and
    // the column keeps size 0, no NOT NULL and no default.
    if (!m.hasMatch()) {
        c.name = text.trimmed().section(QLatin1Char(' '), 0, 0);
        c.typeWord = text.trimmed().section(QLatin1Char(' '), 1, 1);
        return c;
    }
    c.name = m.captured(1);
    c.typeWord = m.captured(2);
    // Only the part before a comma is taken, so "10,2" gives 10. A missing size gives an empty
    // capture and therefore 0.
    c.size = m.captured(3).section(QLatin1Char(','), 0, 0).trimmed().toInt();
    // A missing null clause captures empty text, which reads as nullable.
    c.notNull = m.captured(4).toLower().startsWith(QLatin1String("not"));
    c.defaultValue = m.captured(5).trimmed();
    return c;
}

}  // namespace

// Both the table and the column are matched ignoring case. The result is the declared size only
// for varchar columns; every other type, and any unknown table or column, gives 0.
int ColumnLength(const QString& table, const QString& column) {
    for (const TableDef& def : TableDefs()) {
        if (def.name.compare(table, Qt::CaseInsensitive) != 0)
            continue;
        for (const ColumnDef& c : ParseTableDef(def.definition).columns) {
            if (c.name.compare(column, Qt::CaseInsensitive) == 0)
                return c.isVarChar() ? c.size : 0;
        }
    }
    return 0;
}

ParsedTableDef ParseTableDef(const QString& definition) {
    ParsedTableDef result;
    QString d = definition.trimmed();
    // Each pass removes one column from the front of d, until only the Primary Key clause or
    // nothing is left.
    while (!d.isEmpty() && !StartsWithPrimaryKey(d)) {
        QString c;
        // A size like NUMERIC(10,2) holds a comma: split at the first comma outside parentheses.
        int depth = 0;
        qsizetype cut = -1;
        for (qsizetype i = 0; i < d.size(); ++i) {
            if (d[i] == u'(')
                ++depth;
            else if (d[i] == u')')
                --depth;
            else if (d[i] == u',' && depth == 0) {
                cut = i;
                break;
            }
        }
        // No comma at depth zero means this is the last column, in a definition that has no
        // Primary Key clause.
        if (cut < 0) {
            c = d;
            d.clear();
        } else {
            c = d.left(cut);
            d = d.mid(cut + 1).trimmed();
        }
        result.columns << ParseColumn(c);
    }
    // The keys are taken between the first '(' and the last ')', trimmed, with blanks dropped. For
    // example, "Primary Key(Stamp,FileHash)" gives [Stamp, FileHash].
    if (StartsWithPrimaryKey(d)) {
        const qsizetype open = d.indexOf(u'(');
        const qsizetype close = d.lastIndexOf(u')');
        if (open >= 0 && close > open) {
            for (const QString& k : d.mid(open + 1, close - open - 1).split(u','))
                if (!k.trimmed().isEmpty())
                    result.primaryKey << k.trimmed();
        }
    }
    return result;
}

// An empty result means the column gets no DEFAULT clause at all.
QString SqliteDefaultExpression(const ColumnDef& column) {
    const QString v = column.defaultValue;
    if (v.isEmpty())
        return {};
    if (v == QLatin1String("\"\""))
        return QStringLiteral("''");
    if (v.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("0");
    if (v.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("1");
    // Date() becomes today's local date followed by midnight, in the same text form that datetime
    // columns hold.
    if (v.compare(QLatin1String("Date()"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("(date('now','localtime')||' 00:00:00')");
    if (v.compare(QLatin1String("Now()"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("(datetime('now','localtime'))");
    // Single quotes inside the text are doubled for SQL. For example, the quoted text it's becomes
    // 'it''s'.
    if (v.size() >= 2 && v.startsWith(u'"') && v.endsWith(u'"')) {
        QString inner = v.mid(1, v.size() - 2);
        inner.replace(QLatin1String("'"), QLatin1String("''"));
        return QLatin1Char('\'') + inner + QLatin1Char('\'');
    }
    bool ok = false;
    // Only a value that reads as a number is returned, and it is returned exactly as written. Any
    // other unquoted word is dropped.
    v.toDouble(&ok);
    return ok ? v : QString();
}

QString SqliteColumnDdl(const ColumnDef& c, bool autoIncrementKey) {
    const QString type = c.typeWord.toLower();
    // A key column returns at once, with no check and no default.
    if (autoIncrementKey)
        return c.name + QStringLiteral(" INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL");
    QString ddl = c.name;
    QString check;
    if (type == QLatin1String("varchar") || type == QLatin1String("char") || type == QLatin1String("text")) {
        // NOCASE makes comparisons of these columns ignore ASCII case. The length check is added
        // only when a size was given.
        ddl += QStringLiteral(" TEXT COLLATE NOCASE");
        if (c.size > 0)
            check = QStringLiteral("length(%1)<=%2").arg(c.name).arg(c.size);
    } else if (type == QLatin1String("memo")) {
        ddl += QStringLiteral(" TEXT COLLATE NOCASE");
    } else if (type == QLatin1String("integer") || type == QLatin1String("counter") ||
               type == QLatin1String("long")) {
        ddl += QStringLiteral(" INTEGER");
        // The check limits integer and counter columns to the 32-bit range, since SQLite's INTEGER
        // would store larger values.
        check = QStringLiteral("%1 BETWEEN -2147483648 AND 2147483647").arg(c.name);
    } else if (type == QLatin1String("smallint")) {
        ddl += QStringLiteral(" INTEGER");
        check = QStringLiteral("%1 BETWEEN -32768 AND 32767").arg(c.name);
    } else if (type == QLatin1String("byte")) {
        ddl += QStringLiteral(" INTEGER");
        check = QStringLiteral("%1 BETWEEN 0 AND 255").arg(c.name);
    } else if (type == QLatin1String("bit")) {
        ddl += QStringLiteral(" INTEGER");
        check = QStringLiteral("%1 IN (0,1)").arg(c.name);
    } else if (type == QLatin1String("money") || type == QLatin1String("numeric") ||
               type == QLatin1String("decimal")) {
        ddl += QStringLiteral(" NUMERIC");
    } else if (type == QLatin1String("datetime")) {
        // Datetimes are stored as text, with no check.
        ddl += QStringLiteral(" TEXT");
    } else {
        // An unknown type word is passed through, upper-cased.
        ddl += QLatin1Char(' ') + c.typeWord.toUpper();
    }
    // The clauses always come in the order NOT NULL, then DEFAULT, then CHECK.
    if (c.notNull)
        ddl += QStringLiteral(" NOT NULL");
    const QString dflt = SqliteDefaultExpression(c);
    if (!dflt.isEmpty())
        ddl += QStringLiteral(" DEFAULT ") + dflt;
    if (!check.isEmpty())
        ddl += QStringLiteral(" CHECK(") + check + QLatin1Char(')');
    return ddl;
}

namespace {

// A check's name on PostgreSQL: the check's own text, quoted (at most 63 bytes).
QString ConstraintName(const QString& text) {
    // The name keeps the first 63 characters of the check text and doubles any double quote. For
    // example, length(FCode)<=50 becomes "length(FCode)<=50".
    QString inner = text.left(63);
    return u'"' + inner.replace(u'"', QStringLiteral("\"\"")) + u'"';
}

// The Counter column that is the single key of a parsed definition, if any.
const ColumnDef* IdentityOf(const ParsedTableDef& def) {
    // Only a key of exactly one column can be an identity. The returned pointer points into
    // def.columns and is valid only while def lives.
    if (def.primaryKey.size() != 1)
        return nullptr;
    for (const ColumnDef& c : def.columns)
        if (def.primaryKey.first().compare(c.name, Qt::CaseInsensitive) == 0 &&
            c.typeWord.compare(QLatin1String("Counter"), Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

}  // namespace

QString IdentityColumn(const QString& definition) {
    const ParsedTableDef def = ParseTableDef(definition);
    const ColumnDef* c = IdentityOf(def);
    // The name is returned as the definition spells it; the result is empty when the table has no
    // identity.
    return c ? c->name : QString();
}

QString PostgresDefaultExpression(const ColumnDef& column) {
    const QString v = column.defaultValue;
    // Only Date() and Now() need PostgreSQL's own date functions; every other default is delegated
    // to the SQLite version.
    if (v.compare(QLatin1String("Date()"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("(to_char(localtimestamp,'YYYY-MM-DD')||' 00:00:00')");
    if (v.compare(QLatin1String("Now()"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("(to_char(localtimestamp,'YYYY-MM-DD HH24:MI:SS'))");
    // Quoted texts, numbers and the truth values read the same on both engines.
    return SqliteDefaultExpression(column);
}

QString PostgresColumnDdl(const ColumnDef& c, bool identityKey) {
    const QString type = c.typeWord.toLower();
    if (identityKey)
        return c.name + QStringLiteral(" integer GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY");
    QString ddl = c.name;
    QString check;
    if (type == QLatin1String("varchar") || type == QLatin1String("char") || type == QLatin1String("text")) {
        // citext compares without regard to case, standing in for SQLite's NOCASE.
        ddl += QStringLiteral(" citext");
        if (c.size > 0)
            check = QStringLiteral("length(%1)<=%2").arg(c.name).arg(c.size);
    } else if (type == QLatin1String("memo")) {
        ddl += QStringLiteral(" citext");
    } else if (type == QLatin1String("integer") || type == QLatin1String("counter") ||
               type == QLatin1String("long")) {
        // Wider than the range the check allows, so the named check refuses a value first.
        ddl += QStringLiteral(" bigint");
        check = QStringLiteral("%1 BETWEEN -2147483648 AND 2147483647").arg(c.name);
    } else if (type == QLatin1String("smallint")) {
        ddl += QStringLiteral(" integer");
        check = QStringLiteral("%1 BETWEEN -32768 AND 32767").arg(c.name);
    } else if (type == QLatin1String("byte")) {
        ddl += QStringLiteral(" integer");
        check = QStringLiteral("%1 BETWEEN 0 AND 255").arg(c.name);
    } else if (type == QLatin1String("bit")) {
        ddl += QStringLiteral(" integer");
        check = QStringLiteral("%1 IN (0,1)").arg(c.name);
    } else if (type == QLatin1String("money") || type == QLatin1String("numeric") ||
               type == QLatin1String("decimal")) {
        ddl += QStringLiteral(" numeric");
    } else if (type == QLatin1String("datetime")) {
        // The same "YYYY-MM-DD HH:MM:SS" text as in the file: it sorts and compares as a date.
        ddl += QStringLiteral(" text");
    } else {
        // An unknown type word is passed through, lower-cased.
        ddl += QLatin1Char(' ') + c.typeWord.toLower();
    }
    if (c.notNull)
        ddl += QStringLiteral(" NOT NULL");
    const QString dflt = PostgresDefaultExpression(c);
    if (!dflt.isEmpty())
        ddl += QStringLiteral(" DEFAULT ") + dflt;
    if (!check.isEmpty()) {
        // The constraint keeps the SQLite-style check text as its name, while the test itself uses
        // char_length. For example, it is named "length(FCode)<=50" but tests
        // char_length(FCode)<=50. All other checks are used unchanged.
        const QString test = check.startsWith(QLatin1String("length("))
                                 ? QStringLiteral("char_length(%1)<=%2").arg(c.name).arg(c.size)
                                 : check;
        ddl += QStringLiteral(" CONSTRAINT %1 CHECK(%2)").arg(ConstraintName(check), test);
    }
    return ddl;
}

QString PostgresCreateTable(const QString& table, const QString& definition) {
    const ParsedTableDef def = ParseTableDef(definition);
    const ColumnDef* identity = IdentityOf(def);
    QStringList parts;
    for (const ColumnDef& c : def.columns)
        parts << PostgresColumnDdl(c, &c == identity);
    // A separate PRIMARY KEY clause is added only when no identity column already declared the key
    // inline.
    if (!identity && !def.primaryKey.isEmpty())
        parts << QStringLiteral("PRIMARY KEY(") + def.primaryKey.join(QLatin1Char(',')) + QLatin1Char(')');
    return QStringLiteral("CREATE TABLE ") + table + QStringLiteral("(\n  ") +
           parts.join(QStringLiteral(",\n  ")) + QStringLiteral("\n)");
}

QString SqliteCreateTable(const QString& table, const QString& definition) {
    const ParsedTableDef def = ParseTableDef(definition);
    QStringList parts;
    bool keyInline = false;
    for (const ColumnDef& c : def.columns) {
        // This is the same single-Counter-key test that IdentityOf applies, repeated inline here.
        const bool autoKey = def.primaryKey.size() == 1 &&
                             def.primaryKey.first().compare(c.name, Qt::CaseInsensitive) == 0 &&
                             c.typeWord.compare(QLatin1String("Counter"), Qt::CaseInsensitive) == 0;
        keyInline = keyInline || autoKey;
        parts << SqliteColumnDdl(c, autoKey);
    }
    // A composite key, or a single key that is not a Counter, is declared as a trailing clause.
    if (!keyInline && !def.primaryKey.isEmpty())
        parts << QStringLiteral("PRIMARY KEY(") + def.primaryKey.join(QLatin1Char(',')) + QLatin1Char(')');
    return QStringLiteral("CREATE TABLE ") + table + QStringLiteral("(\n  ") +
           parts.join(QStringLiteral(",\n  ")) + QStringLiteral("\n)");
}

}  // namespace tovana::storage
