// The storage phase of every start (data folder lock, compaction check, connection, schema
// upgrade, retention, formula fix-up) on a database of 100,000 bills with 3 goods lines
// each; and the start-up check (PRAGMA quick_check) that runs after an unclean end and on
// the compaction day.
//   build/bench/storage/bench_startup_storage [--benchmark_repetitions=N]
// The database is made once in $TMPDIR/tovana-bench-startup (delete it to rebuild).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include "bench_bills.h"
#include "common/app_paths.h"
#include "common/ini_file.h"
#include "storage/connection.h"
#include "storage/data_access.h"
#include "storage/data_store.h"
#include "storage/maintenance.h"
#include "storage/parameters.h"
#include "storage/schema_upgrade.h"

using namespace tovana;

namespace {

constexpr int kBills = 100000;

AppPaths PrepareDatabase() {
    const QString folder = QDir::tempPath() + QStringLiteral("/tovana-bench-startup");
    const AppPaths paths = AppPaths::ForDataFolder(folder);
    if (!QFile::exists(paths.dbFileName)) {
        QDir().mkpath(folder);
        const QString partial = paths.dbFileName + QStringLiteral(".new");
        QFile::remove(partial);
        QFile(partial).open(QIODevice::WriteOnly);
        storage::OpenMainConnection(partial);
        storage::UpgradeSchema(storage::MainConnection());
        bench::FillBills(storage::MainConnection(), kBills, 3, 13);
        storage::CloseMainConnection();
        QFile::rename(partial, paths.dbFileName);
    }
    // Compaction already done today: the start-up only checks the date.
    WriteIni(paths.sysParIni, QStringLiteral("PARAM"), {QStringLiteral("LastCompactDate")},
             {QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))});
    return paths;
}

// Argument: the retention days (0 keeps every bill and skips the retention deletes;
// 365 runs them over the whole file, deleting nothing).
void BM_StartupStoragePhase(benchmark::State& state) {
    static const AppPaths paths = PrepareDatabase();
    storage::OpenMainConnection(paths.dbFileName);
    storage::WriteComSys(QStringLiteral("OnlySaveNearDays"), QString::number(state.range(0)),
                         QStringLiteral("0"));
    storage::CloseMainConnection();
    for (auto _ : state) {
        const storage::DataStoreStartup r = storage::OpenDataStore(paths);
        if (!r.error.isEmpty())
            state.SkipWithError(r.error.toUtf8().constData());
        storage::CloseMainConnection();
    }
}
BENCHMARK(BM_StartupStoragePhase)
    ->Arg(0)
    ->Arg(365)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(15)
    ->ReportAggregatesOnly(true);

// The start-up check alone on the same file (PRAGMA quick_check), and a start after a run
// that did not end cleanly, which runs it before everything else.
void BM_QuickCheck(benchmark::State& state) {
    static const AppPaths paths = PrepareDatabase();
    storage::OpenMainConnection(paths.dbFileName);
    for (auto _ : state) {
        const QString damage = storage::QuickCheck(storage::MainConnection());
        if (!damage.isEmpty())
            state.SkipWithError(damage.toUtf8().constData());
    }
    storage::CloseMainConnection();
}
BENCHMARK(BM_QuickCheck)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_StartupAfterUncleanEnd(benchmark::State& state) {
    static const AppPaths paths = PrepareDatabase();
    for (auto _ : state) {
        state.PauseTiming();
        {
            QFile lock(storage::DataFolderLockFile(paths.dbFileName));
            lock.open(QIODevice::WriteOnly);
            lock.write("1");
        }
        state.ResumeTiming();
        const storage::DataStoreStartup r = storage::OpenDataStore(paths);
        if (!r.checked)
            state.SkipWithError("no check after an unclean end");
        storage::CloseMainConnection();
    }
}
BENCHMARK(BM_StartupAfterUncleanEnd)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// A daily start with retention on: the bills of one day (~640) have just aged out and are
// deleted with their goods lines, then every goods line is checked for a missing bill.
// Each run starts from a fresh copy of the file (copying is not timed).
void BM_StartupStoragePhaseDailyRetention(benchmark::State& state) {
    static const AppPaths pristine = PrepareDatabase();
    const QString folder = QDir::tempPath() + QStringLiteral("/tovana-bench-startup-daily");
    QDir().mkpath(folder);
    const AppPaths paths = AppPaths::ForDataFolder(folder);
    QFile::remove(paths.sysParIni);
    QFile::copy(pristine.sysParIni, paths.sysParIni);
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(paths.dbFileName);
        QFile::copy(pristine.dbFileName, paths.dbFileName);
        storage::OpenMainConnection(paths.dbFileName);
        storage::WriteComSys(QStringLiteral("OnlySaveNearDays"), QStringLiteral("138"), QStringLiteral("0"));
        storage::CloseMainConnection();
        state.ResumeTiming();
        const storage::DataStoreStartup r = storage::OpenDataStore(paths);
        if (!r.error.isEmpty())
            state.SkipWithError(r.error.toUtf8().constData());
        state.counters["bills_deleted"] = r.billsDeleted;
        storage::CloseMainConnection();
    }
}
BENCHMARK(BM_StartupStoragePhaseDailyRetention)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(9)
    ->Iterations(1)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
