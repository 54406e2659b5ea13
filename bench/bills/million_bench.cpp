// A million bills on each engine, side by side: the save of a new bill with an automatic
// number (largest number + 1) and the duplicate-recipient check, the list with the default
// filter (the last seven days) and without one, a keyword search on the recipient's name
// (over every bill, and added to the default filter),
// and the start (the storage phase of the start-up, then the bill window built, shown and
// filled).
//   [TOVANA_BENCH_PG_URL=postgresql://USER@127.0.0.1:PORT/DB] build/bench/bills/bench_million [--runs N]
// (the server's password in ~/.pgpass or PGPASSFILE; without the address only the file is
// measured). The bills are made by SQL, not by saves: on the file once, in
// $TMPDIR/tovana-bench-million (delete it to make it again); on the server whenever it does
// not hold exactly a million bills (its tables are emptied first). The figures are medians
// of the runs, in milliseconds. The loading window's fixed wait of 800 ms is not part of
// the start.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "app/app_test_util.h"
#include "bills/ui/bill_list_model.h"
#include "bills/ui/bill_window.h"
#include "bills/ui/goods_line_model.h"
#include "common/app_paths.h"
#include "common/errors.h"
#include "common/ini_file.h"
#include "platform/data_folder.h"
#include "storage/connection.h"
#include "storage/data_access.h"
#include "storage/data_store.h"
#include "storage/parameters.h"
#include "storage/schema_upgrade.h"

using namespace tovana;

namespace {

constexpr int kBills = 1000000;

// The bills: three companies, one bill every two minutes back from now (so the last seven
// days hold 5,040 of them), 70,000 recipients and 90,000 nicknames, one goods line each.
const char* const kSqliteBills =
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<1000000) "
    "INSERT INTO qh_expressList(ID,shipType,EPF,FNo,FDate,fromInfo,clientID,toAdd,toName,toMphone,toZip,"
    "toCity,Postage,TotalAmount,TotalMoney,Printed) "
    "SELECT i, i%3+1, i%3+1, 'SF'||(1000000000+i), datetime('now','localtime','-'||(i*2)||' minutes'), 1, "
    "'买家昵称'||(i%90000), '浙江省杭州市西湖区文三路'||(i%500)||'号 某某大厦'||(i%97)||'室', "
    "'收件人'||(i%70000), '138'||(10000000+i), '310000', '杭州', 12, 1, 41.5, i%2 FROM n";
const char* const kServerBills =
    "INSERT INTO qh_expressList(ID,shipType,EPF,FNo,FDate,fromInfo,clientID,toAdd,toName,toMphone,toZip,"
    "toCity,Postage,TotalAmount,TotalMoney,Printed) "
    "SELECT i, i%3+1, i%3+1, 'SF'||(1000000000+i), "
    "to_char(localtimestamp - i * interval '2 minutes', 'YYYY-MM-DD HH24:MI:SS'), 1, "
    "'买家昵称'||(i%90000), '浙江省杭州市西湖区文三路'||(i%500)||'号 某某大厦'||(i%97)||'室', "
    "'收件人'||(i%70000), '138'||(10000000+i), '310000', '杭州', 12, 1, 41.5, (i%2)::smallint "
    "FROM generate_series(1, 1000000) i";
const char* const kLines =
    "INSERT INTO qh_expressDetail(ListID,SeqNum,ArtNo,GoodsName,SPEC,Price,Amount,Discount,FMoney) "
    "SELECT ID, 1, 'A1', '纯棉T恤 白色', 'XL', 29.5, 1, 0, 29.5 FROM qh_expressList";

qint64 Count(const QString& sql) {
    QSqlQuery q = storage::OpenSql(sql);
    return q.next() ? q.value(0).toLongLong() : -1;
}

// Fills the open main connection: the program's indexes go while the rows are written and
// come back through the schema upgrade, as they do for a database made by an older version.
void FillBills(bool server) {
    QElapsedTimer timer;
    timer.start();
    QSqlDatabase db = storage::MainConnection();
    QStringList indexes;
    {
        QSqlQuery q = storage::OpenSql(
            server ? QStringLiteral("SELECT indexname FROM pg_indexes WHERE schemaname = current_schema() "
                                    "AND indexname LIKE 'ix\\_%'")
                   : QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND name LIKE "
                                    "'ix\\_%' ESCAPE '\\'"));
        while (q.next())
            indexes << q.value(0).toString();
    }
    {
        storage::Transaction tx(db);
        for (const QString& index : indexes)
            storage::RunSql(QStringLiteral("DROP INDEX ") + index);
        storage::RunSql(QStringLiteral("DELETE FROM qh_expressDetail"));
        storage::RunSql(QStringLiteral("DELETE FROM qh_expressList"));
        storage::RunSql(QString::fromUtf8(server ? kServerBills : kSqliteBills));
        storage::RunSql(QString::fromUtf8(kLines));
        tx.commit();
    }
    storage::UpgradeSchema(db);
    if (server) {
        storage::RunSql(
            QStringLiteral("SELECT setval(pg_get_serial_sequence('qh_expresslist','id'), (SELECT max(ID) "
                           "FROM qh_expressList))"));
        storage::RunSql(QStringLiteral("VACUUM ANALYZE"));
    } else {
        storage::RunSql(QStringLiteral("ANALYZE"));
    }
    std::printf("  %s: %d bills made in %.1f s\n", server ? "server" : "file", kBills,
                timer.elapsed() / 1000.0);
}

// The sender, the waybill template of company 1 and the numbering mode the saves use.
void PrepareRows() {
    storage::RunSql(QStringLiteral("DELETE FROM qh_fromInfo WHERE ID = 1"));
    storage::RunSql(QStringLiteral(
        "INSERT INTO qh_fromInfo(ID,fromName,fromAdd,isDefault) VALUES(1,'李四','杭州文一西路',1)"));
    storage::RunSql(QStringLiteral("UPDATE qh_EPFList SET isDefault = 0"));
    storage::RunSql(QStringLiteral("DELETE FROM qh_EPFList WHERE FName = 'bench'"));
    storage::RunSql(
        QStringLiteral("INSERT INTO qh_EPFList(FName,ExpressComp,isDefault,FHide) VALUES('bench',1,1,0)"));
    storage::WriteComSys(QStringLiteral("BILLNONEWTYPE"), QStringLiteral("0"), QStringLiteral("0"));
    storage::WriteComSys(QStringLiteral("OnlySaveNearDays"), QStringLiteral("0"), QStringLiteral("0"));
}

// The data folder of the file: made once, its database holding the million bills.
AppPaths FileFolder() {
    const QString folder = QDir::tempPath() + QStringLiteral("/tovana-bench-million");
    AppPaths paths = AppPaths::ForDataFolder(folder);
    if (!QFile::exists(paths.dbFileName)) {
        QDir().mkpath(folder);
        const QString partial = paths.dbFileName + QStringLiteral(".new");
        QFile::remove(partial);
        platform::CreateSeedDatabase(partial);
        storage::OpenMainConnection(partial);
        FillBills(false);
        storage::CloseMainConnection();
        QFile::rename(partial, paths.dbFileName);
    }
    for (const QString& sub : {paths.configPath, paths.tmpPath, paths.imagesPath})
        QDir().mkpath(sub);
    // Compaction done today, the last run ended cleanly: an ordinary start.
    WriteIni(paths.sysParIni, QStringLiteral("PARAM"), {QStringLiteral("LastCompactDate")},
             {QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))});
    QFile::resize(storage::DataFolderLockFile(paths.dbFileName), 0);
    return paths;
}

// The data folder of a station on the server of TOVANA_BENCH_PG_URL; the server filled
// unless it holds the million bills already.
AppPaths ServerFolder(const QString& url) {
    const QString folder = QDir::tempPath() + QStringLiteral("/tovana-bench-million-station");
    QDir().mkpath(folder);
    AppPaths paths = AppPaths::ForDataFolder(folder);
    for (const QString& sub : {paths.configPath, paths.tmpPath, paths.imagesPath})
        QDir().mkpath(sub);
    paths.serverUrl = url;
    storage::OpenMainConnection(url);
    storage::UpgradeSchema(storage::MainConnection());
    if (Count(QStringLiteral("SELECT count(*) FROM qh_expressList")) != kBills)
        FillBills(true);
    storage::CloseMainConnection();
    return paths;
}

double Median(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    return ms.empty() ? 0 : ms[ms.size() / 2];
}

// Runs `step` `runs` times (after `prepare`, not timed) and returns the median.
double Measure(int runs, const std::function<void()>& step, const std::function<void()>& prepare = {}) {
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        if (prepare)
            prepare();
        QElapsedTimer timer;
        timer.start();
        step();
        ms.push_back(timer.nsecsElapsed() / 1e6);
    }
    return Median(ms);
}

struct Figures {
    double save = 0, listDefault = 0, listAll = 0, search = 0, searchWeek = 0, start = 0;
    qint64 defaultRows = 0, searchRows = 0;
};

Figures MeasureEngine(const AppPaths& paths, int runs) {
    Figures f;
    // The start: data folder lock, connection, upgrade, retention and fix-up, then the bill
    // window as the program makes it, shown with its first list.
    std::unique_ptr<bills::ui::TfrmBillList> window;
    const auto open = [&] {
        storage::OpenDataStore(paths);
        bills::ui::BillWindowServices services;
        services.paths = paths;
        window = std::make_unique<bills::ui::TfrmBillList>(nullptr, QSize(), services);
        window->show();
        QCoreApplication::processEvents();
    };
    const auto close = [&] {
        window.reset();
        storage::CloseDataStore();
    };
    storage::OpenDataStore(paths);
    PrepareRows();
    storage::CloseDataStore();
    f.start = Measure(runs, open, close);

    test::BoxRecorder yes{[](const test::BoxRequest&) { return QMessageBox::Yes; }};
    f.listDefault = Measure(runs, [&] { window->resetFilters(); });
    f.defaultRows = window->listModel()->rowCount();
    auto* clear = window->findChild<QPushButton*>(QStringLiteral("btnClearFilter"));
    f.listAll = Measure(
        runs, [&] { clear->click(); }, [&] { window->resetFilters(); });
    auto* item = window->findChild<QComboBox*>(QStringLiteral("comBoxFilter"));
    auto* keyword = window->findChild<QLineEdit*>(QStringLiteral("editFilterVal"));
    f.search = Measure(
        runs, [&] { window->addFilter(); },
        [&] {
            window->resetFilters();
            clear->click();
            item->setCurrentIndex(item->findText(QStringLiteral("收件人姓名")));
            keyword->setText(QStringLiteral("收件人4242"));
        });
    f.searchRows = window->listModel()->rowCount();
    // The same keyword added to the default filter, as the seller adds it to the list shown.
    f.searchWeek = Measure(
        runs, [&] { window->addFilter(); },
        [&] {
            window->resetFilters();
            item->setCurrentIndex(item->findText(QStringLiteral("收件人姓名")));
            keyword->setText(QStringLiteral("收件人4242"));
        });

    // A new bill of two goods lines, numbered in the save; the recipient has earlier bills,
    // so the duplicate question is asked (and answered yes).
    QList<qint64> saved;
    bills::ui::GoodsLineModel* lines = window->goodsLines();
    f.save = Measure(
        std::max(runs, 20),
        [&] {
            window->saveBill();
            saved << window->currentBillId().toLongLong();
        },
        [&] {
            window->newBill();
            window->findChild<QLineEdit*>(QStringLiteral("LEName"))->setText(QStringLiteral("收件人42"));
            window->findChild<QLineEdit*>(QStringLiteral("LEAdd"))->setText(QStringLiteral("杭州"));
            for (int i = 0; i < 2; ++i) {
                const int row = lines->appendLine();
                lines->setData(lines->index(row, bills::ui::GoodsLineModel::GoodsName),
                               QStringLiteral("T恤"));
                lines->setData(lines->index(row, bills::ui::GoodsLineModel::Price), QStringLiteral("29.5"));
                lines->setData(lines->index(row, bills::ui::GoodsLineModel::Amount), QStringLiteral("1"));
            }
        });
    saved.removeAll(0);
    if (saved.size() < std::max(runs, 20))
        std::printf("  warning: only %lld of the saves stored a bill\n",
                    static_cast<long long>(saved.size()));
    storage::RunSql(
        QStringLiteral("DELETE FROM qh_expressDetail WHERE ListID IN (SELECT ID FROM qh_expressList "
                       "WHERE ID > %1)")
            .arg(kBills));
    storage::RunSql(QStringLiteral("DELETE FROM qh_expressList WHERE ID > %1").arg(kBills));
    close();
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int runs = 5;
    const QStringList args = app.arguments();
    const qsizetype at = args.indexOf(QStringLiteral("--runs"));
    if (at >= 0 && at + 1 < args.size())
        runs = std::max(1, args[at + 1].toInt());
    const QString url = qEnvironmentVariable("TOVANA_BENCH_PG_URL");
    try {
        std::printf("Preparing %d bills (one goods line each)\n", kBills);
        const AppPaths file = FileFolder();
        const AppPaths server = url.isEmpty() ? AppPaths() : ServerFolder(url);
        const Figures f = MeasureEngine(file, runs);
        Figures s;
        if (!url.isEmpty())
            s = MeasureEngine(server, runs);
        const auto cell = [&](double v) {
            return url.isEmpty() ? QStringLiteral("      -") : QStringLiteral("%1").arg(v, 7, 'f', 1);
        };
        std::printf("\n%-44s %9s %12s   %s\n", "median of the runs, ms", "SQLite", "PostgreSQL", "goal");
        const auto row = [&](const char* what, double sqlite, double pg, const char* goal) {
            std::printf("%-44s %9.1f %12s   %s\n", what, sqlite, qPrintable(cell(pg)), goal);
        };
        row("save, automatic number + duplicate check", f.save, s.save, "< 20");
        row("list, default filter (last 7 days)", f.listDefault, s.listDefault, "< 100");
        row("list, no filter", f.listAll, s.listAll, "< 200");
        row("keyword search over every bill (收件人姓名)", f.search, s.search, "< 200");
        row("keyword search within the last 7 days", f.searchWeek, s.searchWeek, "< 200");
        row("start (storage phase + bill window shown)", f.start, s.start, "< 1000");
        std::printf("\nrows: default filter %lld / %lld, keyword %lld / %lld (file / server)\n",
                    static_cast<long long>(f.defaultRows), static_cast<long long>(s.defaultRows),
                    static_cast<long long>(f.searchRows), static_cast<long long>(s.searchRows));
    } catch (const AppError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
