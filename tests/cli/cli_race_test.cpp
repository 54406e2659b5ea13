// Real processes racing on one data folder: start-ups killed at random moments, a writer
// committing while a backup runs. Each case is repeated, because a fault shows only in
// some of the interleavings.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include <atomic>
#include <csignal>
#include <thread>

#include "support/temp_dir.h"

namespace {

// Row count seeded into the old-layout bills table; after each race the listing must report
// exactly this many rows.
constexpr int kBills = 20000;

struct CliRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// Starts the CLI, waits up to 120 seconds, and returns its exit code with both output streams
// decoded as UTF-8.
CliRun Cli(const QStringList& args) {
    QProcess p;
    p.start(TOVANA_CLI, args);
    p.waitForFinished(120000);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// Runs statements on an SQLite file through a connection of the test's own.
class Db {
  public:
    // Each Db takes a fresh connection name from the shared counter (race-1, race-2, …), so
    // several can be open at once without clashing in Qt's connection registry.
    explicit Db(const QString& file) : name_(QStringLiteral("race-%1").arg(++counter_)) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        db.setDatabaseName(file);
        db.open();
    }
    // Passing false fetches the named connection without reopening it; closing it before
    // removeDatabase releases the name.
    ~Db() {
        QSqlDatabase::database(name_, false).close();
        QSqlDatabase::removeDatabase(name_);
    }
    void exec(const QString& sql) {
        QSqlQuery q(QSqlDatabase::database(name_));
        // ASSERT_TRUE inside a void helper ends only this method, not the test; the message names
        // the statement and the SQLite error.
        ASSERT_TRUE(q.exec(sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
    }
    // Returns the first column of the first row as text. If the query fails or yields no row, it
    // returns "error: " plus the error, so a comparison with "ok" fails visibly.
    QString value(const QString& sql) {
        QSqlQuery q(QSqlDatabase::database(name_));
        if (!q.exec(sql) || !q.next())
            return QStringLiteral("error: ") + q.lastError().text();
        return q.value(0).toString();
    }

  private:
    // Shared by every Db in the process, so names never repeat within one run.
    static inline int counter_ = 0;
    QString name_;
};

// A data folder whose bills table has an older layout (plain columns the upgrade must
// re-declare, so it rebuilds the table) and no SysPar.ini (compaction due).
QString MakeOldDataFolder(const tovana::test::TempDir& dir) {
    // The first open builds a current data folder, which the following steps turn into an old one.
    const QString folder = dir.file("template");
    const CliRun r = Cli({"open", "--data-dir", folder});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    Db db(folder + "/qh_Tovana.db");
    db.exec("DROP TABLE qh_expressList");
    db.exec(
        "CREATE TABLE qh_expressList(ID INTEGER PRIMARY KEY AUTOINCREMENT, shipType INTEGER, EPF INTEGER, "
        "FNo TEXT, FDate TEXT, fromInfo INTEGER, clientID TEXT, toAdd TEXT, toName TEXT, toUnMPhone TEXT, "
        "toMphone TEXT, toZip TEXT, toCity TEXT, toUnit TEXT, FMemo TEXT, innerGoods TEXT, Postage NUMERIC, "
        "TotalAmount NUMERIC, TotalMoney NUMERIC, FlagMemo TEXT, BuyerComment TEXT, Printed INTEGER)");
    // A recursive CTE yields i = 1..kBills. Each row gets FNo SF1…SF20000, a long address and
    // Postage 12, so the rebuild must carry many pages of bills across.
    db.exec(
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<%1) "
                       "INSERT INTO qh_expressList(FNo,FDate,toAdd,toName,Postage) SELECT 'SF'||i, "
                       "'2026-12-01 10:00:00', printf('浙江省杭州市西湖区文三路%d号 某某大厦%d室', i, i%97), "
                       "'收件人'||i, 12 FROM n")
            .arg(kBills));
    QFile::remove(folder + "/SysPar.ini");
    return folder;
}

// Copies only the top-level files. Each trial uses a new folder, so no copy lands on an existing
// file.
void CopyFolder(const QString& from, const QString& to) {
    QDir().mkpath(to);
    for (const QString& name : QDir(from).entryList(QDir::Files))
        QFile::copy(from + "/" + name, to + "/" + name);
}

}  // namespace

// Two start-ups at once, one killed at a random moment: the next start still finds every
// bill in a sound database.
TEST(CliRace, StartUpsKilledAtRandomLoseNoBill) {
    tovana::test::TempDir dir;
    // Built once and copied per trial, so every trial starts from the same old layout.
    const QString pristine = MakeOldDataFolder(dir);
    auto* random = QRandomGenerator::global();
    for (int trial = 0; trial < 20; ++trial) {
        const QString folder = dir.file(QStringLiteral("trial%1").arg(trial));
        CopyFolder(pristine, folder);
        QProcess first, second;
        first.start(TOVANA_CLI, {"open", "--data-dir", folder});
        // The second start comes 0–199 ms after the first, and the kill 0–1499 ms later against a
        // randomly picked process, so kills fall at different stages of the upgrade.
        QThread::msleep(random->bounded(200));
        second.start(TOVANA_CLI, {"open", "--data-dir", folder});
        QThread::msleep(random->bounded(1500));
        QProcess& victim = random->bounded(2) ? first : second;
        // Only a running process is killed; the id of one that has exited may already belong to
        // another process.
        if (victim.state() != QProcess::NotRunning)
            ::kill(static_cast<pid_t>(victim.processId()), SIGKILL);
        first.waitForFinished(120000);
        second.waitForFinished(120000);

        // A third, undisturbed start must succeed and list the full table, e.g.
        // "qh_expressList\t20000\n".
        const CliRun after = Cli({"open", "--data-dir", folder});
        EXPECT_EQ(after.exitCode, 0) << "trial " << trial << ": " << after.err.toStdString();
        EXPECT_TRUE(after.out.contains(QStringLiteral("qh_expressList\t%1\n").arg(kBills)))
            << "trial " << trial << ": " << after.out.toStdString();
        Db db(folder + "/qh_Tovana.db");
        // On a sound file, integrity_check yields the single row "ok".
        EXPECT_EQ(db.value("PRAGMA integrity_check"), "ok") << "trial " << trial;
        EXPECT_EQ(QDir(folder).entryList({"~SM*"}).size(), 0) << "trial " << trial;
        // Removing each trial's folder keeps the temporary folder from holding twenty copies.
        QDir(folder).removeRecursively();
    }
}

// Backups taken while another connection commits bills: every archive restores to a
// sound database.
TEST(CliRace, BackupsWhileBillsAreSavedRestoreSound) {
    tovana::test::TempDir dir;
    const QString folder = dir.file("data");
    ASSERT_EQ(Cli({"open", "--data-dir", folder}).exitCode, 0);
    const QString dbFile = folder + "/qh_Tovana.db";
    std::atomic<bool> stop = false;
    std::atomic<int> commits = 0;
    std::thread writer([&] {
        {
            // The writer uses its own connection. The 10-second busy timeout makes it wait on
            // locks held by a backup instead of failing at once.
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "writer");
            db.setDatabaseName(dbFile);
            db.setConnectOptions("QSQLITE_BUSY_TIMEOUT=10000");
            db.open();
            QSqlQuery q(db);
            // Each round inserts 200 rows (FNo R<round>-i, a 240-digit padded toAdd) and then
            // rewrites toName on every seventh ID; round 9, for example, updates IDs with ID%7 ==
            // 2.
            for (int round = 0; !stop; ++round) {
                db.transaction();
                q.exec(QStringLiteral(
                           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<200) "
                           "INSERT INTO qh_expressList(FNo,toAdd) SELECT 'R%1-'||i, "
                           "printf('%0240d', i*%1) FROM n")
                           .arg(round));
                q.exec(QStringLiteral("UPDATE qh_expressList SET toName=printf('%d', ID*%1) WHERE ID%7=%2")
                           .arg(round)
                           .arg(round % 7));
                // Only successful commits are counted.
                if (db.commit())
                    ++commits;
            }
            db.close();
        }
        // The inner scope destroys db and q first, since Qt removes a connection cleanly only when
        // no handle to it remains.
        QSqlDatabase::removeDatabase("writer");
    });
    // Backups start only after three commits, so the file already holds committed data.
    while (commits < 3)
        QThread::msleep(10);
    int restored = 0;
    for (int trial = 0; trial < 10; ++trial) {
        const QString archive = dir.file(QStringLiteral("b%1.tvb").arg(trial));
        const CliRun backup = Cli({"backup", "--out", archive, dbFile});
        EXPECT_EQ(backup.exitCode, 0) << backup.err.toStdString();
        const QString out = dir.file(QStringLiteral("out%1").arg(trial));
        QDir().mkpath(out);
        const CliRun restore = Cli({"restore", archive, out});
        EXPECT_EQ(restore.exitCode, 0) << restore.err.toStdString();
        Db db(out + "/qh_Tovana.db");
        EXPECT_EQ(db.value("PRAGMA integrity_check"), "ok") << "trial " << trial;
        ++restored;
    }
    // The stop flag is raised after all ten trials. Joining before the checks makes the commit
    // count final. More than ten commits shows the writer kept going while backups ran.
    stop = true;
    writer.join();
    EXPECT_EQ(restored, 10);
    EXPECT_GT(commits, 10);
}

// A backup killed half-way leaves the earlier archive of the same name restorable.
TEST(CliRace, KilledBackupKeepsTheEarlierArchive) {
    tovana::test::TempDir dir;
    const QString input = dir.file("big.bin");
    {
        QFile f(input);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // 24 chunks of 1 MiB random bytes (24 MiB) do not compress, so a backup is still running
        // when it is killed.
        QByteArray chunk(1 << 20, '\0');
        for (int i = 0; i < 24; ++i) {
            for (char& c : chunk)
                c = static_cast<char>(QRandomGenerator::global()->bounded(256));
            f.write(chunk);
        }
    }
    const QString archive = dir.file("daily.tvb");
    ASSERT_EQ(Cli({"backup", "--out", archive, input}).exitCode, 0);
    QFile f(archive);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The bytes of the completed archive; every killed attempt must leave exactly these.
    const QByteArray earlier = f.readAll();
    f.close();
    auto* random = QRandomGenerator::global();
    for (int trial = 0; trial < 10; ++trial) {
        QProcess p;
        p.start(TOVANA_CLI, {"backup", "--out", archive, input});
        ASSERT_TRUE(p.waitForStarted());
        // Kills fall 100–699 ms after start, at varying points in the archive write.
        QThread::msleep(100 + random->bounded(600));
        ::kill(static_cast<pid_t>(p.processId()), SIGKILL);
        p.waitForFinished();
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_TRUE(f.readAll() == earlier) << "trial " << trial;
        f.close();
    }
    const QString out = dir.file("out");
    QDir().mkpath(out);
    // The archive that survived all ten kills must still restore.
    EXPECT_EQ(Cli({"restore", archive, out}).exitCode, 0);
}
