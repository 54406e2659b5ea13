/*
 * Tests the storage upkeep that runs around opening the data folder: the weekly compaction rule
 * kept in an ini file's LastCompactDate, compaction itself, the data folder's lock, removal of
 * leftover ~SM copies, deletion of old bills by OnlySaveNearDays, the full start-up sequence, and
 * the integrity check that runs after an unclean end or on a compaction day. Fixtures build the
 * database through CreateDb and UpgradeSchema, close the main connection, and then reopen it
 * either directly with OpenMainConnection or through OpenDataStore, whose DataStoreStartup result
 * tells what the start did. Damage is made by overwriting or cutting pages of the file; once
 * found, it makes the database refuse writes, and the next start checks the file again.
 */
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QRandomGenerator>
#include <QSqlQuery>

#include <functional>

#include "common/errors.h"
#include "common/file_lock.h"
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

// Returns a SHA-256 of the whole file, or an empty array when it cannot be opened, so tests can
// prove a file was left byte for byte unchanged.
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
    // Today is 2026-12-13, so 2026-12-07 is six days back and not yet due while 2026-12-06 is
    // seven days back and due; a date that cannot be read, an empty one, or an impossible one such
    // as 2026-2-30 also makes it due.
    const QDate today(2026, 12, 13);
    // The ini file has not been written yet, and a missing file counts as due.
    EXPECT_TRUE(CompactionDue(ini, today));  // no file
    struct Case {
        const char* last;
        bool due;
    } cases[] = {{"2026-12-07", false}, {"2026-12-06", true}, {"2026-12-13", false},
                 {"not a date", true},  {"", true},           {"2026-2-30", true}};
    for (const Case& c : cases) {
        // Each case overwrites the same key, so no case depends on the one before it.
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
        // 200 rows with 200-character addresses, then all but the first ten deleted, leave the
        // file with many free pages for compaction to give back.
        for (int i = 0; i < 200; ++i)
            RunParamSql("INSERT INTO qh_expressList(FNo,toAdd) VALUES(?,?)",
                        {QString::number(i), QString(200, 'a')});
        RunSql("DELETE FROM qh_expressList WHERE ID > 10");
        // Each test starts with the file closed so it can open the database its own way.
        CloseMainConnection();
        ini_ = dir_.file("SysPar.ini");
    }
    QString ini_;
};

TEST_F(CompactionTest, CompactsKeepsDataAndRecordsTheDate) {
    const qint64 before = QFileInfo(dbFile_).size();
    OpenMainConnection(dbFile_);
    EXPECT_TRUE(CompactIfDue(db(), ini_, QDate(2026, 12, 13)));
    EXPECT_LT(QFileInfo(dbFile_).size(), before);
    EXPECT_EQ(ReadIni(ini_, "PARAM", "LastCompactDate"), "2026-12-13");
    EXPECT_EQ(Count("SELECT count(*) FROM qh_expressList"), 10);
    // Ids are never handed out twice, also after compaction.
    RunSql("INSERT INTO qh_expressList(FNo) VALUES('x')");
    // The highest id ever handed out was 200, so the next one is 201 only if the auto-number
    // counter survives the compaction.
    EXPECT_EQ(LastIdentity(), "201");
    // Six days later nothing happens; on the seventh it runs again.
    EXPECT_FALSE(CompactIfDue(db(), ini_, QDate(2026, 12, 19)));
    EXPECT_TRUE(CompactIfDue(db(), ini_, QDate(2026, 12, 20)));
    EXPECT_EQ(ReadIni(ini_, "PARAM", "LastCompactDate"), "2026-12-20");
    // Neither run leaves a ~SM working copy in the folder.
    EXPECT_EQ(QDir(dir_.path()).entryList({"~SM*"}).size(), 0);
}

// Another connection to the file (another process of the user, say) stays on the same
// file through a compaction: what it writes afterwards is in the database.
TEST_F(CompactionTest, OtherConnectionsKeepWritingIntoTheDatabase) {
    QSqlDatabase other = OpenOwnConnection(dbFile_, "other");
    // The other connection is used once before the compaction, so it already has the file open
    // when the compaction runs.
    Exec(other, "SELECT count(*) FROM qh_expressList");
    OpenMainConnection(dbFile_);
    ASSERT_TRUE(CompactDatabase(db()));
    CloseMainConnection();
    Exec(other, "INSERT INTO qh_expressList(FNo) VALUES('after')");
    CloseOwnConnection(other);
    OpenMainConnection(dbFile_);
    EXPECT_EQ(Count("SELECT count(*) FROM qh_expressList WHERE FNo='after'"), 1);
    // QuickCheck gives an empty string for a file it finds sound.
    EXPECT_EQ(QuickCheck(db()), "");
}

TEST_F(CompactionTest, StaleJournalDoesNotStopIt) {
    // An empty journal left behind by a crash holds nothing to roll back.
    QFile journal(dbFile_ + "-journal");
    // Opening write-only creates a zero-length journal next to the database.
    ASSERT_TRUE(journal.open(QIODevice::WriteOnly));
    journal.close();
    OpenMainConnection(dbFile_);
    EXPECT_TRUE(CompactDatabase(db()));
}

// Another process that has the database open holds the data folder's lock: the start-up
// leaves the compaction for a later start, and does not wait for it.
TEST_F(CompactionTest, DatabaseInUseIsLeftAlone) {
    FileLock other(DataFolderLockFile(dbFile_));
    // A shared lock taken without waiting plays another running process that uses the database.
    ASSERT_TRUE(other.lockShared(0));
    // With a wait of 0 the start does not wait for the lock; it still opens the database, but
    // neither compacts nor checks it, and the ten rows stay readable.
    const DataStoreStartup r = OpenDataStore(AppPaths::ForDataFolder(dir_.path()), 0);
    EXPECT_FALSE(r.compacted);
    EXPECT_FALSE(r.checked);
    // The "none" default shows that the date key was never written.
    EXPECT_EQ(ReadIni(ini_, "PARAM", "LastCompactDate", "none"), "none");
    EXPECT_EQ(Count("SELECT count(*) FROM qh_expressList"), 10);
    CloseDataStore();
    // Held exclusively (a compaction or restore in another process): the start gives up
    // after its wait with a message and leaves nothing open.
    ASSERT_TRUE(other.lockExclusive(0));
    try {
        OpenDataStore(AppPaths::ForDataFolder(dir_.path()), 100);
        FAIL() << "opened a data folder locked by another process";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), DataFolderBusyMessage());
    }
    // The failed start leaves no main connection open.
    EXPECT_FALSE(IsMainConnected());
}

// A lock file that cannot be made is said as such, not taken for another process's lock.
TEST_F(CompactionTest, UnusableLockFileIsNamed) {
    // A directory under the lock file's own name keeps the file from being created, so the start
    // must fail with the lock-file message rather than the busy one.
    QDir().mkpath(DataFolderLockFile(dbFile_));
    try {
        OpenDataStore(AppPaths::ForDataFolder(dir_.path()), 0);
        FAIL() << "opened without the data folder's lock";
    } catch (const AppError& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("无法建立数据文件夹的锁文件："))) << e.what();
    }
    EXPECT_FALSE(IsMainConnected());
}

TEST_F(CompactionTest, LeftoverCopiesOfOldCompactionsAreRemoved) {
    // Files named ~SM, then digits, then .tmp are removed by the start; ~SMnotes.txt does not have
    // that shape and must survive.
    for (const char* name : {"~SM1234567.tmp", "~SM0000001.tmp"})
        QFile(dir_.file(name)).open(QIODevice::WriteOnly);
    QFile(dir_.file("~SMnotes.txt")).open(QIODevice::WriteOnly);
    OpenDataStore(AppPaths::ForDataFolder(dir_.path()));
    EXPECT_EQ(QDir(dir_.path()).entryList({"~SM*"}), QStringList{"~SMnotes.txt"});
}

TEST(Compaction, NotADatabaseFailsAndStaysUntouched) {
    tovana::test::TempDir dir;
    const QString file = dir.file("qh_Tovana.db");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The text holds NUL bytes, so its length of 60 is given explicitly instead of ending at the
    // first NUL; the bytes do not begin with SQLite's file header.
    f.write("Standard Jet DB\0\0\0 garbage garbage garbage garbage garbage", 60);
    f.close();
    const QByteArray hash = FileHash(file);
    try {
        OpenDataStore(AppPaths::ForDataFolder(dir.path()));
        FAIL() << "opened a file that is no database";
    } catch (const AppError& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("连接数据库失败，错误信息：\n"))) << e.what();
    }
    // The refused file keeps its hash, so the start neither repaired nor compacted it.
    EXPECT_EQ(FileHash(file), hash);
    // Only the database and its lock file remain: no journal and no ~SM copy.
    EXPECT_EQ(QDir(dir.path()).entryList({"*.db*", "~SM*"}, QDir::Files),
              (QStringList{"qh_Tovana.db", "qh_Tovana.db.lock"}));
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
            // LastIdentity gives the new bill's ID, which each of its lines points at.
            const QString id = LastIdentity();
            for (int i = 0; i < b.lines; ++i)
                RunParamSql("INSERT INTO qh_expressDetail(ListID) VALUES(?)", {id});
        }
        // A goods line whose bill disappeared some other way.
        RunSql("INSERT INTO qh_expressDetail(ListID) VALUES(999)");
    }
};

TEST_F(RetentionTest, KeepsRecentBillsAndTheirLines) {
    // Cases run in order against one database, so "0", empty, "abc" and an unset value must each
    // delete nothing before "30" runs. With 30 days the 0- and 29-day bills stay, leaving 2 bills
    // and their 2 + 1 = 3 lines, so the orphan line with ListID 999 goes as well.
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
    // A bill from 2000 is far older than the 7 days kept, so the start deletes exactly one bill.
    RunSql("INSERT INTO qh_expressList(FDate) VALUES('2000-01-01 00:00:00')");
    // The start's schema upgrade removes this user_ column, as checked below.
    RunSql("ALTER TABLE toInfo ADD COLUMN user_gone TEXT");
    CloseMainConnection();
    // No SysPar.ini exists in this folder, so compaction is due and runs.
    const DataStoreStartup r = OpenDataStore(AppPaths::ForDataFolder(dir_.path()));
    EXPECT_TRUE(r.error.isEmpty()) << r.error.toStdString();
    EXPECT_TRUE(r.compacted);
    EXPECT_EQ(r.billsDeleted, 1);
    EXPECT_FALSE(Columns("toInfo").contains("user_gone"));
    // The start's formula fix-up rewrote the whole formula inserted above.
    EXPECT_EQ(Count("SELECT count(*) FROM ppvchfmt WHERE FFml='商家编码'"), 1);
}

class StartupCheckTest : public StorageTest {
  protected:
    void SetUp() override {
        StorageTest::SetUp();
        CreateDb();
        UpgradeSchema(db());
        Exec(db(),
             "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<3000) "
             "INSERT INTO qh_expressList(FNo,toAdd) SELECT 'SF'||i, printf('%0200d', i) FROM n");
        CloseMainConnection();
        paths_ = AppPaths::ForDataFolder(dir_.path());
        // Recording today as the compaction date keeps compaction from being due, so only a marked
        // crash makes the start check.
        CompactedToday();
    }
    void CompactedToday() {
        WriteIni(paths_.sysParIni, "PARAM", {"LastCompactDate"},
                 {QDate::currentDate().toString("yyyy-MM-dd")});
    }
    // What a process killed while it had the database open leaves behind.
    void Crashed() {
        QFile lock(DataFolderLockFile(dbFile_));
        ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
        // A lock file with content marks a run that did not end cleanly; a clean end leaves it
        // empty, which is what the resize to 0 in a later test sets.
        lock.write("1");
    }
    void Damage(const std::function<void(QFile&, qint64 pageSize, qint64 pages)>& how) {
        QFile f(dbFile_);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // The page size is fixed at 4096 here, and pages counts the whole pages of that size in
        // the file.
        const qint64 pageSize = 4096;
        how(f, pageSize, f.size() / pageSize);
    }
    AppPaths paths_;
};

TEST_F(StartupCheckTest, ChecksOnlyAfterACrashOrOnTheCompactionDay) {
    // Compaction was recorded today and no crash is marked, so neither start checks.
    EXPECT_FALSE(OpenDataStore(paths_).checked);
    CloseDataStore();
    EXPECT_FALSE(OpenDataStore(paths_).checked);  // the last run ended cleanly
    CloseDataStore();
    Crashed();
    EXPECT_TRUE(OpenDataStore(paths_).checked);
    CloseDataStore();
    // Without SysPar.ini compaction is due, and the start both checks and compacts.
    QFile::remove(paths_.sysParIni);
    const DataStoreStartup due = OpenDataStore(paths_);
    EXPECT_TRUE(due.checked);
    EXPECT_TRUE(due.compacted);
}

TEST_F(StartupCheckTest, DamagedDatabaseIsRefusedWithAChineseMessage) {
    struct Case {
        const char* name;
        std::function<void(QFile&, qint64, qint64)> damage;
    } cases[] = {
        {"zeroed page",
         [](QFile& f, qint64 size, qint64 pages) {
             // Overwrites the middle page with zeros; for a 25-page file that is page 12, at
             // offset 12 × 4096 = 49152.
             f.seek(size * (pages / 2));
             f.write(QByteArray(size, '\0'));
         }},
        {"random page",
         [](QFile& f, qint64 size, qint64 pages) {
             QByteArray noise(size, '\0');
             for (char& c : noise)
                 c = static_cast<char>(QRandomGenerator::global()->bounded(256));
             f.seek(size * (pages / 2));
             f.write(noise);
         }},
        {"cut last page", [](QFile& f, qint64 size, qint64 pages) { f.resize(size * (pages - 1)); }},
    };
    // The undamaged file is read once, so each round can start again from the same bytes.
    const QByteArray pristine = [&] {
        QFile f(dbFile_);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    for (const Case& c : cases) {
        // Each kind of damage is tried after a crash and on a compaction day, the two cases in
        // which the start checks.
        for (bool crash : {true, false}) {
            {
                QFile f(dbFile_);
                // Truncating first makes sure a file cut short by an earlier round is fully
                // restored.
                ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
                f.write(pristine);
            }
            Damage(c.damage);
            if (crash)
                Crashed();
            else
                QFile::remove(paths_.sysParIni);  // compaction day
            try {
                OpenDataStore(paths_);
                ADD_FAILURE() << c.name << (crash ? " after a crash" : " on the compaction day")
                              << ": opened";
            } catch (const DamagedDatabaseError& e) {
                EXPECT_TRUE(e.message().startsWith(QStringLiteral("数据库文件已损坏"))) << e.what();
                EXPECT_FALSE(e.detail().isEmpty());
            }
            EXPECT_FALSE(IsMainConnected()) << c.name;
            // Nothing was compacted: the damaged file stays for the restore to keep.
            EXPECT_EQ(ReadIni(paths_.sysParIni, "PARAM", "LastCompactDate", "none"),
                      crash ? QDate::currentDate().toString("yyyy-MM-dd") : QString("none"))
                << c.name;
            // Puts back the date that the compaction-day round removed, ready for the next round.
            CompactedToday();
        }
    }
}

TEST_F(StartupCheckTest, DamageFoundWhileInUseStopsEveryWrite) {
    const QByteArray pristine = [&] {
        QFile f(dbFile_);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    // The two ways damage becomes known while the database is in use.
    struct Case {
        const char* name;
        std::function<void()> find;
    } cases[] = {
        {"background check",
         [&] {
             BackgroundCheck check(dbFile_);
             // Waits up to 60000 for the check to finish; a non-empty damage() text means it found
             // a problem.
             ASSERT_TRUE(check.wait(60000));
             EXPECT_FALSE(check.damage().isEmpty());
         }},
        {"a statement",
         [&] {
             // Reading the length of every address reaches the zeroed middle page, so the
             // statement fails with DamagedDatabaseError.
             EXPECT_THROW(Select(MainConnection(), "SELECT max(length(toAdd)) FROM qh_expressList"),
                          DamagedDatabaseError);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            QFile f(dbFile_);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(pristine);
        }
        // An empty lock file marks a clean end, which undoes any crash mark an earlier round may
        // have left.
        QFile::resize(DataFolderLockFile(dbFile_), 0);  // the last run closed it cleanly
        Damage([](QFile& f, qint64 size, qint64 pages) {
            f.seek(size * (pages / 2));
            f.write(QByteArray(size, '\0'));
        });
        // The last run ended cleanly and compaction is not due: the start itself does not check.
        const DataStoreStartup r = OpenDataStore(paths_);
        EXPECT_FALSE(r.checked);
        // Nothing has read the damaged page yet, so no damage is known.
        EXPECT_FALSE(KnownDamage(dbFile_));
        c.find();
        // From here on KnownDamage holds for this file, and the helpers below refuse to write.
        ASSERT_TRUE(KnownDamage(dbFile_));
        const QByteArray before = FileHash(dbFile_);
        EXPECT_THROW(RunParamSql("INSERT INTO qh_expressList(FNo) VALUES(?)", {"X"}), DamagedDatabaseError);
        // Even opening a transaction throws, before any statement runs.
        EXPECT_THROW(Transaction tx(MainConnection()), DamagedDatabaseError);
        EXPECT_THROW(
            PreparedStatement(MainConnection(), "INSERT INTO qh_expressList(FNo) VALUES(?)").run({"Y"}),
            DamagedDatabaseError);
        {
            // A statement that bypasses the helpers meets SQLite's own refusal.
            QSqlQuery raw(MainConnection());
            EXPECT_FALSE(raw.exec("INSERT INTO qh_expressList(FNo) VALUES('Z')"));
        }
        QString failure;
        // Compaction is refused with a reason instead of rewriting the damaged file, as the
        // unchanged hash shows.
        EXPECT_FALSE(CompactDatabase(MainConnection(), &failure));
        EXPECT_FALSE(failure.isEmpty());
        EXPECT_EQ(FileHash(dbFile_), before);
        CloseDataStore();
        // The next start checks the file before it is used.
        EXPECT_THROW(OpenDataStore(paths_), DamagedDatabaseError);
        EXPECT_EQ(FileHash(dbFile_), before);
    }
}

TEST_F(StartupCheckTest, SoundDatabasePassesTheBackgroundCheck) {
    const DataStoreStartup r = OpenDataStore(paths_);
    BackgroundCheck check(dbFile_);
    // A sound file gives an empty damage text and leaves nothing marked, so the insert that
    // follows still goes through.
    ASSERT_TRUE(check.wait(60000));
    EXPECT_EQ(check.damage(), QString());
    EXPECT_FALSE(KnownDamage(dbFile_));
    RunParamSql("INSERT INTO qh_expressList(FNo) VALUES(?)", {"X"});
    CloseDataStore();
}

TEST_F(RetentionTest, FailuresOfRetentionAndCompactionAreReported) {
    WriteComSys("OnlySaveNearDays", "30", "");
    // The trigger aborts every delete on bills, so retention cannot remove the two old bills.
    RunSql(
        "CREATE TRIGGER keep BEFORE DELETE ON qh_expressList BEGIN SELECT RAISE(ABORT, 'kept by trigger'); "
        "END");
    QString failure;
    // Retention reports 0 deleted bills and puts the database's message, trigger text included,
    // after its own Chinese prefix.
    EXPECT_EQ(RunRetention(db(), &failure), 0);
    EXPECT_TRUE(failure.startsWith(QStringLiteral("删除过期单据失败"))) << failure.toStdString();
    EXPECT_TRUE(failure.contains("kept by trigger")) << failure.toStdString();
    EXPECT_EQ(Count("SELECT count(*) FROM qh_expressList"), 4);

    // VACUUM cannot run inside a transaction: the date stays unwritten and the reason is told.
    const QString ini = dir_.file("SysPar.ini");
    failure.clear();
    {
        // The open transaction makes the compaction fail; the transaction ends at the closing
        // brace.
        Transaction tx(db());
        EXPECT_FALSE(CompactIfDue(db(), ini, QDate(2026, 12, 13), &failure));
    }
    EXPECT_TRUE(failure.startsWith(QStringLiteral("整理数据库失败"))) << failure.toStdString();
    EXPECT_EQ(ReadIni(ini, "PARAM", "LastCompactDate", "none"), QString("none"));
}
