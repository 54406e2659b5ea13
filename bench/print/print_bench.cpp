// Print engine throughput: seed templates of a new data folder, bills generated into it,
// rendered to PDF as a batch (one data set keyed by bill, as batch printing does).
//   build/bench/print/bench_print                 1000 waybills and 100 delivery notes of 30 lines
//   build/bench/print/bench_print --stream 10000  one batch of 10,000 waybills; peak memory
//   build/bench/print/bench_print --notes 3000    one batch of 3,000 one-line delivery notes
// Prints pages per second and the peak resident memory of the process. The default run also
// renders the 1000 waybills with a whole `tovana-cli render` process (beside this build's
// bench: build/src/app/tovana-cli, or --cli PATH) and prints its pages per second.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>

#include "bills/bill_print_data.h"
#include "common/app_paths.h"
#include "common/heap_tuning.h"
#include "platform/data_folder.h"
#include "print/print_job.h"
#include "storage/connection.h"
#include "storage/data_access.h"
#include "storage/data_store.h"

using namespace tovana;

namespace {

// CPU seconds of the process (user + system): unlike the wall clock, not stretched by
// other work on a shared machine.
double CpuSeconds() {
    // RUSAGE_SELF counts this process only, so the tovana-cli child run by RenderWithCli is not
    // included; that run is timed through /usr/bin/time instead.
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    // The microsecond parts are added before dividing, so their sum may pass one second: 2 s user,
    // 0 s system, 700000 and 600000 µs give 3.3 s.
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Peak resident memory in kB, from the VmHWM line of Linux's /proc/self/status; -1 when the file
// cannot be opened or has no such line. Callers divide by 1024, so -1 prints as 0 MB.
long PeakRssKb() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

// Bills with `lines` goods lines each; returns their ids.
QList<qint64> MakeBills(int count, int lines) {
    QList<qint64> ids;
    QSqlDatabase db = storage::MainConnection();
    // One transaction holds every insert and is committed only at the end; any failed exec aborts
    // the whole process instead.
    storage::Transaction tx(db);
    // Both statements are prepared once and rebound for each row with positional addBindValue, so
    // the order of the bind calls must follow the ? placeholders.
    QSqlQuery bill(db), line(db);
    // shipType 1, fromInfo 1 (the sender row main inserts) and Postage 12 are literals; the other
    // 13 columns take the 13 values bound below.
    bill.prepare(QStringLiteral(
        "INSERT INTO "
        "qh_expressList(shipType,FNo,FDate,fromInfo,clientID,toAdd,toName,toUnMPhone,toMphone,toZip,"
        "toCity,toUnit,FMemo,innerGoods,Postage,TotalMoney) VALUES(1,?,?,1,?,?,?,?,?,?,?,?,?,?,12,?)"));
    line.prepare(
        QStringLiteral("INSERT INTO qh_expressDetail(ListID,SeqNum,ArtNo,GoodsName,SPEC,Price,Amount,FMoney) "
                       "VALUES(?,?,?,?,?,?,?,?)"));
    for (int i = 0; i < count; ++i) {
        bill.addBindValue(QStringLiteral("SF%1").arg(1000000000 + ids.size() + i, 10, 10, QChar(u'0')));
        // The minute repeats every 60 bills: bill 75 is dated 10:15:00.
        bill.addBindValue(QStringLiteral("2026-12-01 10:%1:00").arg(i % 60, 2, 10, QChar(u'0')));
        bill.addBindValue(QStringLiteral("buyer%1").arg(i));
        bill.addBindValue(QStringLiteral("广东省深圳市南山区科技园南区深南大道 %1 号腾飞大厦 18 楼").arg(i));
        bill.addBindValue(QStringLiteral("王五%1").arg(i % 100));
        bill.addBindValue(QStringLiteral("0755-12345678"));
        bill.addBindValue(QStringLiteral("13912345678"));
        bill.addBindValue(QStringLiteral("518057"));
        bill.addBindValue(QStringLiteral("深圳"));
        bill.addBindValue(QStringLiteral("某某科技有限公司"));
        bill.addBindValue(QStringLiteral("轻拿轻放"));
        bill.addBindValue(QStringLiteral("衣服 %1 件").arg(lines));
        // TotalMoney is the sum of the line amounts of 49.5 each, e.g. 99 for two lines.
        bill.addBindValue(lines * 49.5);
        if (!bill.exec())
            std::abort();
        // The new bill's id becomes the ListID of its goods lines and is returned to the caller.
        const qint64 id = bill.lastInsertId().toLongLong();
        ids << id;
        for (int l = 1; l <= lines; ++l) {
            // Eight values in column order ListID, SeqNum, ArtNo, GoodsName, SPEC, Price, Amount,
            // FMoney.
            for (const QVariant& v :
                 QVariantList{id, l, QStringLiteral("A%1").arg(l), QStringLiteral("纯棉 T 恤 %1").arg(l),
                              QStringLiteral("白色 XL"), 49.5, 1, 49.5})
                line.addBindValue(v);
            if (!line.exec())
                std::abort();
        }
    }
    tx.commit();
    return ids;
}

// Times one batch: the data set of every bill is read, then the template is rendered to a single
// PDF. The reported page count is the number of bills, so 1000 bills in 2.5 s print 400 pages/s.
void Render(const char* what, const QString& code, const QList<qint64>& ids, const QString& pdf) {
    QElapsedTimer timer;
    timer.start();
    const double cpu0 = CpuSeconds();
    storage::DataSet ds;
    bills::OpenMultiPrint(ds, ids, true);
    print::DataSetRows data = bills::MultiPrintRows(ds);
    // The data-set time is taken from the same timer, so the wall seconds below include it.
    const qint64 readMs = timer.elapsed();
    print::PrintRequest request;
    request.templateCode = code;
    // The rows are held by pointer, so `data` must stay alive through the print call.
    request.data = &data;
    // Keying on the ID column splits the rows into one record per bill.
    request.keyColumn = QStringLiteral("ID");
    print::PrintTemplateToFile(request, {print::FileOutput::Kind::Pdf, pdf, 600});
    const double seconds = timer.elapsed() / 1000.0;
    const double cpu = CpuSeconds() - cpu0;
    std::printf(
        "%-15s %6lld pages  %6.2f s wall (data set %lld ms) %7.1f pages/s  %6.2f s CPU %7.1f pages/CPU-s  "
        "PDF %.1f MB  peak RSS %ld MB\n",
        what, static_cast<long long>(ids.size()), seconds, static_cast<long long>(readMs),
        ids.size() / seconds, cpu, ids.size() / cpu, QFile(pdf).size() / 1048576.0, PeakRssKb() / 1024);
}

// The waybills rendered by a whole `tovana-cli render` process on the same data folder:
// wall time, and user and system time as /usr/bin/time reports them.
void RenderWithCli(const QString& cli, const QString& dataDir, const QList<qint64>& ids, const QString& pdf) {
    // The ids go to --bills as one comma-joined argument, e.g. "1,2,3".
    QStringList list;
    for (const qint64 id : ids)
        list << QString::number(id);
    // /usr/bin/time writes "%U %S" (user and system seconds) to this file beside the PDF.
    const QString timeFile = pdf + QStringLiteral(".time");
    QProcess p;
    QElapsedTimer timer;
    // This wall time includes the child's start-up and its opening of the data folder, which
    // Render does not measure.
    timer.start();
    p.start(QStringLiteral("/usr/bin/time"),
            {"-f", "%U %S", "-o", timeFile, cli, "render", "--template", "express_sign_user_1", "--bills",
             list.join(u','), "--out", pdf, "--data-dir", dataDir});
    p.waitForFinished(-1);
    const double seconds = timer.elapsed() / 1000.0;
    if (p.exitCode() != 0)
        qFatal("tovana-cli render failed: %s", p.readAllStandardError().constData());
    QFile f(timeFile);
    // When the time file cannot be read, the list is empty and value() yields empty strings in the
    // output.
    const QList<QByteArray> times =
        f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().split(' ') : QList<QByteArray>();
    std::printf("tovana-cli render %5lld pages  %6.2f s wall %7.1f pages/s  (%s s user, %s s system)\n",
                static_cast<long long>(ids.size()), seconds, ids.size() / seconds, times.value(0).constData(),
                times.value(1).constData());
}

}  // namespace

int main(int argc, char** argv) {
    // The last argument 0 keeps a QT_QPA_PLATFORM already set; offscreen lets the GUI application
    // start without a display.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    KeepFreedBuffersForReuse();  // as tovana and tovana-cli do
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    // indexOf gives -1 for an absent flag; --stream is checked first, so it wins when both are
    // given.
    const int stream = args.indexOf(QStringLiteral("--stream"));
    const int notesArg = args.indexOf(QStringLiteral("--notes"));

    // The temporary folder and every PDF in it are removed when main returns.
    QTemporaryDir dir;
    const AppPaths paths = AppPaths::ForDataFolder(dir.filePath(QStringLiteral("data")));
    platform::PrepareDataFolder(paths);
    storage::OpenDataStore(paths);
    // This sender row has ID 1, the fromInfo value MakeBills writes into every bill.
    storage::RunParamSql(
        QStringLiteral("INSERT INTO qh_fromInfo(ID,fromName,fromMPhone,fromAdd,fromCity) "
                       "VALUES(1,'李四','13800001111','浙江省杭州市余杭区文一西路 969 号','杭州')"),
        {});

    if (stream >= 0) {
        // A missing value after the flag gives the default count; a non-numeric one converts to 0.
        const int count = stream + 1 < args.size() ? args[stream + 1].toInt() : 10000;
        const QList<qint64> ids = MakeBills(count, 1);
        // Printed before rendering so the render's peak can be compared with the peak from
        // generating the bills.
        std::printf("after generating %d bills: peak RSS %ld MB\n", count, PeakRssKb() / 1024);
        Render("waybills", QStringLiteral("express_sign_user_1"), ids,
               dir.filePath(QStringLiteral("stream.pdf")));
        return 0;
    }
    if (notesArg >= 0) {
        const int count = notesArg + 1 < args.size() ? args[notesArg + 1].toInt() : 3000;
        Render("delivery notes", QStringLiteral("shipbill_sign_user_00"), MakeBills(count, 1),
               dir.filePath(QStringLiteral("notes.pdf")));
        return 0;
    }
    // Both sets are generated before any timing starts.
    const QList<qint64> waybills = MakeBills(1000, 2);
    const QList<qint64> notes = MakeBills(100, 30);
    Render("waybills", QStringLiteral("express_sign_user_1"), waybills,
           dir.filePath(QStringLiteral("waybills.pdf")));
    const int cliArg = args.indexOf(QStringLiteral("--cli"));
    // --cli with no path after it falls back to the default, found relative to this binary's
    // folder.
    const QString cli =
        cliArg >= 0 && cliArg + 1 < args.size()
            ? args[cliArg + 1]
            : QCoreApplication::applicationDirPath() + QStringLiteral("/../../src/app/tovana-cli");
    // The CLI gets the same data folder and the same waybill ids, so it renders the same bills as
    // the in-process run.
    if (QFileInfo(cli).isExecutable())
        RenderWithCli(cli, paths.appPath, waybills, dir.filePath(QStringLiteral("cli.pdf")));
    else
        std::printf("no tovana-cli at %s (give --cli PATH)\n", qPrintable(cli));
    Render("delivery notes", QStringLiteral("shipbill_sign_user_00"), notes,
           dir.filePath(QStringLiteral("notes.pdf")));
    return 0;
}
