// The marketplace report import on 10,000 orders with 30,000 goods lines, beside iconv +
// `sqlite3 .import` of the same two files in the same run.
//   build/bench/imports/bench_imports [--orders N] [--runs N] [--cli PATH]
// The reports are written in the marketplace's shape (GBK, ="..." around numbers, a comma at
// the end of every data row, CR LF, the later column layout, quoted texts with commas, quotes
// and line breaks); each run imports into a fresh seed database, once in this process and
// once as a whole `tovana-cli import` process (beside the baseline's whole processes), whose
// peak memory is measured with /usr/bin/time. A report of empty rows (",") shows how soon
// one is refused. Prints the median of the runs.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "common/gbk.h"
#include "imports/csv_reader.h"
#include "imports/report_import.h"
#include "platform/data_folder.h"
#include "storage/connection.h"

using namespace tovana;

namespace {

// CSV quoting: each quote is doubled and the whole text is wrapped in quotes, so 谢谢"老板" becomes
// "谢谢""老板""". A copy is made because replace changes the string in place and text is const.
QString Quoted(const QString& text) {
    return u'"' + QString(text).replace(QStringLiteral("\""), QStringLiteral("\"\"")) + u'"';
}
// Writes a number in the ="..." form, so 42 becomes ="42".
QString Wrapped(const QString& number) {
    return QStringLiteral("=\"") + number + u'"';
}

void WriteGbk(const QString& path, const QString& text) {
    // The whole text is encoded to GBK in one piece; failing to open or write the file ends the
    // benchmark.
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(ToGbk(text)) < 0)
        qFatal("cannot write %s", qPrintable(path));
}

// Writes the two reports; returns the number of item rows.
int WriteReports(const QString& orderFile, const QString& itemFile, int orders) {
    // A fixed seed makes every run and every invocation write the same reports, so their figures
    // can be compared.
    QRandomGenerator rng(20240305);
    // 35 column names, matching the 35 fields of each order row below; some names carry a trailing
    // space, exactly as written.
    const QStringList header = {
        "订单编号",         "买家会员名",       "买家支付宝账号", "支付单号",     "支付详情",
        "买家应付货款",     "买家应付邮费",     "买家支付积分",   "总金额",       "返点积分",
        "买家实际支付金额", "买家实际支付积分", "订单状态",       "买家留言",     "收货人姓名",
        "收货地址 ",        "运送方式",         "联系电话 ",      "联系手机",     "订单创建时间",
        "订单付款时间 ",    "宝贝标题 ",        "宝贝种类 ",      "物流单号 ",    "物流公司",
        "订单备注",         "宝贝总数量",       "店铺Id",         "店铺名称",     "订单关闭原因",
        "卖家服务费",       "买家服务费",       "发票抬头",       "是否手机订单", "分阶段订单信息"};
    // The empty company leaves roughly one order in seven without a carrier name.
    const QStringList companies = {"中通快递", "圆通速递", "顺丰速运", "韵达快递",
                                   "申通快递", "极兔速递", ""};
    const QStringList provinces = {"浙江省 杭州市 西湖区", "广东省 深圳市 南山区", "北京 北京市 朝阳区",
                                   "江苏省 南京市 鼓楼区", "四川省 成都市 武侯区"};
    const QStringList titles = {"夏季新款纯棉短袖T恤男士宽松圆领半袖打底衫", "加厚保暖羊毛围巾女冬季百搭",
                                "运动休闲鞋男透气网面跑步鞋", "不锈钢保温杯大容量便携水杯"};
    // The header row has no trailing comma; every data row does.
    QString orderText = header.join(u',') + QStringLiteral("\r\n");
    QString itemText = QStringLiteral(
        "订单编号,标题,价格,购买数量,外部系统编号,商品属性,套餐信息,备注,订单状态,商家编码\r\n");
    int items = 0;
    for (int i = 0; i < orders; ++i) {
        const QString no = QString::number(3515313147329000000LL + i);
        // Buyers are drawn from orders * 7 / 10 names, e.g. 7,000 names for 10,000 orders, so
        // several orders share a buyer.
        const QString buyer = QStringLiteral("tb_buyer%1").arg(rng.bounded(orders * 7 / 10));
        // Three lines per order, so the item report has 3 × orders rows: 30,000 for the default
        // 10,000 orders.
        const int lines = 3;
        int quantity = 0;
        double paid = 0;
        for (int l = 0; l < lines; ++l) {
            // The quantity is 1 to 3; the price is 9.9 plus 0 to 199.99, so it ranges from 9.90 to
            // 209.89.
            const int amount = 1 + rng.bounded(3);
            const double price = 9.9 + rng.bounded(20000) / 100.0;
            quantity += amount;
            // paid adds up the unrounded products and is rounded to two decimals only when
            // formatted into money.
            paid += amount * price;
            const QStringList item = {Wrapped(no),
                                      Quoted(titles[rng.bounded(titles.size())]),
                                      Quoted(QString::number(price, 'f', 2)),
                                      QString::number(amount),
                                      Quoted(""),
                                      Quoted(QStringLiteral("颜色分类:白色;尺码:XL")),
                                      Quoted(""),
                                      Quoted(""),
                                      Quoted(QStringLiteral("卖家已发货，等待买家确认")),
                                      Quoted(QStringLiteral("SKU-%1").arg(rng.bounded(100000)))};
            // Ten fields plus a trailing comma, which makes an empty eleventh field, followed by
            // CR LF.
            itemText += item.join(u',') + QStringLiteral(",\r\n");
            ++items;
        }
        const QString money = QString::number(paid, 'f', 2);
        // Day, hour, minute and second are each zero-padded to two digits; for i = 30 this gives
        // day 03 and time 06:30:30, since (30 * 7) % 60 = 30.
        const QString time = QStringLiteral("2024-03-%1 %2:%3:%4")
                                 .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                                 .arg(i % 24, 2, 10, QLatin1Char('0'))
                                 .arg(i % 60, 2, 10, QLatin1Char('0'))
                                 .arg((i * 7) % 60, 2, 10, QLatin1Char('0'));
        // Every fifth order carries a message containing a comma, doubled quotes and a CR LF
        // inside its quotes, so a reader has to keep one quoted field open across a line break.
        const QString message =
            i % 5 == 0 ? QStringLiteral("请尽快发货,谢谢\"老板\"\r\n周末不在家") : QString();
        // Every third order gets a remark starting with an apostrophe, each phone number starts
        // with one, and every 50th order reports 0 as its total quantity instead of the sum of its
        // lines.
        const QStringList row = {Wrapped(no),
                                 Quoted(buyer),
                                 Quoted(buyer + QStringLiteral("@example.com")),
                                 Wrapped("2024" + no),
                                 Quoted(QStringLiteral("支付宝:") + money),
                                 Quoted(money),
                                 Quoted("0.00"),
                                 "0",
                                 Quoted(money),
                                 "0",
                                 Quoted(money),
                                 "0",
                                 Quoted(QStringLiteral("卖家已发货，等待买家确认")),
                                 Quoted(message),
                                 Quoted(QStringLiteral("张三")),
                                 Quoted(provinces[rng.bounded(provinces.size())] +
                                        QStringLiteral(" 文三路%1号(310000)").arg(i % 500)),
                                 Quoted(QStringLiteral("快递")),
                                 Quoted(""),
                                 Quoted(QStringLiteral("'139%1").arg(10000000 + i)),
                                 Quoted(time),
                                 Quoted(time),
                                 Quoted(titles[0]),
                                 QString::number(lines),
                                 Wrapped(QStringLiteral("No:YT%1").arg(900000000 + i)),
                                 Quoted(companies[rng.bounded(companies.size())]),
                                 Quoted(i % 3 == 0 ? QStringLiteral("'加急") : QString()),
                                 QString::number(i % 50 == 0 ? 0 : quantity),
                                 Quoted("12345"),
                                 Quoted(QStringLiteral("小店")),
                                 Quoted(""),
                                 Quoted("0.00"),
                                 Quoted("0.00"),
                                 Quoted(""),
                                 Quoted(QStringLiteral("手机订单")),
                                 Quoted("")};
        // Each order row has 35 fields plus a trailing comma, making an empty 36th field.
        orderText += row.join(u',') + QStringLiteral(",\r\n");
    }
    WriteGbk(orderFile, orderText);
    WriteGbk(itemFile, itemText);
    return items;
}

// CPU seconds of this process so far (the machine may be busy with other work).
double CpuSeconds() {
    rusage usage{};
    // Adds user and system time; the microsecond parts are summed before dividing, so 0.6 s and
    // 0.5 s of microseconds give 1.1 s.
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Reading, decoding and splitting both reports a record at a time, as the import does.
double ParseSeconds(const QStringList& files) {
    QElapsedTimer timer;
    timer.start();
    // Only records are counted and nothing is kept, so this times reading, decoding and splitting
    // alone.
    qsizetype records = 0;
    for (const QString& name : files) {
        QFile f(name);
        f.open(QIODevice::ReadOnly);
        Utf8StreamDecoder decoder(Utf8StreamDecoder::Source::Gbk);
        QByteArray raw(1 << 16, Qt::Uninitialized);
        imports::CsvStream stream([&](QByteArray& piece) {
            const qint64 n = f.read(raw.data(), raw.size());
            // A negative read result is clamped to zero length; a read of zero or less marks the
            // last piece, so the decoder flushes what it holds, and returning false ends the
            // stream.
            decoder.decode(raw.constData(), std::max<qint64>(n, 0), n <= 0, piece);
            return n > 0;
        });
        imports::CsvFields record;
        while (stream.next(record))
            ++records;
    }
    // Zero records would mean the files were not read, and the timing would then mean nothing.
    if (records == 0)
        qFatal("nothing parsed");
    return timer.nsecsElapsed() / 1e9;
}

double Median(QList<double> values) {
    // Takes the upper middle when the count is even: of four sorted values the third, of five the
    // third.
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// iconv of both files to UTF-8 and `sqlite3 .import` of both into a new database.
double BaselineSeconds(const QString& folder, const QString& orderFile, const QString& itemFile) {
    const QString db = folder + QStringLiteral("/baseline.db");
    // Removing the database makes .import create fresh tables instead of appending to the tables
    // of the previous run.
    QFile::remove(db);
    // %3 is the folder and %4 the database; && stops the chain at the first failing step, and the
    // redirect hides only the output of sqlite3. The measured time includes starting bash.
    const QString script = QStringLiteral(
                               "iconv -f GBK -t UTF-8 '%1' > '%3/orders.utf8.csv' && "
                               "iconv -f GBK -t UTF-8 '%2' > '%3/items.utf8.csv' && "
                               "sqlite3 '%4' '.import --csv %3/orders.utf8.csv orders' "
                               "'.import --csv %3/items.utf8.csv items' 2>/dev/null")
                               .arg(orderFile, itemFile, folder, db);
    QElapsedTimer timer;
    timer.start();
    QProcess p;
    p.start(QStringLiteral("bash"), {QStringLiteral("-c"), script});
    p.waitForFinished(-1);
    const double seconds = timer.nsecsElapsed() / 1e9;
    // Only the exit code of the whole chain is checked.
    if (p.exitCode() != 0)
        qFatal("baseline failed: %s", p.readAllStandardError().constData());
    return seconds;
}

struct ProcessRun {
    double seconds = 0;
    // Stays 0 when the time file cannot be read.
    long peakKb = 0;
    int exitCode = -1;
    QByteArray out;
};

// A whole process under /usr/bin/time: wall time and peak resident memory.
ProcessRun RunMeasured(const QString& program, const QStringList& args) {
    QProcess p;
    // The process id in the name keeps benchmark processes running side by side from writing to
    // the same file.
    const QString timeFile = QDir::temp().filePath(QStringLiteral("bench_imports_time_%1").arg(getpid()));
    QElapsedTimer timer;
    timer.start();
    // -f %M makes /usr/bin/time report the peak resident set size in KiB, and -o writes it to the
    // file, keeping it apart from the program's own output.
    p.start(QStringLiteral("/usr/bin/time"), QStringList{"-f", "%M", "-o", timeFile, program} + args);
    p.waitForFinished(-1);
    ProcessRun run;
    run.seconds = timer.nsecsElapsed() / 1e9;
    run.exitCode = p.exitCode();
    // Both streams are joined so a failure message is shown whichever stream it went to.
    run.out = p.readAllStandardOutput() + p.readAllStandardError();
    QFile f(timeFile);
    if (f.open(QIODevice::ReadOnly))
        run.peakKb = f.readAll().trimmed().split('\n').last().toLong();
    QFile::remove(timeFile);
    return run;
}

// `tovana-cli import` of both reports into a fresh data folder (made beforehand).
ProcessRun CliImport(const QString& cli, const QString& folder, const QString& orderFile,
                     const QString& itemFile) {
    const QString data = folder + QStringLiteral("/cli-data");
    // The data folder is removed and made again by a separate open process; only the import that
    // follows is measured.
    QDir(data).removeRecursively();
    QProcess make;
    make.start(cli, {QStringLiteral("open"), QStringLiteral("--data-dir"), data});
    make.waitForFinished(-1);
    if (make.exitCode() != 0)
        qFatal("tovana-cli open failed: %s", make.readAllStandardError().constData());
    QStringList args{QStringLiteral("import"), orderFile};
    // With no item file, only the order report is passed; the empty-rows report uses this.
    if (!itemFile.isEmpty())
        args << itemFile;
    return RunMeasured(cli, args << QStringLiteral("--data-dir") << data);
}

double ImportSeconds(const QString& folder, const QString& orderFile, const QString& itemFile,
                     imports::ImportSummary& summary, double& cpu) {
    const QString db = folder + QStringLiteral("/qh_Tovana.db");
    QFile::remove(db);
    // The seed is created before the timer starts, so only the import is timed.
    platform::CreateSeedDatabase(db);
    storage::OpenMainConnection(db);
    QElapsedTimer timer;
    timer.start();
    const double cpuStart = CpuSeconds();
    imports::ImportRequest request;
    request.orderReport = orderFile;
    request.itemReport = itemFile;
    summary = imports::ImportReports(request);
    const double seconds = timer.nsecsElapsed() / 1e9;
    cpu = CpuSeconds() - cpuStart;
    // Closing the connection lets the next run remove the file and seed it again.
    storage::CloseMainConnection();
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int orders = 10000, runs = 5;
    // By default the CLI is looked up relative to this benchmark's folder: two levels up, then
    // src/app.
    QString cli = QCoreApplication::applicationDirPath() + QStringLiteral("/../../src/app/tovana-cli");
    const QStringList args = app.arguments();
    // Options are read as pairs, so an unknown option also skips the value after it, and a last
    // option with no value is ignored: "--runs 3 --orders" sets 3 runs and leaves the orders at
    // 10,000.
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--orders"))
            orders = std::max(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--runs"))
            runs = std::max(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--cli"))
            cli = args[i + 1];
    }
    // Checked before the reports are written, so a wrong path fails at once.
    if (!QFileInfo(cli).isExecutable())
        qFatal("no tovana-cli at %s (give --cli PATH)", qPrintable(cli));
    QTemporaryDir dir;
    const QString orderFile = dir.filePath(QStringLiteral("ExportOrderList201403051200.csv"));
    const QString itemFile = dir.filePath(QStringLiteral("ExportOrderDetailList201403051200.csv"));
    const int items = WriteReports(orderFile, itemFile, orders);
    // The data rows of both reports: 10,000 + 30,000 = 40,000 by default.
    const int rows = orders + items;
    std::printf("reports: %d orders (%lld bytes), %d item lines (%lld bytes)\n", orders,
                static_cast<long long>(QFileInfo(orderFile).size()), items,
                static_cast<long long>(QFileInfo(itemFile).size()));

    QList<double> baseline, ours, oursCpu, parse, whole;
    QList<double> peakKb;
    imports::ImportSummary summary;
    // Each run times the baseline, the CLI process, the in-process import and the parse one after
    // another, so a change in machine load touches all four alike.
    for (int r = 0; r < runs; ++r) {
        baseline << BaselineSeconds(dir.path(), orderFile, itemFile);
        const ProcessRun run = CliImport(cli, dir.path(), orderFile, itemFile);
        if (run.exitCode != 0)
            qFatal("tovana-cli import failed: %s", run.out.constData());
        whole << run.seconds;
        peakKb << run.peakKb;
        double cpu = 0;
        ours << ImportSeconds(dir.path(), orderFile, itemFile, summary, cpu);
        oursCpu << cpu;
        parse << ParseSeconds({orderFile, itemFile});
    }
    // b / o is the ratio of rows per second, since (rows / o) / (rows / b) = b / o; a baseline of
    // 1.0 s against 1.6 s gives 0.63x.
    const double b = Median(baseline), o = Median(ours), w = Median(whole);
    const double reportKb = (QFileInfo(orderFile).size() + QFileInfo(itemFile).size()) / 1024.0;
    std::printf("imported: %d orders into %d bills with %d goods lines\n", summary.orders, summary.bills,
                summary.goodsLines);
    std::printf("iconv + sqlite3 .import: %.3f s, %.0f rows/s (median of %d)\n", b, rows / b, runs);
    std::printf("tovana import:           %.3f s, %.0f rows/s (median of %d)\n", o, rows / o, runs);
    std::printf("  of which reading and splitting the reports: %.3f s; import CPU time %.3f s\n",
                Median(parse), Median(oursCpu));
    std::printf("tovana-cli import process: %.3f s, %.0f rows/s (median of %d)\n", w, rows / w, runs);
    std::printf(
        "ratio: %.2fx of the baseline's rows/s in this process, %.2fx as a whole process "
        "(target >= 0.5x)\n",
        b / o, b / w);
    // The peak memory of opening an empty data folder gives the CLI's memory at rest, to set
    // beside the import's peak.
    const QString empty = dir.filePath(QStringLiteral("cli-empty"));
    const ProcessRun open = RunMeasured(cli, {QStringLiteral("open"), QStringLiteral("--data-dir"), empty});
    std::printf(
        "tovana-cli import peak memory: %.1f MB for %.1f MB of reports (median of %d); "
        "tovana-cli open of a new data folder: %.1f MB\n",
        Median(peakKb) / 1024.0, reportKb / 1024.0, runs, open.peakKb / 1024.0);

    // A report of empty rows: refused at its first row, without reading the rest.
    const QString emptyRows = dir.filePath(QStringLiteral("ExportOrderList_empty.csv"));
    {
        QFile f(emptyRows);
        if (!f.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(emptyRows));
        QFile orders(orderFile);
        if (!orders.open(QIODevice::ReadOnly))
            qFatal("cannot read %s", qPrintable(orderFile));
        // readLine reads through the first '\n', so the header is copied with its CR LF.
        f.write(orders.readLine());  // the header
        for (int i = 0; i < 40; ++i) {
            QByteArray block;
            block.reserve(3 << 20);
            // (1 << 20) / 3 = 349,525 rows of three bytes each make a block of 1,048,575 bytes;
            // the 40 blocks come to about 40 MiB.
            for (int j = 0; j < (1 << 20) / 3; ++j)
                block += ",\r\n";
            f.write(block);
        }
    }
    // The first line of the output is printed; split drops its line break, which the next printf
    // puts back.
    const ProcessRun refused = CliImport(cli, dir.path(), emptyRows, QString());
    std::printf("empty rows (%.1f MB): exit %d in %.3f s, peak memory %.1f MB: %s",
                QFileInfo(emptyRows).size() / 1048576.0, refused.exitCode, refused.seconds,
                refused.peakKb / 1024.0, refused.out.split('\n').first().constData());
    std::printf("\n");
    return 0;
}
