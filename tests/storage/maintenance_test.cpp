#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QSqlQuery>

#include "common/errors.h"
#include "common/ini_file.h"
#include "storage/connection.h"
#include "storage/data_access.h"
#include "storage/data_store.h"
#include "storage/maintenance.h"
#include "storage/parameters.h"
#include "storage/schema_upgrade.h"
#include "support/storage_fixture.h"

using namespace tovana;
using namespace tovana::storage;
using tovana::test::StorageTest;

namespace {

QByteArray FileHash(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

}  // namespace

TEST(Compaction, WeeklyRule) {
    tovana::test::TempDir dir;
    const QString ini = dir.file("SysPar.ini");
    const QDate today(2026, 12, 13);
    EXPECT_TRUE(CompactionDue(ini, today));  // no file
    struct Case {
        const char* last;
        bool due;
    } cases[] = {{"2026-12-07", false}, {"2026-12-06", true}, {"2026-12-13", false},
                 {"not a date", true},  {"", true},           {"2026-2-30", true}};
    for (const Case& c : cases) {
        WriteIni(ini, "PARAM", {"LastCompactDate"}, {c.last});
        EXPECT_EQ(CompactionDue(ini, today), c.due) << c.last;
    }
}

class CompactionTest : public StorageTest {
  protected:
    void SetUp() override {
        StorageTest::SetUp();
        CreateDb();
        UpgradeSchema(db());
        for (int i = 0; i < 200; ++i)
            RunParamSql("INSERT INTO qh_expressList(FNo,toAdd) VALUES(?,?)",
                        {QString::number(i), QString(200, 'a')});
        RunSql("DELETE FROM qh_expressList WHERE ID > 10");
        CloseMainConnection();
        ini_ = dir_.file("SysPar.ini");
    }
    QString ini_;
};

TEST_F(CompactionTest, CompactsKeepsDataAndRecordsTheDate) {
    const qint64 before = QFileInfo(dbFile_).size();
    EXPECT_TRUE(CompactIfDue(dbFile_, ini_, QDate(2026, 12, 13)));
    EXPECT_LT(QFileInfo(dbFile_).size(), before);
    EXPECT_EQ(ReadIni(ini_, "PARAM", "LastCompactDate"), "2026-12-13");
    OpenMainConnection(dbFile_);
    EXPECT_EQ(Count("SELECT count(*) FROM qh_expressList"), 10);
    // Ids are never handed out twice, also after compaction.
    RunSql("INSERT INTO qh_expressList(FNo) VALUES('x')");
    EXPECT_EQ(LastIdentity(), "201");
    CloseMainConnection();
    // Six days later nothing happens; on the seventh it runs again.
    EXPECT_FALSE(CompactIfDue(dbFile_, ini_, QDate(2026, 12, 19)));
    EXPECT_TRUE(CompactIfDue(dbFile_, ini_, QDate(2026, 12, 20)));
    EXPECT_EQ(ReadIni(ini_, "PARAM", "LastCompactDate"), "2026-12-20");
    EXPECT_EQ(QDir(dir_.path()).entryList({"~SM*"}).size(), 0);
}

TEST_F(CompactionTest, StaleJournalDoesNotStopIt) {
    // An empty journal left behind by a crash holds nothing to roll back.
    QFile journal(dbFile_ + "-journal");
    ASSERT_TRUE(journal.open(QIODevice::WriteOnly));
    journal.close();
    EXPECT_TRUE(CompactDatabase(dbFile_));
}

TEST_F(CompactionTest, DatabaseInUseIsLeftAlone) {
    QSqlDatabase other = OpenOwnConnection(dbFile_, "other");
    Exec(other, "BEGIN IMMEDIATE");
    const QByteArray hash = FileHash(dbFile_);
    EXPECT_FALSE(CompactIfDue(dbFile_, ini_, QDate(2026, 12, 13)));
    EXPECT_EQ(ReadIni(ini_, "PARAM", "LastCompactDate", "none"), "none");
    EXPECT_EQ(FileHash(dbFile_), hash);
    Exec(other, "ROLLBACK");
    CloseOwnConnection(other);
}

TEST(Compaction, NotADatabaseFailsAndStaysUntouched) {
    tovana::test::TempDir dir;
    const QString file = dir.file("qh_Tovana.db");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("Standard Jet DB\0\0\0 garbage garbage garbage garbage garbage", 60);
    f.close();
    const QByteArray hash = FileHash(file);
    EXPECT_FALSE(CompactDatabase(file));
    EXPECT_FALSE(CompactDatabase(dir.file("missing.db")));
    try {
        OpenMainConnection(file);
        FAIL() << "opened a file that is no database";
    } catch (const AppError& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("连接数据库失败，错误信息：\n"))) << e.what();
    }
    EXPECT_EQ(FileHash(file), hash);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);
}

class RetentionTest : public StorageTest {
  protected:
    void SetUp() override {
        StorageTest::SetUp();
        CreateDb();
        UpgradeSchema(db());
        const QDateTime now = QDateTime::currentDateTime();
        const struct {
            int daysAgo;
            int lines;
        } bills[] = {{0, 2}, {29, 1}, {31, 3}, {400, 1}};
        for (const auto& b : bills) {
            RunParamSql("INSERT INTO qh_expressList(FDate) VALUES(?)",
                        {now.addDays(-b.daysAgo).toString("yyyy-MM-dd HH:mm:ss")});
            const QString id = LastIdentity();
            for (int i = 0; i < b.lines; ++i)
                RunParamSql("INSERT INTO qh_expressDetail(ListID) VALUES(?)", {id});
        }
        // A goods line whose bill disappeared some other way.
        RunSql("INSERT INTO qh_expressDetail(ListID) VALUES(999)");
    }
};

TEST_F(RetentionTest, KeepsRecentBillsAndTheirLines) {
    struct Case {
        const char* days;
        bool set;
        int bills;
        int lines;
    } cases[] = {
        {"0", true, 4, 8}, {"", true, 4, 8}, {"abc", true, 4, 8}, {nullptr, false, 4, 8}, {"30", true, 2, 3}};
    for (const Case& c : cases) {
        if (c.set)
            WriteComSys("OnlySaveNearDays", QString::fromLatin1(c.days), "");
        RunRetention(db());
        EXPECT_EQ(Count("SELECT count(*) FROM qh_expressList"), c.bills) << (c.days ? c.days : "(none)");
        EXPECT_EQ(Count("SELECT count(*) FROM qh_expressDetail"), c.lines) << (c.days ? c.days : "(none)");
    }
}

TEST_F(StorageTest, StartUpRunsEveryStepInOrder) {
    CreateDb();
    UpgradeSchema(db());
    RunSql("INSERT INTO ppvchfmt(FFml) VALUES('货号')");
    WriteComSys("OnlySaveNearDays", "7", "0");
    RunSql("INSERT INTO qh_expressList(FDate) VALUES('2000-01-01 00:00:00')");
    RunSql("ALTER TABLE toInfo ADD COLUMN user_gone TEXT");
    CloseMainConnection();
    const DataStoreStartup r = OpenDataStore(AppPaths::ForDataFolder(dir_.path()));
    EXPECT_TRUE(r.error.isEmpty()) << r.error.toStdString();
    EXPECT_TRUE(r.compacted);
    EXPECT_EQ(r.billsDeleted, 1);
    EXPECT_FALSE(Columns("toInfo").contains("user_gone"));
    EXPECT_EQ(Count("SELECT count(*) FROM ppvchfmt WHERE FFml='商家编码'"), 1);
}
