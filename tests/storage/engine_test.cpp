// The storage layer on both engines: the one table definition source made into each
// engine's tables, the helpers that differ between them, and the server's locks.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>

#include <thread>

#include "common/app_paths.h"
#include "common/errors.h"
#include "storage/connection.h"
#include "storage/data_access.h"
#include "storage/data_store.h"
#include "storage/maintenance.h"
#include "storage/parameters.h"
#include "storage/pgpass.h"
#include "storage/schema_upgrade.h"
#include "storage/table_defs.h"
#include "support/storage_fixture.h"

using namespace tovana;
using namespace tovana::storage;

namespace {

using EngineStorageTest = test::UpgradedEngineTest;

}  // namespace

TOVANA_INSTANTIATE_ENGINES(EngineStorageTest);

TEST_P(EngineStorageTest, EveryDefinitionBecomesATableAndASecondUpgradeDoesNothing) {
    QStringList tables;
    for (const QString& t : UserTables(db()))
        tables << t.toLower();
    for (const TableDef& def : TableDefs()) {
        EXPECT_TRUE(tables.contains(def.name.toLower())) << def.name.toStdString();
        QStringList columns;
        for (const QString& c : Columns(def.name))
            columns << c.toLower();
        for (const ColumnDef& c : ParseTableDef(def.definition).columns)
            EXPECT_TRUE(columns.contains(c.name.toLower()))
                << def.name.toStdString() << "." << c.name.toStdString();
    }
    EXPECT_EQ(UpgradeSchema(db()), QStringList());
}

TEST_P(EngineStorageTest, TextsCompareWithoutCaseAndDefaultsAndIdentitiesWork) {
    RunParamSql("INSERT INTO toInfo(toName,clientID) VALUES(?,?)", {"Zhang San", "50%_off"});
    const qint64 first = LastIdentity().toLongLong();
    RunParamSql("INSERT INTO toInfo(toName) VALUES(?)", {"li"});
    EXPECT_EQ(LastIdentity().toLongLong(), first + 1);
    EXPECT_TRUE(ValueExists(db(), "toInfo", "toName", "ZHANG san"));
    EXPECT_TRUE(ValueExists(db(), "toInfo", "clientID", "50%_OFF"));
    EXPECT_FALSE(ValueExists(db(), "toInfo", "clientID", "50x_off"));  // % and _ are plain characters
    EXPECT_EQ(Count("SELECT count(*) FROM toInfo WHERE toName = 'zhang SAN'"), 1);
    // Defaults: empty texts, zero numbers, the bill's date today at midnight.
    RunSql("INSERT INTO qh_expressList(toName) VALUES('x')");
    QSqlQuery q = OpenSql("SELECT FNo, Postage, Printed, FDate FROM qh_expressList");
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), "");
    EXPECT_EQ(q.value(1).toDouble(), 0);
    EXPECT_EQ(q.value(2).toInt(), 0);
    EXPECT_EQ(q.value(3).toString(), QDate::currentDate().toString("yyyy-MM-dd") + " 00:00:00");
}

TEST_P(EngineStorageTest, RefusedWritesNameTheirColumn) {
    struct Case {
        const char* sql;
        QVariantList values;
        const char* column;
        int maxLength;
    } cases[] = {
        {"INSERT INTO toInfo(toName) VALUES(?)", {QString(51, u'王')}, "toName", 50},
        {"INSERT INTO qh_expressList(shipType) VALUES(?)", {256}, "shipType", 0},
        {"INSERT INTO qh_expressList(Printed) VALUES(?)", {2}, "Printed", 0},
        {"INSERT INTO qh_expressDetail(SeqNum) VALUES(?)", {40000}, "SeqNum", 0},
        {"INSERT INTO qh_expressDetail(ListID) VALUES(?)", {qint64(1) << 40}, "ListID", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        try {
            RunParamSql(c.sql, c.values);
            ADD_FAILURE() << "written";
        } catch (const AppError& e) {
            const auto refused = ParseRefusedWrite(e.message());
            ASSERT_TRUE(refused) << e.message().toStdString();
            EXPECT_EQ(refused->column, c.column);
            EXPECT_EQ(refused->maxLength, c.maxLength);
        }
    }
    // A text exactly as long as its column is taken, in characters, not bytes.
    RunParamSql("INSERT INTO toInfo(toName) VALUES(?)", {QString(50, u'王')});
}

TEST_P(EngineStorageTest, TransactionsAndSavepointsRollBackTogether) {
    {
        Transaction outer(db());
        RunSql("INSERT INTO comsys(ParName) VALUES('a')");
        {
            Transaction inner(db());
            RunSql("INSERT INTO comsys(ParName) VALUES('b')");
        }  // rolled back to its savepoint
        EXPECT_EQ(Count("SELECT count(*) FROM comsys WHERE ParName IN ('a','b','c')"), 1);
        outer.commit();
    }
    EXPECT_EQ(Count("SELECT count(*) FROM comsys WHERE ParName IN ('a','b','c')"), 1);
    {
        Transaction outer(db());
        RunSql("INSERT INTO comsys(ParName) VALUES('c')");
    }
    EXPECT_EQ(Count("SELECT count(*) FROM comsys WHERE ParName IN ('a','b','c')"), 1);
}

// A statement run while another select is still being read: read whole first, the rows all
// arrive; a result that the server cut short is refused rather than taken as complete.
TEST_P(EngineStorageTest, RowsReadWholeSurviveTheNextStatementAndACutResultIsRefused) {
    for (const char* name : {"r1", "r2", "r3", "r4"})
        RunParamSql("INSERT INTO comsys(ParName) VALUES(?)", {QString::fromLatin1(name)});
    const QString select = "SELECT ParName FROM comsys WHERE ParName LIKE 'r%' ORDER BY ParName";

    QStringList names;
    for (const QSqlRecord& row : SelectAll(db(), select)) {
        names << row.value(0).toString();
        EXPECT_FALSE(SqlIsEmpty("SELECT 1 FROM comsys WHERE ParName=?", {names.last()}));
    }
    EXPECT_EQ(names, QStringList({"r1", "r2", "r3", "r4"}));

    QSqlQuery open = OpenSql(select);
    ASSERT_TRUE(open.next());
    EXPECT_FALSE(SqlIsEmpty("SELECT 1 FROM comsys WHERE ParName='r1'"));
    if (engine_ == Engine::Postgres) {
        EXPECT_THROW(ReadRemainingRows(open), AppError);
    } else {
        EXPECT_EQ(ReadRemainingRows(open).size(), 3);
    }
}

class ServerTest : public test::EngineTest {};
INSTANTIATE_TEST_SUITE_P(Server, ServerTest, ::testing::Values(Engine::Postgres), test::EngineName);

// Stations starting together upgrade once: without the lock both would create the tables.
TEST_P(ServerTest, StationsStartingTogetherUpgradeOnce) {
    const QString url = server_->url();
    std::atomic<int> failures = 0;
    QStringList executed[4];
    std::vector<std::thread> stations;
    for (int i = 0; i < 4; ++i)
        stations.emplace_back([&, i] {
            try {
                QSqlDatabase db = OpenOwnConnection(url, QStringLiteral("station"));
                executed[i] = UpgradeSchema(db);
                CloseOwnConnection(db);
            } catch (const AppError& e) {
                ++failures;
                ADD_FAILURE() << e.message().toStdString();
            }
        });
    for (std::thread& t : stations)
        t.join();
    EXPECT_EQ(failures, 0);
    int creators = 0;
    for (const QStringList& e : executed)
        creators += e.isEmpty() ? 0 : 1;
    EXPECT_EQ(creators, 1);
}

// The retention runs on one station a day; the date it ran is kept on the server.
TEST_P(ServerTest, RetentionRunsOncePerDay) {
    CreateDb();
    UpgradeSchema(db());
    WriteComSys("OnlySaveNearDays", "30", "");
    const QString old = QDateTime::currentDateTime().addDays(-40).toString("yyyy-MM-dd HH:mm:ss");
    RunParamSql("INSERT INTO qh_expressList(FDate) VALUES(?),(?)", {old, old});
    EXPECT_EQ(RunRetention(db()), 2);
    RunParamSql("INSERT INTO qh_expressList(FDate) VALUES(?)", {old});
    EXPECT_EQ(RunRetention(db()), 0);  // done today
    EXPECT_EQ(ReadComSys("LastRetentionDate", ""), QDate::currentDate().toString("yyyy-MM-dd"));
    WriteComSys("LastRetentionDate", "2000-01-01", "");
    EXPECT_EQ(RunRetention(db()), 1);
}

TEST(ServerAddressTest, ReadsAddressesAndRefusesPasswordsAndOptions) {
    const ServerAddress a = ParseServerUrl("postgresql://seller@192.168.1.5:6543/shop");
    EXPECT_EQ(a.host, "192.168.1.5");
    EXPECT_EQ(a.port, 6543);
    EXPECT_EQ(a.user, "seller");
    EXPECT_EQ(a.database, "shop");
    EXPECT_EQ(a.url(), "postgresql://seller@192.168.1.5:6543/shop");
    EXPECT_EQ(ParseServerUrl("postgres://u@h/d").port, 5432);
    EXPECT_TRUE(IsServerUrl(" postgresql://u@h/d"));
    EXPECT_FALSE(IsServerUrl("/home/u/qh_Tovana.db"));
    for (const char* bad :
         {"postgresql://u:secret@h/d", "postgresql://u@h/d?sslmode=disable", "postgresql://h/d",
          "postgresql://u@h/", "postgresql://u@h:0/d", "postgresql://u@h/d/e"}) {
        EXPECT_THROW(ParseServerUrl(bad), AppError) << bad;
    }
    // The refusal never repeats a password, wherever the address hides it.
    for (const char* bad : {"postgresql://u:secret@h/d", "postgresql://u@h/d?password=secret",
                            "postgresql://u:secret@h:port/d", "postgresql://u@h/d#secret", "secret"}) {
        try {
            ParseServerUrl(bad);
            ADD_FAILURE() << bad;
        } catch (const AppError& e) {
            EXPECT_FALSE(e.message().contains("secret")) << e.message().toStdString();
        }
    }
}

// A data folder's server setting that names no server (a hand-edited file name) is refused
// as a connection failure, so the start-up offers the local file; nothing is opened or made.
TEST(ServerAddressTest, ASettingThatIsNoServerIsRefusedNotOpenedAsAFile) {
    test::TempDir dir;
    AppPaths paths = AppPaths::ForDataFolder(dir.path());
    paths.serverUrl = dir.file("other.db");
    EXPECT_THROW(OpenDataStore(paths), ConnectionError);
    EXPECT_FALSE(IsMainConnected());
    EXPECT_FALSE(QFile::exists(paths.serverUrl));
}

// A server that does not answer fails at once with its host in the message.
TEST(ServerAddressTest, AnUnreachableServerIsNamed) {
    try {
        OpenMainConnection("postgresql://nobody@127.0.0.1:1/none");
        ADD_FAILURE() << "connected";
    } catch (const ConnectionError& e) {
        EXPECT_TRUE(e.message().contains("127.0.0.1:1")) << e.message().toStdString();
    }
    EXPECT_FALSE(IsMainConnected());
}

// The password goes into libpq's file alone, readable by its owner only, replacing the
// line of the same server and user and keeping the others.
TEST(PasswordFileTest, ReplacesTheLineOfTheServerAndKeepsTheOthers) {
    test::TempDir dir;
    const QString file = dir.file("pgpass");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("other:5432:*:me:keep\nshop\\:1:5432:tovana:seller:old\n");
    }
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    ServerAddress address;
    address.host = "shop:1";
    address.database = "tovana";
    address.user = "seller";
    SavePassword(file, address, "new:pa\\ss");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(f.readAll()),
              "other:5432:*:me:keep\nshop\\:1:5432:tovana:seller:new\\:pa\\\\ss\n");
    EXPECT_EQ(QFile::permissions(file) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
}
