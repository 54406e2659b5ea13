// The bill service's save on both engines, with a second station (a connection of its own
// on another thread) saving at the same moment.
#include <gtest/gtest.h>

#include <QSqlDriver>
#include <QSqlQuery>

#include <sqlite3.h>

#include <cstring>
#include <future>
#include <thread>

#include "bills/bill_service.h"
#include "bills/numbering.h"
#include "common/app_paths.h"
#include "common/errors.h"
#include "storage/connection.h"
#include "storage/data_access.h"
#include "storage/parameters.h"
#include "storage/schema_upgrade.h"
#include "support/storage_fixture.h"

using namespace tovana;
using namespace tovana::bills;

namespace {

struct CountingQuestions : SaveQuestions {
    bool answer = true;
    QStringList asked;
    bool confirmDuplicate(const QString& question) override {
        asked << question;
        return answer;
    }
};

class BillServiceTest : public test::UpgradedEngineTest {
  protected:
    void SetUp() override {
        UpgradedEngineTest::SetUp();
        if (IsSkipped())
            return;
        storage::RunSql("INSERT INTO qh_EPFList(ID,FName,ExpressComp) VALUES(1,'中通',3)");
        storage::WriteComSys("BILLNONEWTYPE", "1", "0");
    }
    static BillEntry Entry(const QString& name) {
        BillEntry e;
        e.expressCompanyId = 3;
        e.fromKey = "1";
        e.templateKey = "1";
        e.dealTime = "2024-1-5 10:30:00";
        e.toName = name;
        return e;
    }
    QStringList Numbers() const {
        QStringList numbers;
        QSqlQuery q = storage::OpenSql("SELECT FNo FROM qh_expressList ORDER BY ID");
        while (q.next())
            numbers << q.value(0).toString();
        return numbers;
    }

    // 20,000 bills of three companies, one every five minutes back from now, each with a
    // goods line; the engine's statistics taken.
    void FillBills() {
        const bool server = engine_ == storage::Engine::Postgres;
        storage::RunSql(server
                            ? "INSERT INTO qh_expressList(shipType,FNo,FDate,toName,clientID) "
                              "SELECT 1 + i % 3, 'ZT' || lpad(i::text, 8, '0'), "
                              "to_char(now() - i * interval '5 minutes', 'YYYY-MM-DD HH24:MI:SS'), "
                              "'收件人' || i % 5000, 'nick' || i % 7000 FROM generate_series(1, 20000) i"
                            : "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<20000) "
                              "INSERT INTO qh_expressList(shipType,FNo,FDate,toName,clientID) "
                              "SELECT 1 + i % 3, 'ZT' || printf('%08d', i), "
                              "datetime('now', 'localtime', '-' || (i * 5) || ' minutes'), "
                              "'收件人' || (i % 5000), 'nick' || (i % 7000) FROM n");
        storage::RunSql(
            "INSERT INTO qh_expressDetail(ListID,SeqNum,GoodsName) SELECT ID, 1, 'T恤' FROM qh_expressList");
        storage::RunSql("ANALYZE qh_expressList");
        storage::RunSql("ANALYZE qh_expressDetail");
    }

    // Another station: on a connection of its own it takes the number source, saves a bill
    // numbered `number` for `name`, and commits only after `holdMs`. Returns once the bill
    // is written (not yet committed).
    std::thread OtherStation(const QString& number, const QString& name, int holdMs) {
        std::promise<void> written;
        std::future<void> ready = written.get_future();
        const QString database = Database();
        std::thread t([database, number, name, holdMs, &written] {
            QSqlDatabase other = storage::OpenOwnConnection(database, QStringLiteral("station"));
            {
                storage::Transaction tx(other);
                storage::Exec(
                    other,
                    storage::IsPostgres(other)
                        ? QStringLiteral("SELECT ParVal FROM ComSys WHERE ParName='BillNoSource' FOR UPDATE")
                        : QStringLiteral("UPDATE ComSys SET ParVal=ParVal WHERE ParName='BillNoSource'"));
                storage::Exec(
                    other,
                    QStringLiteral("INSERT INTO qh_expressList(shipType,FNo,toName,FDate) VALUES(3,?,?,?)"),
                    {number, name, QStringLiteral("2024-01-05 09:00:00")});
                written.set_value();
                std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
                tx.commit();
            }
            storage::CloseOwnConnection(other);
        });
        ready.wait();
        return t;
    }
};

// The rows of the bill tables read by scans (not through an index) on the main connection
// while it lives: on the file the full-scan steps of the statements over them, on the server
// the rows its sequential scans of them read.
class BillTableScans {
  public:
    BillTableScans() : db_(storage::MainConnection()) {
        if (storage::IsPostgres(db_)) {
            base_ = ServerRows();
            return;
        }
        const QVariant handle = db_.driver()->handle();
        if (handle.isValid() && std::strcmp(handle.typeName(), "sqlite3*") == 0)
            sqlite_ = *static_cast<sqlite3* const*>(handle.data());
        if (sqlite_)
            sqlite3_trace_v2(sqlite_, SQLITE_TRACE_PROFILE, &BillTableScans::Finished, this);
    }
    ~BillTableScans() {
        if (sqlite_)
            sqlite3_trace_v2(sqlite_, 0, nullptr, nullptr);
    }
    qint64 rows() { return storage::IsPostgres(db_) ? ServerRows() - base_ : steps_; }

  private:
    static int Finished(unsigned, void* self, void* statement, void*) {
        auto* stmt = static_cast<sqlite3_stmt*>(statement);
        const char* sql = sqlite3_sql(stmt);
        if (sql && strcasestr(sql, "qh_express"))
            static_cast<BillTableScans*>(self)->steps_ +=
                sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_FULLSCAN_STEP, 1);
        return 0;
    }
    qint64 ServerRows() {
        // The server publishes a session's counts once it is idle; this asks for it now.
        storage::Exec(db_, "SELECT pg_stat_force_next_flush()");
        QSqlQuery q = storage::Select(db_,
                                      "SELECT coalesce(sum(seq_tup_read), 0) FROM pg_stat_user_tables "
                                      "WHERE schemaname = current_schema() "
                                      "AND relname IN ('qh_expresslist', 'qh_expressdetail')");
        return q.next() ? q.value(0).toLongLong() : -1;
    }

    QSqlDatabase db_;
    sqlite3* sqlite_ = nullptr;
    qint64 steps_ = 0;
    qint64 base_ = 0;
};

}  // namespace

TOVANA_INSTANTIATE_ENGINES(BillServiceTest);

// The number shown when the bill was started was taken by another station before the save:
// the save draws the next one under the lock; a number the seller typed is kept as typed.
TEST_P(BillServiceTest, NumbersAreDrawnInsideTheSaveUnderTheLock) {
    storage::RunSql(
        "INSERT INTO qh_expressList(shipType,FNo,FDate) VALUES(3,'ZT0099','2024-01-01 00:00:00')");
    SaveRequest request;
    request.entry = Entry(QStringLiteral("王五"));
    request.entry.proposedNo = *ProposeBillNo(3);
    request.entry.expressNo = request.entry.proposedNo;
    EXPECT_EQ(request.entry.expressNo, "ZT0100");
    std::thread other = OtherStation("ZT0100", QStringLiteral("赵六"), 300);
    CountingQuestions questions;
    const SavedBill saved = BillService::Save(request, questions);
    other.join();
    EXPECT_EQ(saved.entry.expressNo, "ZT0101");
    EXPECT_TRUE(saved.entry.proposedNo.isEmpty());
    EXPECT_EQ(Numbers(), QStringList({"ZT0099", "ZT0100", "ZT0101"}));
    EXPECT_TRUE(questions.asked.isEmpty());

    SaveRequest typed;
    typed.entry = Entry(QStringLiteral("钱七"));
    typed.entry.proposedNo = "ZT0102";
    typed.entry.expressNo = "ZT0100";  // typed over the proposal: kept, even if used
    EXPECT_EQ(BillService::Save(typed, questions).entry.expressNo, "ZT0100");
    SaveRequest blank;
    blank.entry = Entry(QStringLiteral("孙八"));
    EXPECT_EQ(BillService::Save(blank, questions).entry.expressNo, "ZT0101");  // mode 1: the last entered + 1
}

// A bill for the same recipient saved by another station while this save waited: the
// question comes then, and a "no" keeps nothing.
TEST_P(BillServiceTest, ARecipientSavedMeanwhileIsAskedAbout) {
    for (const bool answer : {false, true}) {
        SCOPED_TRACE(answer);
        const QString name = answer ? QStringLiteral("李四") : QStringLiteral("张三");
        SaveRequest request;
        request.entry = Entry(name);
        std::thread other = OtherStation(answer ? "B2" : "B1", name, 300);
        CountingQuestions questions;
        questions.answer = answer;
        if (answer) {
            const SavedBill saved = BillService::Save(request, questions);
            EXPECT_EQ(saved.entry.expressNo, "B3");
        } else {
            EXPECT_THROW(BillService::Save(request, questions), SilentAbort);
        }
        other.join();
        ASSERT_EQ(questions.asked.size(), 1);
        EXPECT_TRUE(questions.asked.first().contains(name));
    }
    EXPECT_EQ(Numbers(), QStringList({"B1", "B2", "B3"}));
}

// What a save reads stays the same at any number of bills: the number (largest + 1, last
// entered + 1, today's count) and the duplicate-recipient check (always, or over a number of
// days) are looked up through indexes, never by reading the bills one by one.
TEST_P(BillServiceTest, ASaveReadsNoBillTableRowByRow) {
    FillBills();
    struct Case {
        const char* mode;
        int days;
    } cases[] = {{"0", 0}, {"1", 7}, {"3", 0}, {"0", 30}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("mode ") + c.mode + ", days " + std::to_string(c.days));
        storage::WriteComSys("BILLNONEWTYPE", c.mode, "0");
        SaveRequest request;
        request.entry = Entry(QStringLiteral("收件人42"));
        request.entry.clientID = "nick42";
        request.entry.dealTime = QDateTime::currentDateTime().toString("yyyy-MM-dd HH:mm:ss");
        request.duplicateCheck = {true, c.days};
        bills::GoodsLine line;
        line.goodsName = "A";
        request.lines = {line};
        CountingQuestions questions;
        BillTableScans scans;
        const SavedBill saved = BillService::Save(request, questions);
        EXPECT_FALSE(saved.entry.expressNo.isEmpty());
        EXPECT_EQ(questions.asked.size(), 1);  // 收件人42 has bills within every look-back
        EXPECT_LT(scans.rows(), 20) << "rows read by scans";
    }
}

namespace {
class ServerBillServiceTest : public BillServiceTest {};
}  // namespace

INSTANTIATE_TEST_SUITE_P(Server, ServerBillServiceTest, ::testing::Values(storage::Engine::Postgres),
                         test::EngineName);

// The connection to the server is lost before the save: the save fails whole with a
// Chinese message and nothing of the bill is kept.
TEST_P(ServerBillServiceTest, AConnectionLostFailsTheSaveWhole) {
    QSqlQuery pid = storage::OpenSql("SELECT pg_backend_pid()");
    ASSERT_TRUE(pid.next());
    const qint64 backend = pid.value(0).toLongLong();
    pid.finish();
    {
        QSqlDatabase other = storage::OpenOwnConnection(Database(), QStringLiteral("admin"));
        storage::Select(other, "SELECT pg_terminate_backend(?)", {backend});
        storage::CloseOwnConnection(other);
    }
    SaveRequest request;
    request.entry = Entry(QStringLiteral("周九"));
    bills::GoodsLine line;
    line.goodsName = "A";
    request.lines = {line};
    CountingQuestions questions;
    try {
        BillService::Save(request, questions);
        ADD_FAILURE() << "saved";
    } catch (const AppError& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("与数据库服务器的连接已断开，数据没有保存。")))
            << e.message().toStdString();
    }
    storage::CloseMainConnection();
    storage::OpenMainConnection(Database());
    EXPECT_EQ(Count("SELECT count(*) FROM qh_expressList"), 0);
    EXPECT_EQ(Count("SELECT count(*) FROM qh_expressDetail"), 0);
}

// A station that waits for the number source while another station holds it is told so in
// Chinese after the wait, with nothing kept, instead of a window frozen until the other ends.
TEST_P(ServerBillServiceTest, AStationWaitsForTheNumberOnlySoLong) {
    std::thread other = OtherStation("ZT0100", QStringLiteral("赵六"), 3000);
    SaveRequest request;
    request.entry = Entry(QStringLiteral("王五"));
    request.numberLockWaitMs = 300;
    bills::GoodsLine line;
    line.goodsName = "A";
    request.lines = {line};
    CountingQuestions questions;
    try {
        BillService::Save(request, questions);
        ADD_FAILURE() << "saved";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), NumberSourceBusyMessage());
    }
    other.join();
    EXPECT_EQ(Numbers(), QStringList{"ZT0100"});
    EXPECT_EQ(Count("SELECT count(*) FROM qh_expressDetail"), 0);
}
