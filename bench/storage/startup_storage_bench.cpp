// The storage phase of every start (compaction check, connection, schema upgrade,
// retention, formula fix-up) on a database of 100,000 bills with 3 goods lines each.
//   build/bench/storage/bench_startup_storage [--benchmark_repetitions=N]
// The database is made once in $TMPDIR/tovana-bench-startup (delete it to rebuild).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>

#include "common/app_paths.h"
#include "common/ini_file.h"
#include "storage/connection.h"
#include "storage/data_access.h"
#include "storage/data_store.h"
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
        {
            QSqlDatabase db = storage::MainConnection();
            storage::UpgradeSchema(db);
            storage::Transaction tx(db);
            const QDateTime now = QDateTime::currentDateTime();
            QSqlQuery bill(db), line(db);
            bill.prepare(QStringLiteral(
                "INSERT INTO "
                "qh_expressList(ID,shipType,EPF,FNo,FDate,fromInfo,clientID,toAdd,toName,toMphone,toZip,"
                "toCity,Postage,TotalAmount,TotalMoney,FlagMemo,Printed) "
                "VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"));
            line.prepare(
                QStringLiteral("INSERT INTO qh_expressDetail(ListID,SeqNum,ArtNo,GoodsName,SPEC,Price,Amount,"
                               "Discount,FMoney,OrderID_taobao) VALUES(?,?,?,?,?,?,?,?,?,?)"));
            for (int i = 1; i <= kBills; ++i) {
                const QVariantList values = {
                    i,
                    i % 13 + 1,
                    i % 5 + 1,
                    QStringLiteral("SF%1").arg(1000000000LL + i),
                    now.addSecs(-i * 120LL).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                    1,
                    QStringLiteral("买家昵称%1").arg(i % 9000),
                    QStringLiteral("浙江省杭州市西湖区文三路%1号 某某大厦%2室").arg(i % 500).arg(i % 97),
                    QStringLiteral("收件人%1").arg(i % 7000),
                    QStringLiteral("138%1").arg(10000000 + i),
                    QStringLiteral("310000"),
                    QStringLiteral("杭州"),
                    12.0,
                    3.0,
                    88.5,
                    QString(),
                    i % 2};
                for (const QVariant& v : values)
                    bill.addBindValue(v);
                bill.exec();
                for (int s = 1; s <= 3; ++s) {
                    const QVariantList lv = {i,
                                             s,
                                             QStringLiteral("A%1").arg(s),
                                             QStringLiteral("纯棉T恤 白色"),
                                             QStringLiteral("XL"),
                                             29.5,
                                             1.0,
                                             0.0,
                                             29.5,
                                             QStringLiteral("12345678%1").arg(i)};
                    for (const QVariant& v : lv)
                        line.addBindValue(v);
                    line.exec();
                }
            }
            tx.commit();
        }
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
