/*
 * Checks the storage helpers against one freshly created and upgraded database: parameter and
 * page-set reads and writes, single-value lookups and existence checks, statement helpers, the
 * DataSet with its filter, sum and relocate, nested transactions, and how database failures turn
 * into AppError messages. Each test starts from the fixture's SetUp, so every table exists before
 * the test body runs. Values are bound as parameters throughout, and the tests check that
 * apostrophes, wildcards and case reach storage and comparison as typed. Refused writes are
 * expected to leave the earlier stored value in place.
 */
#include <gtest/gtest.h>

#include <QSqlError>
#include <QSqlQuery>

#include <functional>

#include "common/errors.h"
#include "storage/data_access.h"
#include "storage/data_set.h"
#include "storage/parameters.h"
#include "storage/schema_upgrade.h"
#include "support/storage_fixture.h"

using namespace tovana;
using namespace tovana::storage;
using tovana::test::StorageTest;

class DataAccessTest : public StorageTest {
  protected:
    // The order matters: the base fixture's setup first, then the database file, then the tables.
    void SetUp() override {
        StorageTest::SetUp();
        CreateDb();
        UpgradeSchema(db());
    }
};

TEST_F(DataAccessTest, ComSysReadWrite) {
    // A missing name returns the default exactly as passed, even when it is empty.
    EXPECT_EQ(ReadComSys("Missing", "dflt"), "dflt");
    EXPECT_EQ(ReadComSys("Missing", ""), "");
    // A value of only spaces stores the third argument instead, while " 1 " below is kept
    // untrimmed.
    WriteComSys("A", "   ", "0");
    EXPECT_EQ(ReadComSys("A", "x"), "0");
    WriteComSys("A", " 1 ", "0");
    EXPECT_EQ(ReadComSys("A", "x"), " 1 ");
    // The second write to A updated the row rather than adding one.
    EXPECT_EQ(Count("SELECT count(*) FROM comSys WHERE ParName='A'"), 1);
    // Names and values with apostrophes and wildcards are stored as typed.
    WriteComSys("It's", "O'Brien 100%_", "");
    EXPECT_EQ(ReadComSys("It's", ""), "O'Brien 100%_");
    // "_" in a name is a plain character, not a wildcard.
    EXPECT_EQ(ReadComSys("It_s", "none"), "none");
}

TEST_F(DataAccessTest, FailedComSysWriteKeepsTheOldValue) {
    WriteComSys("Long", "old", "");
    // 256 characters do not fit the column: the write throws and the earlier value stays.
    EXPECT_THROW(WriteComSys("Long", QString(256, 'x'), ""), AppError);
    EXPECT_EQ(ReadComSys("Long", ""), "old");
}

TEST_F(DataAccessTest, PageSets) {
    PutPageSet("vchx", "page'1", "A4");
    // The code and flag are stored upper-cased (the binary-collation count proves it), so reads
    // match whatever case is given.
    EXPECT_EQ(ReadPageSet("VCHX", "PAGE'1", ""), "A4");
    EXPECT_EQ(Count("SELECT count(*) FROM pppgsets WHERE FCode='VCHX' AND FFlag='PAGE''1' COLLATE BINARY"),
              1);
    // PutPageSet with an empty value deletes the row. WritePageSet with an empty value stores an
    // empty row instead.
    PutPageSet("vchx", "page'1", "");
    EXPECT_EQ(Count("SELECT count(*) FROM pppgsets"), 0);
    WritePageSet("vchx", "page", "");
    EXPECT_EQ(Count("SELECT count(*) FROM pppgsets WHERE FValue=''"), 1);
    WritePageSet("vchx", "page", "B5");
    EXPECT_EQ(ReadPageSet("vchx", "page", "d"), "B5");
    EXPECT_EQ(ReadPageSet("vchx", "other", "d"), "d");
    // A value the column cannot hold leaves the stored one in place.
    EXPECT_THROW(WritePageSet("vchx", "page", QString(253, 'x')), AppError);
    EXPECT_THROW(PutPageSet("vchx", "page", QString(253, 'x')), AppError);
    EXPECT_EQ(ReadPageSet("vchx", "page", "d"), "B5");
}

TEST_F(DataAccessTest, LookupAndExists) {
    RunParamSql("INSERT INTO shipType(ID,shipName,isDefault) VALUES(?,?,?)", {1, "顺丰速运", 1});
    RunParamSql("INSERT INTO shipType(ID,shipName) VALUES(?,?)", {2, "O'Neil_%"});
    // Blank key column: no condition line.
    EXPECT_EQ(LookupValue(db(), "max(ID)+1", "shipType", "  ", "= ?", "", ValueKind::Integer).toInt(), 3);
    EXPECT_EQ(LookupValue(db(), "shipName", "shipType", "ID", "= ?", "", ValueKind::Text, {2}).toString(),
              "O'Neil_%");
    // A key with no match returns empty text here, and 0 for an integer below.
    EXPECT_EQ(LookupValue(db(), "shipName", "shipType", "ID", "= ?", "", ValueKind::Text, {9}).toString(),
              "");
    // With no key, the trailing clause still applies: descending order with limit 1 gives 2.
    EXPECT_EQ(
        LookupValue(db(), "ID", "shipType", "", "", "order by ID desc limit 1", ValueKind::Integer).toInt(),
        2);
    EXPECT_EQ(LookupValue(db(), "isDefault", "shipType", "ID", "= ?", "", ValueKind::Boolean, {1}).toBool(),
              true);
    EXPECT_EQ(LookupValue(db(), "ID", "shipType", "ID", "= ?", "", ValueKind::Integer, {9}).toInt(), 0);

    // Comparison ignores case, so o'neil_% finds O'Neil_%.
    EXPECT_TRUE(ValueExists(db(), "shipType", "shipName", "o'neil_%"));
    // Wildcards in the value match only themselves.
    EXPECT_FALSE(ValueExists(db(), "shipType", "shipName", "O'Neilx%"));
    EXPECT_FALSE(ValueExists(db(), "shipType", "shipName", "%"));
    // The extra condition is appended with its own bound values. Excluding ID 2 still finds row 1;
    // excluding ID 1 finds nothing.
    EXPECT_TRUE(ValueExists(db(), "shipType", "shipName", "顺丰速运", "and ID <> ?", {2}));
    EXPECT_FALSE(ValueExists(db(), "shipType", "shipName", "顺丰速运", "and ID <> ?", {1}));
}

TEST_F(DataAccessTest, StatementsAndIdentity) {
    RunSql("INSERT INTO comSys(ParName) VALUES('x')");
    // The new row's id comes back as text, "1" in the empty table.
    EXPECT_EQ(LastIdentity(), "1");
    EXPECT_FALSE(SqlIsEmpty("SELECT * FROM comSys"));
    EXPECT_TRUE(SqlIsEmpty("SELECT * FROM comSys WHERE ParName=?", {"y"}));
    EXPECT_THROW(RunSql("INSERT INTO nowhere VALUES(1)"), AppError);
    QString list;
    // Name and value are joined with @ and entries with |, with no separator before the first
    // entry.
    AppendItemValue(list, "收件人", "张三");
    AppendItemValue(list, "单号", "SF1");
    EXPECT_EQ(list, QStringLiteral("收件人@张三|单号@SF1"));
}

TEST_F(DataAccessTest, DataSetFilterLocateAndSum) {
    for (int i = 1; i <= 5; ++i)
        RunParamSql("INSERT INTO qh_expressList(FNo,toName,TotalMoney,Printed) VALUES(?,?,?,?)",
                    {QString("N%1").arg(i), i % 2 ? "Odd'Name" : "even", i * 1.5, i % 2});
    DataSet ds(
        "SELECT ID, FNo, toName, TotalMoney, OrderID FROM (SELECT *, 0 AS OrderID FROM qh_expressList) "
        "WHERE TotalMoney > ? ORDER BY ID DESC",
        {1.0});
    // The set is not run until open(), so an unopened set counts as empty, as does nullptr.
    EXPECT_TRUE(IsDataSetEmpty(&ds));
    EXPECT_TRUE(IsDataSetEmpty(nullptr));
    ds.open();
    EXPECT_FALSE(IsDataSetEmpty(&ds));
    // All five totals exceed 1.0, and descending ID puts N5 first.
    EXPECT_EQ(ds.rowCount(), 5);
    EXPECT_EQ(ds.value(0, "FNo").toString(), "N5");
    // The sum ignores the ordering (and a column name containing "order").
    EXPECT_DOUBLE_EQ(SumOfQuery(ds, "sum(TotalMoney)", -1), 22.5);
    EXPECT_DOUBLE_EQ(SumOfQuery(ds, "sum(TotalMoney) * 0 + NULL", -1), -1);

    // The clause keeps its leading spaces and "and", binds its own value, and matches without
    // case, which leaves the three odd rows.
    ApplyQueryFilter(ds, "  and toName = ?", {"odd'name"}, true);
    EXPECT_EQ(ds.rowCount(), 3);
    int scrolls = 0;
    ds.afterScroll = [&] { ++scrolls; };
    // Moving to row 2, which is N1 in descending order, fires afterScroll once.
    ds.setCurrentRow(2);
    EXPECT_EQ(scrolls, 1);
    RunSql("UPDATE qh_expressList SET TotalMoney=99 WHERE FNo='N1'");
    // The reopen finds the current row again by its FNo and shows the new total 99, without firing
    // afterScroll.
    ReopenAndLocate(ds, "FNo");
    EXPECT_EQ(scrolls, 1);
    EXPECT_EQ(ds.value("FNo").toString(), "N1");
    EXPECT_EQ(ds.value("TotalMoney").toDouble(), 99);
    // An explicit key value is found despite the lowercase column name and value.
    ReopenAndLocate(ds, "fno", "n3");
    EXPECT_EQ(ds.value("FNo").toString(), "N3");
}

TEST_F(DataAccessTest, NestedTransactionsAreSavepoints) {
    {
        // The outer transaction rolls back: what ran inside is gone too.
        Transaction outer(db());
        WriteComSys("A", "1", "");
        WritePageSet("VCHX", "PAGE", "A4");
        // The rollback discards both writes made inside.
        outer.rollback();
    }
    EXPECT_EQ(ReadComSys("A", "none"), "none");
    EXPECT_EQ(ReadPageSet("VCHX", "PAGE", "none"), "none");
    {
        // A failing inner step rolls back only itself; the outer one commits the rest.
        Transaction outer(db());
        WriteComSys("A", "1", "");
        // The too-long write fails inside its own savepoint; the comSys write is committed, the
        // page set is not.
        EXPECT_THROW(WritePageSet("VCHX", "PAGE", QString(253, 'x')), AppError);
        outer.commit();
    }
    EXPECT_EQ(ReadComSys("A", "none"), "1");
    EXPECT_EQ(ReadPageSet("VCHX", "PAGE", "none"), "none");
    // Afterwards a plain transaction works again.
    WriteComSys("B", "2", "");
    EXPECT_EQ(ReadComSys("B", ""), "2");
}

TEST_F(DataAccessTest, EmptyTextsAreStoredAsEmptyNotNull) {
    // A null QString is stored as '', while a null QVariant stays NULL, as the next insert shows.
    WritePageSet("VCHX", "BACKGROUNDIMAGE", QString());
    EXPECT_EQ(Count("SELECT count(*) FROM pppgsets WHERE FValue=''"), 1);
    RunParamSql("INSERT INTO toInfo(toName,toAdd) VALUES(?,?)", {QString(), QVariant()});
    EXPECT_EQ(Count("SELECT count(*) FROM toInfo WHERE toName='' AND toAdd IS NULL"), 1);
}

// Failures a seller can act on are said in Chinese; the database's own text follows, so the
// column of a refused write can still be read from it.
TEST_F(DataAccessTest, DatabaseFailuresTheSellerCanActOnAreSaidInChinese) {
    // A second connection on the same file, used to hold a write lock.
    QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
    other.setDatabaseName(dbFile_);
    ASSERT_TRUE(other.open());
    struct Case {
        const char* name;
        std::function<void()> before, after;
        const char* sentence;
        const char* detail;
    };
    const Case cases[] = {
        {"read-only", [&] { Exec(db(), "PRAGMA query_only=ON"); },
         [&] { Exec(db(), "PRAGMA query_only=OFF"); }, "数据库文件不能写入（只读），数据没有保存。",
         "readonly"},
        {"busy",
         [&] {
             // With no busy wait, the write fails at once against the other connection's immediate
             // transaction; after then sets the wait to 5000.
             Exec(db(), "PRAGMA busy_timeout=0");
             Exec(other, "BEGIN IMMEDIATE");
         },
         [&] {
             Exec(other, "ROLLBACK");
             Exec(db(), "PRAGMA busy_timeout=5000");
         },
         "数据库正被其他程序使用，数据没有保存，请稍后再试。", "locked"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.before();
        try {
            Exec(db(), "INSERT INTO ComSys(ParName,ParVal) VALUES(?,?)", {"A", "1"});
            // ADD_FAILURE does not return, so each case's after step still runs and undoes its
            // setting for the next case.
            ADD_FAILURE() << "the write was not refused";
        } catch (const AppError& e) {
            // The message is the sentence alone; the database's English text is its detail.
            EXPECT_EQ(e.message().toStdString(), c.sentence);
            EXPECT_TRUE(e.detail().contains(QLatin1String(c.detail))) << e.detail().toStdString();
        }
        c.after();
    }
    other.close();
    // The handle is released before the connection is removed.
    other = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("other"));
    // Any other error keeps the database's text alone.
    try {
        Exec(db(), "INSERT INTO NoSuchTable VALUES(1)");
        ADD_FAILURE() << "the statement ran";
    } catch (const AppError& e) {
        // An unknown table gets no Chinese sentence: the message starts with SQLite's own text.
        EXPECT_TRUE(e.message().startsWith(QLatin1String("no such table"))) << e.message().toStdString();
    }
}
