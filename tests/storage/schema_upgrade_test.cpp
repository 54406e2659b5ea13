/*
 * Tests the schema upgrade that brings a database file in line with eleven table definitions.
 * TableDefs holds each table's definition text, and ParseTableDef turns it into columns and a
 * primary key. UpgradeSchema compares the file with these definitions: it creates missing tables,
 * adds missing columns, rebuilds a table when a column must be redeclared, and drops user_
 * leftovers; it returns the statements it needed, which is empty for an up-to-date file. A rebuild
 * keeps rows, ids, the auto-number counter, the file's own extra columns, indexes and triggers; a
 * blocked upgrade is undone as a whole, with a message naming the table, the column and the
 * reason.
 */
#include <gtest/gtest.h>

#include <QSqlError>
#include <QSqlQuery>

#include "common/errors.h"
#include "storage/data_access.h"
#include "storage/schema_upgrade.h"
#include "storage/table_defs.h"
#include "support/storage_fixture.h"

using namespace tovana;
using namespace tovana::storage;
using tovana::test::StorageTest;

TEST(TableDefs, DefinitionsParseIntoTheirColumns) {
    // The eleven definitions keep a fixed order, because the cases look them up by index.
    ASSERT_EQ(TableDefs().size(), 11);
    struct Case {
        int index;
        const char* table;
        int columns;
        const char* key;
    } cases[] = {
        {0, "ppvchfmt", 34, "id"},
        {1, "ppvchfmt_BarCode", 6, "FCode,FFlag"},
        {2, "pppgsets", 4, "id"},
        {3, "comsys", 3, "id"},
        {4, "qh_expressList", 22, "ID"},
        {5, "qh_expressDetail", 11, "ID"},
        {6, "qh_EPFList", 5, "ID"},
        {7, "qh_fromInfo", 10, "ID"},
        {8, "toInfo", 10, "id"},
        {9, "shipType", 4, "ID"},
        {10, "qh_captured", 4, "Stamp,FileHash"},
    };
    for (const Case& c : cases) {
        const TableDef& def = TableDefs()[c.index];
        EXPECT_EQ(def.name, c.table);
        const ParsedTableDef parsed = ParseTableDef(def.definition);
        EXPECT_EQ(parsed.columns.size(), c.columns) << c.table;
        EXPECT_EQ(parsed.primaryKey.join(','), c.key) << c.table;
    }
    // Column 3 of pppgsets has a length of 252, NOT NULL, and a default written as a double-quoted
    // empty string, which the missing-column test finds in the table as DEFAULT ''.
    const ColumnDef fvalue = ParseTableDef(TableDefs()[2].definition).columns[3];
    EXPECT_EQ(fvalue.name, "FValue");
    EXPECT_EQ(fvalue.size, 252);
    EXPECT_TRUE(fvalue.notNull);
    EXPECT_EQ(fvalue.defaultValue, "\"\"");
}

TEST_F(StorageTest, EmptyFileGetsEveryTableWithKeysAndNoRows) {
    CreateDb();
    UpgradeSchema(db());
    const QStringList tables = UserTables(db());
    // A new file gets exactly the eleven defined tables, all of them empty.
    ASSERT_EQ(tables.size(), 11);
    for (const QString& t : tables)
        EXPECT_EQ(Count("SELECT count(*) FROM " + t), 0) << t.toStdString();
    // A single key becomes INTEGER PRIMARY KEY AUTOINCREMENT, while a compound key becomes a
    // table-level PRIMARY KEY.
    EXPECT_TRUE(TableSql("qh_expressList").contains("ID INTEGER PRIMARY KEY AUTOINCREMENT"));
    EXPECT_TRUE(TableSql("ppvchfmt_BarCode").contains("PRIMARY KEY(FCode,FFlag)"));

    // Defaults as declared, Date() as today at midnight.
    Exec(db(), "INSERT INTO qh_expressList(FNo) VALUES('A1')");
    QSqlQuery q = Select(db(), "SELECT FDate, Printed, Postage, toName FROM qh_expressList");
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), QDate::currentDate().toString("yyyy-MM-dd") + " 00:00:00");
    EXPECT_EQ(q.value(1).toInt(), 0);
    EXPECT_EQ(q.value(2).toInt(), 0);
    EXPECT_EQ(q.value(3).toString(), "");

    // An up-to-date file needs no statement at all.
    EXPECT_EQ(UpgradeSchema(db()), QStringList());
}

TEST_F(StorageTest, DatabaseRefusesValuesTheColumnsCannotHold) {
    CreateDb();
    UpgradeSchema(db());
    // FNo holds 20 characters, so 20 pass and 21 fail. Fifty Chinese characters fit into toName,
    // because the limit counts characters, not bytes. qh_expressList.shipType refuses 256, while
    // shipType.ID accepts 255. SeqNum accepts −32768 and refuses 32768, and FValue refuses NULL.
    struct Case {
        const char* sql;
        bool ok;
    } cases[] = {
        {"INSERT INTO qh_expressList(FNo) VALUES('12345678901234567890')", true},
        {"INSERT INTO qh_expressList(FNo) VALUES('123456789012345678901')", false},
        {"INSERT INTO qh_expressList(toName) "
         "VALUES('"
         "张三张三张三张三张三张三张三张三张三张三张三张三张三张三张三张三张三张三张三张三张三张三张三张三张"
         "三')",
         true},
        {"INSERT INTO qh_expressList(shipType) VALUES(256)", false},
        {"INSERT INTO qh_expressDetail(SeqNum) VALUES(32768)", false},
        {"INSERT INTO qh_expressDetail(SeqNum) VALUES(-32768)", true},
        {"INSERT INTO pppgsets(FCode,FFlag,FValue) VALUES('a','b',NULL)", false},
        {"INSERT INTO shipType(ID,shipName) VALUES(255,'x')", true},
    };
    // Each statement runs on its own query, so a refused statement does not affect the next case.
    for (const Case& c : cases) {
        QSqlQuery q(db());
        EXPECT_EQ(q.exec(c.sql), c.ok) << c.sql;
    }
    // Text compares without regard to case.
    EXPECT_EQ(Count("SELECT count(*) FROM shipType WHERE shipName='X'"), 1);
}

TEST_F(StorageTest, MissingColumnIsAddedWithTypeNullabilityAndDefault) {
    // The old pppgsets lacks FValue, and qh_expressList has only two columns. Inserting id 41 and
    // then deleting it leaves the counter at 41, while the highest row is 40.
    CreateDb({"CREATE TABLE pppgsets(id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, FCode TEXT, FFlag TEXT)",
              "INSERT INTO pppgsets(id,FCode,FFlag) VALUES(7,'VCHX','PAGE')",
              "CREATE TABLE qh_expressList(ID INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, FNo TEXT)",
              "INSERT INTO qh_expressList(ID,FNo) VALUES(41,'SF1')", "DELETE FROM qh_expressList WHERE ID=41",
              "INSERT INTO qh_expressList(ID,FNo) VALUES(40,'SF0')"});
    UpgradeSchema(db());
    EXPECT_EQ(Columns("pppgsets"), (QStringList{"id", "FCode", "FFlag", "FValue"}));
    QSqlQuery q = Select(db(), "SELECT id, FValue FROM pppgsets");
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 7);
    EXPECT_EQ(q.value(1).toString(), "");
    // The existing row is filled with the default '' rather than left NULL.
    EXPECT_FALSE(q.value(1).isNull());
    EXPECT_TRUE(TableSql("pppgsets")
                    .contains("FValue TEXT COLLATE NOCASE NOT NULL DEFAULT '' CHECK(length(FValue)<=252)"));

    // The bill table needs a rebuild (FDate's default is an expression): rows, ids and
    // the auto-number counter survive it.
    EXPECT_EQ(Columns("qh_expressList").size(), 22);
    QSqlQuery b = Select(db(), "SELECT ID, FNo, Printed FROM qh_expressList");
    ASSERT_TRUE(b.next());
    EXPECT_EQ(b.value(0).toInt(), 40);
    EXPECT_EQ(b.value(1).toString(), "SF0");
    EXPECT_EQ(b.value(2).toInt(), 0);
    Exec(db(), "INSERT INTO qh_expressList(FNo) VALUES('new')");
    // The new id is 42, not 41, so the counter moved with the rebuild instead of restarting from
    // the highest row.
    EXPECT_EQ(LastIdentity(), "42");
    EXPECT_EQ(UpgradeSchema(db()), QStringList());
}

TEST_F(StorageTest, VarCharIsRedeclaredOtherTypesAreLeftAlone) {
    // toName here is text limited to 10, toZip is REAL, and user_x is a leftover column;
    // qh_expressDetail declares ListID REAL and SeqNum TEXT.
    CreateDb(
        {"CREATE TABLE toInfo(id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, FType TEXT, "
         "toName TEXT COLLATE NOCASE DEFAULT '' CHECK(length(toName)<=10), toAdd TEXT, toUnit TEXT, "
         "toCity TEXT, toUnMPhone TEXT, toMphone TEXT, toZip REAL, clientID TEXT, myExtra TEXT, user_x TEXT)",
         "CREATE INDEX ix_toinfo_name ON toInfo(toName)",
         "INSERT INTO toInfo(id,toName,myExtra,user_x) VALUES(5,'李四','keep','drop')",
         "CREATE TABLE qh_expressDetail(ID INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, ListID REAL, "
         "SeqNum TEXT)"});
    UpgradeSchema(db());
    // toName now holds 50 characters; myExtra stays, user_x is gone; the index is back.
    EXPECT_TRUE(TableSql("toInfo").contains("CHECK(length(toName)<=50)"));
    EXPECT_TRUE(Columns("toInfo").contains("myExtra"));
    EXPECT_FALSE(Columns("toInfo").contains("user_x"));
    EXPECT_EQ(Count("SELECT count(*) FROM sqlite_master WHERE name='ix_toinfo_name'"), 1);
    QSqlQuery q = Select(db(), "SELECT id, toName, myExtra FROM toInfo");
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 5);
    EXPECT_EQ(q.value(1).toString(), QStringLiteral("李四"));
    EXPECT_EQ(q.value(2).toString(), "keep");
    // Twenty characters now fit, because the limit has grown from 10 to 50.
    Exec(db(), "UPDATE toInfo SET toName='12345678901234567890'");
    // Non-text columns keep the type they have; toZip is VarChar in the definition.
    EXPECT_TRUE(TableSql("qh_expressDetail").contains("ListID REAL"));
    EXPECT_TRUE(TableSql("qh_expressDetail").contains("SeqNum TEXT"));
    EXPECT_TRUE(TableSql("toInfo").contains("toZip TEXT COLLATE NOCASE DEFAULT '' CHECK(length(toZip)<=20)"));
    EXPECT_EQ(UpgradeSchema(db()), QStringList());
}

TEST_F(StorageTest, LeftoverUserTablesAreDroppedOtherTablesStay) {
    // After the upgrade the file holds the defined tables plus these two, so there are
    // more tables than definitions: "user_" leftovers go (any case), others stay.
    CreateDb({"CREATE TABLE USER_tmp(a)", "CREATE TABLE extra(a)", "INSERT INTO extra VALUES(1)"});
    UpgradeSchema(db());
    EXPECT_EQ(Count("SELECT count(*) FROM sqlite_master WHERE name='USER_tmp'"), 0);
    EXPECT_EQ(Count("SELECT count(*) FROM extra"), 1);
    // The eleven defined tables plus extra make 12; USER_tmp went because the prefix match ignores
    // case.
    EXPECT_EQ(UserTables(db()).size(), 12);
}

TEST_F(StorageTest, FailedRebuildKeepsTheTableAsItWas) {
    // A text longer than the definition allows cannot move into the re-declared column:
    // the upgrade stops with the database's error and the table keeps its rows.
    CreateDb(
        {"CREATE TABLE shipType(ID INTEGER NOT NULL PRIMARY KEY, shipName TEXT, website TEXT, isDefault "
         "INTEGER)",
         "INSERT INTO shipType VALUES(1, '" + QString(60, 'x') + "', '', 0)"});
    EXPECT_THROW(UpgradeSchema(db()), AppError);
    EXPECT_EQ(Count("SELECT count(*) FROM shipType"), 1);
    // The CREATE statement is exactly as it was, so the rebuild left no trace.
    EXPECT_EQ(TableSql("shipType"),
              "CREATE TABLE shipType(ID INTEGER NOT NULL PRIMARY KEY, shipName TEXT, website TEXT, isDefault "
              "INTEGER)");
}

// Names of a database's own columns and tables are names, whatever they hold; its
// triggers survive the rebuild of their table.
TEST_F(StorageTest, OwnNamesWithBlanksKeywordsAndQuotesAndTriggersSurvive) {
    CreateDb(
        {"CREATE TABLE toInfo(id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, toName TEXT, "
         "\"my note\" TEXT, \"order\" INTEGER, [select] TEXT)",
         "INSERT INTO toInfo(id,toName,\"my note\",\"order\",[select]) VALUES(3,'王五','n',7,'s')",
         "CREATE TABLE audit(what TEXT)",
         "CREATE TRIGGER toInfo_audit AFTER INSERT ON toInfo BEGIN INSERT INTO audit VALUES(new.toName); END",
         // A leftover whose name holds a quote: only it is dropped, never the table
         // its name seems to end at.
         "CREATE TABLE \"user_x\"\"y\"(a)", "CREATE TABLE user_x(a)", "INSERT INTO user_x VALUES(1)"});
    ASSERT_NO_THROW(UpgradeSchema(db()));
    // The quoted names come through the rebuild: "my note" with its blank, and "order" and
    // [select], which are SQL keywords.
    QSqlQuery q = Select(db(), "SELECT id, toName, \"my note\", \"order\", [select] FROM toInfo");
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 3);
    EXPECT_EQ(q.value(2).toString(), "n");
    EXPECT_EQ(q.value(3).toInt(), 7);
    EXPECT_EQ(q.value(4).toString(), "s");
    EXPECT_TRUE(TableSql("toInfo").contains("CHECK(length(toName)<=50)"));
    Exec(db(), "INSERT INTO toInfo(toName) VALUES('赵六')");
    // The AFTER INSERT trigger was recreated with its table, so the new row is logged.
    EXPECT_EQ(Count("SELECT count(*) FROM audit WHERE what='赵六'"), 1);
    // Both leftovers are gone, including user_x"y, whose name holds a quote.
    EXPECT_EQ(Count("SELECT count(*) FROM sqlite_master WHERE name LIKE 'user_x%'"), 0);
    EXPECT_EQ(UpgradeSchema(db()), QStringList());
}

// An upgrade that cannot complete changes nothing at all and says in Chinese which table
// and column stopped it and why.
TEST_F(StorageTest, BlockedUpgradeRollsBackAndSaysWhy) {
    struct Case {
        const char* what;
        QStringList statements;
        QStringList expected;  // parts of the message
    };
    const QList<Case> cases = {
        {"value longer than the new limit",
         {"CREATE TABLE shipType(ID INTEGER NOT NULL PRIMARY KEY, shipName TEXT, website TEXT, isDefault "
          "INTEGER)",
          "INSERT INTO shipType VALUES(1, '" + QString(60, 'x') + "', '', 0)",
          "INSERT INTO shipType VALUES(2, '" + QString(51, 'y') + "', '', 0)"},
         {QStringLiteral("表：shipType"), QStringLiteral("列：shipName"), QStringLiteral("有 2 行"),
          QStringLiteral("超过 50 个字符")}},
        {"view with a table's name",
         {"CREATE TABLE mine(a)", "CREATE VIEW toInfo AS SELECT a FROM mine"},
         {QStringLiteral("表：toInfo"), QStringLiteral("视图")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CreateDb(c.statements);
        // The table list is taken before the upgrade so it can be compared after the rollback.
        const QStringList before = UserTables(db());
        try {
            UpgradeSchema(db());
            FAIL() << "upgrade went through";
        } catch (const AppError& e) {
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("数据库结构升级未能完成，所有改动均已撤销")))
                << e.what();
            for (const QString& part : c.expected)
                EXPECT_TRUE(e.message().contains(part)) << e.what();
        }
        // Not even the tables before the blocked one were created.
        EXPECT_EQ(UserTables(db()), before);
    }
}

TEST_F(StorageTest, FormulaFixUpReplacesWholeFormulaOnly) {
    CreateDb();
    UpgradeSchema(db());
    Exec(db(), "INSERT INTO ppvchfmt(FCode,FFml) VALUES('a','货号'),('b','货号&规格'),('c','商家编码')");
    RunFormulaFixUp(db());
    QSqlQuery q = Select(db(), "SELECT FFml FROM ppvchfmt ORDER BY FCode");
    QStringList got;
    while (q.next())
        got << q.value(0).toString();
    // Rows are ordered by FCode a, b, c. Only the row whose whole formula matched is rewritten;
    // the combined formula in b keeps its part unchanged.
    EXPECT_EQ(got, (QStringList{QStringLiteral("商家编码"), QStringLiteral("货号&规格"),
                                QStringLiteral("商家编码")}));
}
