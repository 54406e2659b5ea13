// Several stations on one server: tovana-cli processes saving bills with automatic
// numbering at the same moment, one of them killed in the middle of its saves.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QSqlQuery>

#include <signal.h>

#include "storage/connection.h"
#include "storage/data_access.h"
#include "storage/parameters.h"
#include "storage/schema_upgrade.h"
#include "storage/table_defs.h"
#include "support/pg_server.h"
#include "support/temp_dir.h"

using namespace tovana;

namespace {

qint64 Count(const QString& sql) {
    QSqlQuery q = storage::OpenSql(sql);
    return q.next() ? q.value(0).toLongLong() : -1;
}

class Station {
  public:
    Station(const QString& dataDir, const QString& url, const QString& billFile, int repeat) {
        process_.start(TOVANA_CLI, {"--data-dir", dataDir, "--database", url, "save-bill", billFile,
                                    "--repeat", QString::number(repeat), "--yes"});
    }
    ~Station() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(10000);
        }
    }
    QProcess& process() { return process_; }
    // The bills it reported saved so far.
    int saved() {
        out_ += process_.readAllStandardOutput();
        return static_cast<int>(out_.count('\n'));
    }

  private:
    QProcess process_;
    QByteArray out_;
};

}  // namespace

TEST(Stations, TwoStationsNumberAThousandBillsAndAKilledOneLeavesNoHalfBill) {
    test::ServerDatabase server;
    TOVANA_REQUIRE_SERVER(server);
    test::TempDir dir;
    storage::OpenMainConnection(server.url());
    storage::UpgradeSchema(storage::MainConnection());
    storage::RunSql("INSERT INTO qh_EPFList(ID,FName,ExpressComp) VALUES(1,'中通',3)");
    storage::RunSql("INSERT INTO qh_fromInfo(ID,fromName) VALUES(1,'店')");
    storage::RunSql("INSERT INTO qh_expressList(shipType,FNo) VALUES(3,'ZT00000000')");
    storage::WriteComSys("BILLNONEWTYPE", "1", "0");
    storage::CloseMainConnection();

    QJsonObject bill{
        {"EPF", 1}, {"fromInfo", 1}, {"toName", QStringLiteral("张三")}, {"toAdd", QStringLiteral("杭州")}};
    bill.insert("lines", QJsonArray{QJsonObject{{"GoodsName", "A"}, {"Amount", 1}, {"Price", 2}},
                                    QJsonObject{{"GoodsName", "B"}, {"Amount", 2}, {"Price", 3}}});
    const QString billFile = dir.file("bill.json");
    {
        QFile f(billFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(bill).toJson());
    }

    {
        Station a(dir.file("a"), server.url(), billFile, 500);
        Station b(dir.file("b"), server.url(), billFile, 500);
        for (Station* s : {&a, &b}) {
            ASSERT_TRUE(s->process().waitForFinished(300000));
            EXPECT_EQ(s->process().exitCode(), 0) << s->process().readAllStandardError().toStdString();
            EXPECT_EQ(s->saved(), 500);
        }
    }
    storage::OpenMainConnection(server.url());
    EXPECT_EQ(Count("SELECT count(*) FROM qh_expressList"), 1001);
    EXPECT_EQ(Count("SELECT count(DISTINCT FNo) FROM qh_expressList"), 1001);
    {
        // Numbers follow each other without a gap: the last entered bill's number + 1.
        QSqlQuery last = storage::OpenSql("SELECT max(FNo) FROM qh_expressList");
        ASSERT_TRUE(last.next());
        EXPECT_EQ(last.value(0).toString(), "ZT00001000");
    }
    storage::CloseMainConnection();

    // One station killed while it saves; the other goes on to its end.
    int killedSaved = 0;
    {
        Station killed(dir.file("a"), server.url(), billFile, 500);
        Station other(dir.file("b"), server.url(), billFile, 300);
        while (killed.saved() < 50 && killed.process().state() != QProcess::NotRunning)
            killed.process().waitForReadyRead(10000);
        ASSERT_GE(killed.saved(), 50);
        ::kill(static_cast<pid_t>(killed.process().processId()), SIGKILL);
        killed.process().waitForFinished(10000);
        killedSaved = killed.saved();
        ASSERT_TRUE(other.process().waitForFinished(300000));
        EXPECT_EQ(other.process().exitCode(), 0) << other.process().readAllStandardError().toStdString();
        EXPECT_EQ(other.saved(), 300);
    }
    storage::OpenMainConnection(server.url());
    const qint64 bills = Count("SELECT count(*) FROM qh_expressList");
    // The killed station's last save may have committed before it could say so.
    EXPECT_GE(bills, 1001 + 300 + killedSaved);
    EXPECT_LE(bills, 1001 + 300 + killedSaved + 1);
    EXPECT_EQ(Count("SELECT count(DISTINCT FNo) FROM qh_expressList"), bills);
    // Every bill whole: its two goods lines, and no line without its bill.
    EXPECT_EQ(Count("SELECT count(*) FROM qh_expressDetail"), 2 * (bills - 1));
    EXPECT_EQ(Count("SELECT count(*) FROM qh_expressList b WHERE ID > 1 AND "
                    "(SELECT count(*) FROM qh_expressDetail d WHERE d.ListID = b.ID) <> 2"),
              0);
    storage::CloseMainConnection();
}

namespace {

// Every defined table's rows as texts, sorted (the engines order texts differently).
QMap<QString, QStringList> Dump(QSqlDatabase db) {
    QMap<QString, QStringList> tables;
    for (const storage::TableDef& def : storage::TableDefs()) {
        QStringList columns;
        for (const storage::ColumnDef& c : storage::ParseTableDef(def.definition).columns)
            columns << c.name;
        QStringList rows;
        QSqlQuery q =
            storage::Select(db, QStringLiteral("SELECT %1 FROM %2").arg(columns.join(u','), def.name));
        while (q.next()) {
            QStringList values;
            for (int i = 0; i < columns.size(); ++i)
                values << (q.value(i).isNull() ? QStringLiteral("<null>") : q.value(i).toString());
            rows << values.join(u'|');
        }
        rows.sort();
        tables.insert(def.name, rows);
    }
    return tables;
}

QMap<QString, QStringList> DumpOf(const QString& database) {
    QSqlDatabase db = storage::OpenOwnConnection(database, QStringLiteral("dump"));
    const QMap<QString, QStringList> dump = Dump(db);
    storage::CloseOwnConnection(db);
    return dump;
}

int RunCli(const QStringList& args, QString* err = nullptr, QString* out = nullptr) {
    QProcess p;
    p.start(TOVANA_CLI, args);
    p.waitForFinished(120000);
    if (err)
        *err = QString::fromUtf8(p.readAllStandardError());
    if (out)
        *out = QString::fromUtf8(p.readAllStandardOutput());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// A data folder made by tovana-cli whose file holds one bill to the recipient `name`.
void MakeFolderWithBill(const QString& folder, const QString& name) {
    QString err;
    ASSERT_EQ(RunCli({"open", "--data-dir", folder}, &err), 0) << err.toStdString();
    QSqlDatabase db = storage::OpenOwnConnection(folder + "/qh_Tovana.db", QStringLiteral("fill"));
    storage::Exec(db, "INSERT INTO qh_expressList(FNo,toName) VALUES('N1',?)", {name});
    storage::CloseOwnConnection(db);
}

// The bills, their lines, the carriers and the templates alike (the start-up of the folder a
// copy is restored into may add its own parameter rows).
void ExpectSameRows(const QMap<QString, QStringList>& actual, const QMap<QString, QStringList>& expected) {
    for (const char* table : {"qh_expressList", "qh_expressDetail", "shipType", "qh_EPFList", "ppvchfmt"})
        EXPECT_EQ(actual.value(table).join(u'\n').toStdString(),
                  expected.value(table).join(u'\n').toStdString())
            << table;
}

// The one line of tovana-cli's output naming the archive it kept; empty when none.
QString KeptArchive(const QString& out) {
    for (const QString& line : out.split(u'\n'))
        if (line.contains(QStringLiteral("已备份到：")))
            return line.section(QStringLiteral("已备份到："), 1).trimmed();
    return {};
}

}  // namespace

// The first station fills the server from its file; a station moves the server's data back
// into its own file: every row equal, both ways.
TEST(Stations, MigrateCopiesEveryRowBothWays) {
    test::ServerDatabase server;
    TOVANA_REQUIRE_SERVER(server);
    test::TempDir dir;
    QString err;
    const QString first = dir.file("first");
    ASSERT_EQ(RunCli({"open", "--data-dir", first}, &err), 0) << err.toStdString();
    {
        QSqlDatabase db = storage::OpenOwnConnection(first + "/qh_Tovana.db", QStringLiteral("fill"));
        storage::Exec(db,
                      "INSERT INTO qh_expressList(FNo,toName,Postage,FDate,FlagMemo) "
                      "VALUES('SF1','Zhang',12.5,'2024-01-05 10:00:00',NULL)");
        storage::Exec(db, "INSERT INTO qh_expressDetail(ListID,GoodsName,Price) VALUES(1,'T恤',0.3333)");
        storage::CloseOwnConnection(db);
    }
    const QMap<QString, QStringList> local = DumpOf(first + "/qh_Tovana.db");
    ASSERT_EQ(RunCli({"--data-dir", first, "migrate", "--to", server.url()}, &err), 0) << err.toStdString();
    EXPECT_EQ(DumpOf(server.url()), local);
    EXPECT_FALSE(local.value("shipType").isEmpty());  // the seed went along

    // New bills on the server continue after the copied ids.
    QJsonObject bill{{"EPF", 0}, {"fromInfo", 1}, {"toName", "Li"}, {"FNo", "X1"}};
    {
        QFile f(dir.file("bill.json"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(bill).toJson());
    }
    ASSERT_EQ(
        RunCli({"--data-dir", first, "--database", server.url(), "save-bill", dir.file("bill.json")}, &err),
        0)
        << err.toStdString();
    // Success prints nothing on standard error, not even the server's notices of the upgrade
    // finding its indexes in place.
    EXPECT_EQ(err, QString());

    const QString second = dir.file("second");
    ASSERT_EQ(RunCli({"open", "--data-dir", second}, &err), 0) << err.toStdString();
    ASSERT_EQ(RunCli({"--data-dir", second, "migrate", "--from", server.url()}, &err), 0)
        << err.toStdString();
    const QMap<QString, QStringList> back = DumpOf(second + "/qh_Tovana.db");
    EXPECT_EQ(back, DumpOf(server.url()));
    EXPECT_EQ(back.value("qh_expressList").size(), local.value("qh_expressList").size() + 1);
}

// A backup made while the data folder uses a server holds the server's tables in the SQLite
// layout: restored into a data folder it equals the server, and moved onto another server
// it equals it again.
TEST(Stations, AnArchiveMadeOnTheServerRestoresOnEitherEngine) {
    test::ServerDatabase server;
    TOVANA_REQUIRE_SERVER(server);
    test::ServerDatabase other;
    ASSERT_FALSE(other.url().isEmpty());
    test::TempDir dir;
    QString err;
    const QString first = dir.file("first");
    ASSERT_EQ(RunCli({"open", "--data-dir", first}, &err), 0) << err.toStdString();
    ASSERT_EQ(RunCli({"--data-dir", first, "migrate", "--to", server.url()}, &err), 0) << err.toStdString();
    // On the server only: a bill the local file does not have.
    {
        QSqlDatabase db = storage::OpenOwnConnection(server.url(), QStringLiteral("fill"));
        storage::Exec(db, "INSERT INTO qh_expressList(FNo,toName,Postage) VALUES('S1','Wang',3.25)");
        storage::CloseOwnConnection(db);
    }
    const QString archive = dir.file("server.tvb");
    ASSERT_EQ(RunCli({"--data-dir", first, "--database", server.url(), "backup", "--out", archive,
                      first + "/qh_Tovana.db"},
                     &err),
              0)
        << err.toStdString();
    const QString second = dir.file("second");
    ASSERT_TRUE(QDir().mkpath(second));
    ASSERT_EQ(RunCli({"restore", archive, second}, &err), 0) << err.toStdString();
    const QMap<QString, QStringList> onServer = DumpOf(server.url());
    EXPECT_EQ(DumpOf(second + "/qh_Tovana.db"), onServer);
    EXPECT_EQ(onServer.value("qh_expressList").filter("|S1|").size(), 1);

    ASSERT_EQ(RunCli({"--data-dir", second, "migrate", "--to", other.url()}, &err), 0) << err.toStdString();
    EXPECT_EQ(DumpOf(other.url()), onServer);
}

// A backup of the server takes minutes at a million bills, so stations always save while it
// runs: it succeeds all the same, and the archive holds one committed state (every bill with
// both its goods lines, no line without its bill), not tables read at different moments.
TEST(Stations, ABackupOfTheServerWhileAStationSavesHoldsOneState) {
    test::ServerDatabase server;
    TOVANA_REQUIRE_SERVER(server);
    test::TempDir dir;
    QString err;
    const QString local = dir.file("local");
    ASSERT_EQ(RunCli({"open", "--data-dir", local}, &err), 0) << err.toStdString();
    storage::OpenMainConnection(server.url());
    storage::UpgradeSchema(storage::MainConnection());
    storage::RunSql("INSERT INTO qh_EPFList(ID,FName,ExpressComp) VALUES(1,'中通',3)");
    storage::RunSql("INSERT INTO qh_fromInfo(ID,fromName) VALUES(1,'店')");
    storage::WriteComSys("BILLNONEWTYPE", "1", "0");
    // Enough bills that copying them takes a while, each with two goods lines.
    storage::RunSql(
        "INSERT INTO qh_expressList(shipType,FNo,toName,toAdd) "
        "SELECT 5, 'P' || i, '王' || i, '浙江省杭州市' FROM generate_series(1, 20000) i");
    storage::RunSql(
        "INSERT INTO qh_expressDetail(ListID,SeqNum,GoodsName) SELECT ID, s, 'T恤' FROM qh_expressList, "
        "generate_series(1, 2) s");
    storage::CloseMainConnection();
    QJsonObject bill{
        {"EPF", 1}, {"fromInfo", 1}, {"toName", QStringLiteral("张三")}, {"toAdd", QStringLiteral("杭州")}};
    bill.insert("lines", QJsonArray{QJsonObject{{"GoodsName", "A"}, {"Amount", 1}, {"Price", 2}},
                                    QJsonObject{{"GoodsName", "B"}, {"Amount", 2}, {"Price", 3}}});
    const QString billFile = dir.file("bill.json");
    {
        QFile f(billFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(bill).toJson());
    }

    Station saving(dir.file("station"), server.url(), billFile, 100000);
    while (saving.saved() < 20 && saving.process().state() != QProcess::NotRunning)
        saving.process().waitForReadyRead(10000);
    ASSERT_GE(saving.saved(), 20) << saving.process().readAllStandardError().toStdString();
    const int before = saving.saved();
    const QString archive = dir.file("server.tvb");
    ASSERT_EQ(RunCli({"--data-dir", local, "--database", server.url(), "backup", "--out", archive,
                      local + "/qh_Tovana.db"},
                     &err),
              0)
        << err.toStdString();
    // The station saved on while the backup ran.
    saving.process().waitForReadyRead(10000);
    EXPECT_GT(saving.saved(), before);
    EXPECT_EQ(saving.process().state(), QProcess::Running);

    const QString restored = dir.file("restored");
    ASSERT_TRUE(QDir().mkpath(restored));
    ASSERT_EQ(RunCli({"restore", archive, restored}, &err), 0) << err.toStdString();
    QSqlDatabase db = storage::OpenOwnConnection(restored + "/qh_Tovana.db", QStringLiteral("restored"));
    const auto count = [&](const char* sql) {
        QSqlQuery q = storage::Select(db, QString::fromUtf8(sql));
        return q.next() ? q.value(0).toLongLong() : -1;
    };
    const qint64 bills = count("SELECT count(*) FROM qh_expressList");
    EXPECT_GE(bills, 20000 + before);
    EXPECT_EQ(count("SELECT count(*) FROM qh_expressDetail"), 2 * bills);
    EXPECT_EQ(count("SELECT count(*) FROM qh_expressList b WHERE "
                    "(SELECT count(*) FROM qh_expressDetail d WHERE d.ListID = b.ID) <> 2"),
              0);
    EXPECT_EQ(count("SELECT count(*) FROM qh_expressDetail d WHERE d.ListID NOT IN (SELECT ID FROM "
                    "qh_expressList)"),
              0);
    storage::CloseOwnConnection(db);
}

// migrate onto a side that holds bills refuses without --replace and changes nothing; with
// it the side's former data is kept in an archive first, which restores to exactly that.
TEST(Stations, MigrateOntoBillsRefusesUnlessReplacedAndKeepsACopy) {
    test::ServerDatabase server;
    TOVANA_REQUIRE_SERVER(server);
    test::TempDir dir;
    QString err;
    QString out;
    const QString first = dir.file("first");
    const QString second = dir.file("second");
    MakeFolderWithBill(first, "Zhang");
    MakeFolderWithBill(second, "Li");
    ASSERT_EQ(RunCli({"--data-dir", first, "migrate", "--to", server.url()}, &err, &out), 0)
        << err.toStdString();
    EXPECT_EQ(KeptArchive(out), QString());  // nothing was on the server
    const QMap<QString, QStringList> serverBefore = DumpOf(server.url());
    const QMap<QString, QStringList> secondBefore = DumpOf(second + "/qh_Tovana.db");

    struct Case {
        const char* direction;
        QString folder;
        QString target;  // what the copy would replace
        QMap<QString, QStringList> before;
    };
    const Case cases[] = {
        {"--to", second, server.url(), serverBefore},
        {"--from", second, second + "/qh_Tovana.db", secondBefore},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.direction);
        EXPECT_EQ(RunCli({"--data-dir", c.folder, "migrate", c.direction, server.url()}, &err, &out), 1);
        EXPECT_TRUE(err.contains("--replace")) << err.toStdString();
        EXPECT_TRUE(err.contains(QStringLiteral("1 张单据"))) << err.toStdString();
        EXPECT_EQ(DumpOf(c.target), c.before);

        ASSERT_EQ(
            RunCli({"--data-dir", c.folder, "migrate", c.direction, server.url(), "--replace"}, &err, &out),
            0)
            << err.toStdString();
        const QString archive = KeptArchive(out);
        ASSERT_TRUE(archive.startsWith(c.folder + QStringLiteral("/迁移前备份_"))) << out.toStdString();
        ASSERT_TRUE(QFileInfo::exists(archive));
        const QString restored =
            dir.file(QStringLiteral("restored-%1").arg(QString::fromLatin1(c.direction + 2)));
        ASSERT_TRUE(QDir().mkpath(restored));
        ASSERT_EQ(RunCli({"restore", archive, restored}, &err), 0) << err.toStdString();
        ExpectSameRows(DumpOf(restored + "/qh_Tovana.db"), c.before);
    }
    // Both copies went through: the server and the second folder hold the second's bill.
    EXPECT_EQ(DumpOf(server.url()).value("qh_expressList"), secondBefore.value("qh_expressList"));
    EXPECT_EQ(DumpOf(second + "/qh_Tovana.db").value("qh_expressList"), secondBefore.value("qh_expressList"));
}

// A new shop's stations start on an empty server: it gets the express companies and
// templates a new data folder starts with, once, however many stations start together.
TEST(Stations, AnEmptyServerGetsTheSeedOnce) {
    test::ServerDatabase server;
    TOVANA_REQUIRE_SERVER(server);
    test::TempDir dir;
    QString err;
    ASSERT_EQ(RunCli({"open", "--data-dir", dir.file("seed")}, &err), 0) << err.toStdString();
    const QMap<QString, QStringList> seed = DumpOf(dir.file("seed") + "/qh_Tovana.db");
    ASSERT_FALSE(seed.value("shipType").isEmpty());
    {
        QProcess a;
        QProcess b;
        a.start(TOVANA_CLI, {"--data-dir", dir.file("a"), "--database", server.url(), "open"});
        b.start(TOVANA_CLI, {"--data-dir", dir.file("b"), "--database", server.url(), "open"});
        for (QProcess* p : {&a, &b}) {
            ASSERT_TRUE(p->waitForFinished(120000));
            EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
        }
    }
    ASSERT_EQ(RunCli({"--data-dir", dir.file("a"), "--database", server.url(), "open"}, &err), 0)
        << err.toStdString();
    const QMap<QString, QStringList> onServer = DumpOf(server.url());
    for (const char* table : {"shipType", "qh_EPFList", "ppvchfmt", "ppvchfmt_BarCode", "pppgsets"})
        EXPECT_EQ(onServer.value(table), seed.value(table)) << table;
    EXPECT_TRUE(onServer.value("qh_expressList").isEmpty());
}
