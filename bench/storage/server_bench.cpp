// Several stations on one PostgreSQL server: one bill saved through the bill service over
// the loopback (automatic numbering under the number source's lock, two goods lines, the
// duplicate-recipient check), the bill list of 100,000 bills read whole with where that time
// goes, and what the list tab reads instead (the count and sums, the first rows).
//   TOVANA_BENCH_PG_URL=postgresql://USER@127.0.0.1:PORT/DB build/bench/storage/bench_server
// (password in ~/.pgpass or PGPASSFILE). The database is filled once with 100,000 bills of
// one goods line each; a database holding another number of bills is emptied first.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSqlRecord>

#include "bench_bills.h"
#include "bills/bill_list.h"
#include "bills/bill_service.h"
#include "common/app_paths.h"
#include "common/errors.h"
#include "storage/connection.h"
#include "storage/data_access.h"
#include "storage/parameters.h"
#include "storage/schema_upgrade.h"

using namespace tovana;

namespace {

constexpr int kBills = 100000;

struct Yes : bills::SaveQuestions {
    bool confirmDuplicate(const QString&) override { return true; }
};

// Opens the server as the main connection, with 100,000 bills; false when there is none.
bool OpenServer(benchmark::State& state) {
    const QString failure = bench::OpenBenchServer(kBills);
    if (!failure.isEmpty()) {
        state.SkipWithError(failure.toUtf8().constData());
        return false;
    }
    try {
        storage::RunSql(
            QStringLiteral("INSERT INTO qh_EPFList(FName,ExpressComp) SELECT 'bench',3 "
                           "WHERE NOT EXISTS (SELECT 1 FROM qh_EPFList WHERE FName='bench')"));
        storage::WriteComSys(QStringLiteral("BILLNONEWTYPE"), QStringLiteral("1"), QStringLiteral("0"));
    } catch (const AppError& e) {
        state.SkipWithError(e.message().toUtf8().constData());
        return false;
    }
    return true;
}

void BM_SaveOverLoopback(benchmark::State& state) {
    if (!OpenServer(state))
        return;
    QSqlQuery t = storage::OpenSql(QStringLiteral("SELECT ID FROM qh_EPFList WHERE FName='bench'"));
    t.next();
    bills::SaveRequest request;
    request.entry.templateKey = t.value(0).toString();
    request.entry.expressCompanyId = 3;
    request.entry.fromKey = QStringLiteral("1");
    request.entry.dealTime = QStringLiteral("2024-01-05 10:00:00");
    request.entry.toName = QStringLiteral("收件人1");
    request.entry.toAdd = QStringLiteral("浙江省杭州市西湖区文三路1号");
    bills::GoodsLine line;
    line.goodsName = QStringLiteral("T恤");
    line.amount = 1;
    line.price = 29.5;
    request.lines = {line, line};
    Yes yes;
    QList<qint64> saved;
    for (auto _ : state)
        saved << bills::BillService::Save(request, yes).id;
    bills::BillService::Delete(saved);
    storage::CloseMainConnection();
}
BENCHMARK(BM_SaveOverLoopback)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(200)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_ListOf100000Bills(benchmark::State& state) {
    if (!OpenServer(state))
        return;
    bills::BillListFilter filter;
    filter.clear();
    qint64 rows = 0;
    for (auto _ : state) {
        QSqlQuery q = storage::OpenParamSql(filter.sql(), filter.values());
        rows = 0;
        while (q.next())
            ++rows;
    }
    state.counters["rows"] = double(rows);
    storage::CloseMainConnection();
}
BENCHMARK(BM_ListOf100000Bills)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Where the time of reading the whole list goes. Argument: 0 forward-only (libpq's single-row
// mode) stepping the rows, 1 the same taking every value, 2 a scrollable query (the whole
// result received at once) stepping the rows, 3 the same taking every value, 4 a
// QSqlQueryModel over the scrollable query fetching every row (what the window's model did).
void BM_ListOf100000BillsParts(benchmark::State& state) {
    if (!OpenServer(state))
        return;
    bills::BillListFilter filter;
    filter.clear();
    const int mode = int(state.range(0));
    qint64 rows = 0;
    for (auto _ : state) {
        QSqlQuery q(storage::MainConnection());
        q.setForwardOnly(mode < 2);
        q.exec(filter.sql());
        rows = 0;
        if (mode == 4) {
            QSqlQueryModel model;
            model.setQuery(std::move(q));
            while (model.canFetchMore())
                model.fetchMore();
            rows = model.rowCount();
            continue;
        }
        const int columns = q.record().count();
        while (q.next()) {
            ++rows;
            if (mode == 1 || mode == 3)
                for (int c = 0; c < columns; ++c)
                    benchmark::DoNotOptimize(q.value(c));
        }
    }
    state.counters["rows"] = double(rows);
    storage::CloseMainConnection();
}
BENCHMARK(BM_ListOf100000BillsParts)
    ->DenseRange(0, 4)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// What the list reads when it is shown: the count and the footer sums over every bill (one
// statement), and the first rows in the list's order.
void BM_ListSumsOf100000Bills(benchmark::State& state) {
    if (!OpenServer(state))
        return;
    bills::BillListFilter filter;
    filter.clear();
    qint64 count = 0;
    for (auto _ : state)
        count = bills::SumBillList(filter).count;
    state.counters["count"] = double(count);
    storage::CloseMainConnection();
}
BENCHMARK(BM_ListSumsOf100000Bills)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_ListFirstRowsOf100000Bills(benchmark::State& state) {
    if (!OpenServer(state))
        return;
    bills::BillListFilter filter;
    filter.clear();
    qsizetype rows = 0;
    for (auto _ : state)
        rows = bills::ReadBillList(filter, {}, 0, 256).size();
    state.counters["rows"] = double(rows);
    storage::CloseMainConnection();
}
BENCHMARK(BM_ListFirstRowsOf100000Bills)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
