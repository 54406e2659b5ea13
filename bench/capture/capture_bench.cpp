// The one-click capture of a large order page, as the seller runs it: the whole
// `tovana-cli capture FILE` process (start, database, reading and decoding the GBK file,
// parsing both pages, filling and saving the bill with its goods lines, printing it), beside
// gumbo alone parsing the same page (bench_gumbo_parse, a whole process too), in one run.
//
//   bench_capture [--mb SIZE] [--runs N]
//
// Two shapes of page of about --mb MB (default 5): many small orders (one or two goods lines
// each), and few large orders (25 goods lines each, with rich item cells). The captured buyer
// owns every 50th (small) or 10th (large) order; auto-save is on. Prints the median and the
// best of --runs runs (default 5) of both processes, run alternately, and their ratio; and,
// for reference, the in-process time of reading the pages (ReadOrderPages).
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

#include "capture/order_page.h"
#include "common/app_paths.h"
#include "common/gbk.h"
#include "common/handoff_file.h"
#include "platform/data_folder.h"
#include "storage/connection.h"
#include "storage/data_access.h"
#include "storage/data_store.h"
#include "storage/parameters.h"

using namespace tovana;

namespace {

struct Page {
    QString list;
    int goodsLines = 0;  // the captured buyer's
};

const QString kHead =
    QStringLiteral("<table id=J_ListTable><tr><th>宝贝</th></tr><tr><td>批量发货</td></tr>");
const QString kTail = QStringLiteral("<tr><td>第1页</td></tr><tr><td>共1页</td></tr></table>");

QString Heading(int order) {
    return QStringLiteral(
               "<tr><td colspan=8><span>订单编号：</span>%1 <span>成交时间：</span>2024-01-05 "
               "10:01:02</td></tr>")
        .arg(1000000 + order);
}

// An order's first goods row (8 cells).
QString FirstRow(const QString& item, int order, bool ours) {
    return QStringLiteral(
               "<tr><td>%1</td><td>50.00</td><td>2</td><td><a href=#>投诉维权</a></td>"
               "<td><a class=nickname>%2</a> <a class=ww>和我联系</a></td>"
               "<td><span>买家已付款</span> <a href=\"/detail?id=%3\">详情</a></td>"
               "<td><strong>95.00</strong><br>(含快递:5.00)</td><td><a>评价</a></td></tr>")
        .arg(item, ours ? QStringLiteral("buyer1") : QStringLiteral("other%1").arg(order % 113))
        .arg(order);
}

QString FurtherRow(const QString& item) {
    return QStringLiteral("<tr><td>%1</td><td>5.00</td><td>3</td><td><a>投诉维权</a></td></tr>").arg(item);
}

// Many small orders: a plain item cell, one or two goods lines per order.
Page ManySmallOrders(qint64 bytes) {
    Page page;
    page.list = kHead;
    for (int i = 0; GbkLength(page.list) < bytes; ++i) {
        const bool ours = i % 50 == 0;
        const QString item = QStringLiteral(
                                 "<div class=desc><a href=\"/item?id=%1\">纯棉T恤 男 短袖 2024新款</a></div>"
                                 "<div>商家编码:A%2</div><div>颜色分类:白色 尺码:XL</div>")
                                 .arg(i)
                                 .arg(i % 997);
        QString order = Heading(i) + FirstRow(item, i, ours);
        if (i % 2 == 0)
            order += FurtherRow(QStringLiteral("<div>袜子</div><div>颜色:黑</div>"));
        if (ours)
            page.goodsLines += i % 2 == 0 ? 2 : 1;
        page.list += order;
    }
    page.list += kTail;
    return page;
}

// Few large orders: 25 goods lines each, whose item cells carry pictures, links, property
// lists and service marks, as the marketplace's rich item cells do.
Page FewLargeOrders(qint64 bytes) {
    Page page;
    page.list = kHead;
    for (int i = 0; GbkLength(page.list) < bytes; ++i) {
        const bool ours = i % 10 == 0;
        QString order = Heading(i);
        for (int line = 0; line < 25; ++line) {
            QString item = QStringLiteral(
                               "<div class=item-mod><table class=item-table><tbody><tr><td class=pic>"
                               "<a href=\"//item.example/item.htm?id=%1%2\" target=_blank><img "
                               "src=\"//img.example/bao/uploaded/i%3/T1abc%1_%2.jpg_80x80.jpg\" "
                               "alt=\"\" width=80 height=80></a></td><td class=desc><div class=title><a "
                               "href=\"//item.example/item.htm?id=%1%2\" target=_blank><span>2024新款 纯棉"
                               "短袖T恤男 宽松 圆领 半袖上衣 夏季 潮牌 印花 体恤 第%2款</span></a></div>"
                               "<div>商家编码:A%2-%1</div><div class=props><span>颜色分类:白色</span> "
                               "<span>尺码:XL</span></div><div class=service><span class=tag>七天退换</span>"
                               "<span class=tag>运费险</span><span class=tag>极速退款</span>"
                               "<img src=\"//img.example/tps/i1/T1svc.png\" width=16 height=16></div>"
                               "</td></tr></tbody></table></div>")
                               .arg(i)
                               .arg(line)
                               .arg(line % 4 + 1);
            order += line == 0 ? FirstRow(item, i, ours) : FurtherRow(item);
        }
        if (ours)
            page.goodsLines += 25;
        page.list += order;
    }
    page.list += kTail;
    return page;
}

const QString kDetail = QStringLiteral(
    "<div id=detail-panel><div class=bz>备注：<br>送袜子</div><table><tr><td>x</td></tr></table><table>"
    "<tr><td>收货地址：</td><td>张三，13800000000，浙江省 杭州市 西湖区 文三路1号，310000</td></tr>"
    "<tr><td>运送方式：</td><td>快递</td></tr><tr><td>买家留言：</td><td>快点</td></tr></table></div>");

double Median(QList<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Runs a process to its end; its wall time in seconds, or a fatal error when it fails.
double RunSeconds(const QString& program, const QStringList& args, QByteArray* out = nullptr) {
    QProcess p;
    QElapsedTimer t;
    t.start();
    p.start(program, args);
    p.waitForFinished(-1);
    const double seconds = t.nsecsElapsed() / 1e9;
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        qFatal("%s failed: %s", qPrintable(program), p.readAllStandardError().constData());
    if (out)
        *out = p.readAllStandardOutput();
    return seconds;
}

void BenchShape(const char* name, const Page& page, const QString& folder, int runs) {
    const QString data = folder + QStringLiteral("/data");
    {
        const AppPaths paths = AppPaths::ForDataFolder(data);
        platform::PrepareDataFolder(paths);
        storage::OpenDataStore(paths);
        storage::RunSql(
            QStringLiteral("insert into qh_fromInfo(fromName,fromAdd,isDefault) values('李四','杭州',1)"));
        storage::WriteComSys(QStringLiteral("AutoSave-OKI"), QStringLiteral("1"), QStringLiteral("0"));
        QDir().mkpath(paths.tmpPath);
        storage::CloseMainConnection();
    }
    const QByteArray file = EncodeHandOff(QStringLiteral("buyer1"), page.list, kDetail);
    // gumbo's page: the same two pages as UTF-8, one after the other.
    const QString html = folder + QStringLiteral("/page.html");
    QFile h(html);
    if (!h.open(QIODevice::WriteOnly) || h.write((page.list + QStringLiteral("\n") + kDetail).toUtf8()) < 0)
        qFatal("cannot write %s", qPrintable(html));
    h.close();

    QElapsedTimer t;
    t.start();
    const auto handOff = SplitHandOff(FromGbk(file));
    const capture::CapturedOrder order = capture::ReadOrderPages(*handOff, QStringLiteral("1"));
    const double inProcess = t.nsecsElapsed() / 1e9;
    if (order.lines.size() != page.goodsLines)
        qFatal("expected %d goods lines, read %lld", page.goodsLines,
               static_cast<long long>(order.lines.size()));

    QList<double> ours, gumbo;
    for (int run = 0; run < runs; ++run) {
        const QString stamp = WriteHandOffFile(data + QStringLiteral("/Tmp"), file);
        const QString path = HandOffPath(data + QStringLiteral("/Tmp"), stamp);
        gumbo << RunSeconds(QStringLiteral(GUMBO_PARSE), {html});
        QByteArray out;
        ours << RunSeconds(
            QStringLiteral(TOVANA_CLI),
            {QStringLiteral("capture"), path, QStringLiteral("--yes"), QStringLiteral("--data-dir"), data},
            &out);
        const QJsonObject bill = QJsonDocument::fromJson(out).object();
        if (bill[QStringLiteral("ID")].toInt() <= 0 ||
            bill[QStringLiteral("lines")].toArray().size() != page.goodsLines)
            qFatal("the capture did not save the bill with its %d goods lines", page.goodsLines);
    }
    const double o = Median(ours), g = Median(gumbo);
    std::printf("%s: hand-off file %.2f MB, %d goods lines of the buyer\n", name, file.size() / 1048576.0,
                page.goodsLines);
    std::printf("  gumbo alone (bench_gumbo_parse):  median %6.3f s, best %6.3f s\n", g,
                *std::min_element(gumbo.begin(), gumbo.end()));
    std::printf("  tovana-cli capture:               median %6.3f s, best %6.3f s\n", o,
                *std::min_element(ours.begin(), ours.end()));
    std::printf("  ratio ours / gumbo (medians):     %6.2f   (%d runs, run alternately)\n", o / g, runs);
    std::printf("  in-process ReadOrderPages:        %6.3f s\n", inProcess);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    double mb = 5;
    int runs = 5;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--mb"))
            mb = args[i + 1].toDouble();
        else if (args[i] == QLatin1String("--runs") || args[i] == QLatin1String("--repeat"))
            runs = std::max(1, args[i + 1].toInt());
    }
    const qint64 bytes = static_cast<qint64>(mb * 1024 * 1024);
    QTemporaryDir small, large;
    BenchShape("many small orders", ManySmallOrders(bytes), small.path(), runs);
    BenchShape("few large orders", FewLargeOrders(bytes), large.path(), runs);
    return 0;
}
