// The bill window on a database of 100,000 bills with 3 goods lines each: opening the list
// with the default seven-day filter, a keyword filter on the recipient's name, and saving a
// new bill of 50 goods lines.
//   build/bench/bills/bench_bill_window [--benchmark_repetitions=N]
// The database is made once in $TMPDIR/tovana-bench-bills-seed (delete it to rebuild) and
// copied afresh for every run.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QSqlQuery>
#include <QTemporaryDir>

#include "app/app_test_util.h"
#include "app/ui/grid.h"
#include "bench_bills.h"
#include "bills/ui/bill_window.h"
#include "common/app_paths.h"
#include "common/ini_file.h"
#include "platform/data_folder.h"
#include "storage/connection.h"
#include "storage/data_access.h"

using namespace tovana;

namespace {

constexpr int kBills = 100000;

// The seed database of 100,000 bills is made once; every run works on a fresh copy of it,
// so the bills saved by one run do not weigh on the next.
AppPaths PrepareDatabase() {
    const QString seed = QDir::tempPath() + QStringLiteral("/tovana-bench-bills-seed/qh_Tovana.db");
    if (!QFile::exists(seed)) {
        QDir().mkpath(QFileInfo(seed).path());
        const QString partial = seed + QStringLiteral(".new");
        QFile::remove(partial);
        platform::CreateSeedDatabase(partial);
        storage::OpenMainConnection(partial);
        QSqlQuery(storage::MainConnection())
            .exec(QStringLiteral(
                "INSERT INTO qh_fromInfo(ID,fromName,fromAdd,isDefault) VALUES(1,'李四','杭州文一西路',1)"));
        // Companies 1-3 have seeded waybill templates.
        bench::FillBills(storage::MainConnection(), kBills, 3, 3);
        storage::CloseMainConnection();
        QFile::rename(partial, seed);
    }
    static QTemporaryDir run(QDir::tempPath() + QStringLiteral("/tovana-bench-bills-run-XXXXXX"));
    const AppPaths paths = AppPaths::ForDataFolder(run.path());
    for (const QString& sub : {paths.configPath, paths.tmpPath, paths.imagesPath})
        QDir().mkpath(sub);
    if (!QFile::copy(seed, paths.dbFileName))
        qFatal("cannot copy the benchmark database");
    return paths;
}

struct Window {
    // `duplicateCheck`: the duplicate-recipient check of the save ("NearDayRepeat"); its
    // question is answered Yes.
    explicit Window(bool duplicateCheck = true) {
        static const AppPaths paths = PrepareDatabase();
        WriteIni(paths.formIniFile(QStringLiteral("TfrmMain")), QStringLiteral("sysPar"),
                 {QStringLiteral("NearDayRepeat")},
                 {duplicateCheck ? QStringLiteral("1") : QStringLiteral("0")});
        if (!storage::MainConnection().isOpen())
            storage::OpenMainConnection(paths.dbFileName);
        bills::ui::BillWindowServices services;
        services.paths = paths;
        window = std::make_unique<bills::ui::TfrmBillList>(nullptr, QSize(), services);
    }
    test::BoxRecorder boxes{[](const test::BoxRequest&) { return QMessageBox::Yes; }};
    std::unique_ptr<bills::ui::TfrmBillList> window;
};

void BM_ListDefaultFilter(benchmark::State& state) {
    Window w;
    for (auto _ : state)
        w.window->resetFilters();
    state.counters["rows"] = w.window->listModel()->rowCount();
}
BENCHMARK(BM_ListDefaultFilter)->Unit(benchmark::kMillisecond);

void BM_ListKeywordFilter(benchmark::State& state) {
    Window w;
    auto* item = w.window->findChild<QComboBox*>(QStringLiteral("comBoxFilter"));
    auto* keyword = w.window->findChild<QLineEdit*>(QStringLiteral("editFilterVal"));
    for (auto _ : state) {
        state.PauseTiming();
        w.window->resetFilters();
        item->setCurrentIndex(item->findText(QStringLiteral("收件人姓名")));
        keyword->setText(QStringLiteral("收件人123"));
        state.ResumeTiming();
        w.window->addFilter();
    }
    state.counters["rows"] = w.window->listModel()->rowCount();
}
BENCHMARK(BM_ListKeywordFilter)->Unit(benchmark::kMillisecond);

// Argument: the duplicate-recipient check off (0) or on (1, the default setting).
void BM_SaveBillOf50Lines(benchmark::State& state) {
    Window w(state.range(0) != 0);
    bills::ui::GoodsLineModel* lines = w.window->goodsLines();
    for (auto _ : state) {
        state.PauseTiming();
        w.window->newBill();
        w.window->findChild<QLineEdit*>(QStringLiteral("LEName"))->setText(QStringLiteral("王五"));
        for (int i = 0; i < 50; ++i) {
            const int row = lines->appendLine();
            lines->setData(lines->index(row, bills::ui::GoodsLineModel::GoodsName),
                           QStringLiteral("商品%1").arg(i));
            lines->setData(lines->index(row, bills::ui::GoodsLineModel::Price), QStringLiteral("10.5"));
            lines->setData(lines->index(row, bills::ui::GoodsLineModel::Amount), QStringLiteral("2"));
        }
        state.ResumeTiming();
        w.window->saveBill();
    }
}
BENCHMARK(BM_SaveBillOf50Lines)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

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
