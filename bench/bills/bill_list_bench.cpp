// What a seller waits for when the bill list shows 100,000 bills: from applying the filter to
// the list painted (the rows in view, the count and the footer sums known), and from a click on
// a column's title to the list painted in that order. On a SQLite file (argument 0) and on a
// PostgreSQL server over the loopback (argument 1):
//   TOVANA_BENCH_PG_URL=postgresql://USER@127.0.0.1:PORT/DB build/bench/bills/bench_bill_list
// (password in ~/.pgpass or PGPASSFILE; without the variable the server cases are skipped).
// The file is made once in $TMPDIR/tovana-bench-list-seed (delete it to rebuild); the server
// database is filled once with 100,000 bills of one goods line each, as bench_server does.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QSqlQuery>
#include <QTableView>

#include "bench_bills.h"
#include "bills/ui/bill_filter_panel.h"
#include "bills/ui/bill_list_tab.h"
#include "common/errors.h"
#include "storage/connection.h"
#include "storage/data_access.h"
#include "storage/schema_upgrade.h"

using namespace tovana;

namespace {

constexpr int kBills = 100000;

QString SeedFile() {
    return QDir::tempPath() + QStringLiteral("/tovana-bench-list-seed/qh_Tovana.db");
}

// Opens the file or the server as the main connection, holding 100,000 bills; false (with the
// reason given to the benchmark) when there is no server.
bool OpenDatabase(benchmark::State& state, bool server) {
    storage::CloseMainConnection();
    try {
        if (server) {
            const QString failure = bench::OpenBenchServer(kBills);
            if (!failure.isEmpty())
                state.SkipWithError(failure.toUtf8().constData());
            return failure.isEmpty();
        }
        const QString seed = SeedFile();
        if (!QFile::exists(seed)) {
            QDir().mkpath(QFileInfo(seed).path());
            const QString partial = seed + QStringLiteral(".new");
            QFile::remove(partial);
            QFile file(partial);
            if (!file.open(QIODevice::WriteOnly)) {
                state.SkipWithError("cannot write the benchmark database");
                return false;
            }
            file.close();
            storage::OpenMainConnection(partial);
            storage::UpgradeSchema(storage::MainConnection());
            bench::FillBills(storage::MainConnection(), kBills, 1, 13);
            storage::CloseMainConnection();
            QFile::rename(partial, seed);
        }
        storage::OpenMainConnection(seed);
    } catch (const AppError& e) {
        state.SkipWithError(e.message().toUtf8().constData());
        return false;
    }
    return true;
}

struct ListTab {
    ListTab() {
        tab.resize(1280, 800);
        tab.show();
        QApplication::processEvents();
    }
    // The list painted as the seller sees it: pending layouts done, then one paint.
    void paint() {
        QApplication::processEvents();
        tab.repaint();
    }
    bills::ui::BillListTab tab{nullptr, nullptr};
};

// Argument: 0 the file, 1 the server. The filter is cleared: every bill of the database.
void BM_ShowAllBills(benchmark::State& state) {
    if (!OpenDatabase(state, state.range(0) != 0))
        return;
    {
        ListTab w;
        for (auto _ : state) {
            w.tab.filterPanel()->clearFilters();
            w.paint();
        }
        state.counters["rows"] = w.tab.grid()->model()->rowCount();
        state.counters["count"] = w.tab.footerText(QStringLiteral("Printed")).toDouble();
    }
    storage::CloseMainConnection();
}
BENCHMARK(BM_ShowAllBills)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// A click on the recipient's title of the list of every bill: sorted ascending.
void BM_SortAllBillsByRecipient(benchmark::State& state) {
    if (!OpenDatabase(state, state.range(0) != 0))
        return;
    {
        ListTab w;
        w.tab.filterPanel()->clearFilters();
        w.paint();
        QHeaderView* titles = w.tab.grid()->horizontalHeader();
        int column = -1;
        for (int c = 0; c < w.tab.grid()->model()->columnCount(); ++c)
            if (w.tab.grid()->model()->headerData(c, Qt::Horizontal).toString() ==
                QStringLiteral("收件人姓名"))
                column = c;
        for (auto _ : state) {
            state.PauseTiming();
            w.tab.filterPanel()->clearFilters();
            w.paint();
            state.ResumeTiming();
            emit titles->sectionClicked(column);
            w.paint();
        }
        state.counters["rows"] = w.tab.grid()->model()->rowCount();
    }
    storage::CloseMainConnection();
}
BENCHMARK(BM_SortAllBillsByRecipient)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
