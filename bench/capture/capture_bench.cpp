// The one-click capture of a large order page: a hand-off file of about --mb MB (default 5)
// whose order list holds orders of many buyers, the captured buyer's among them.
//
//   bench_capture [--mb SIZE] [--repeat N]
//
// Figures, the best of --repeat rounds (default 5), in milliseconds:
//   parse        ReadOrderPages on the split hand-off (both pages parsed and walked)
//   capture      CaptureFile: read and decode the GBK file, parse, fill, save the bill with
//                its goods lines, delete the file (auto-save on, a fresh database)
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

#include "capture/capture_flow.h"
#include "capture/handoff_file.h"
#include "capture/headless_editor.h"
#include "common/app_paths.h"
#include "common/gbk.h"
#include "platform/data_folder.h"
#include "storage/connection.h"
#include "storage/data_access.h"
#include "storage/data_store.h"
#include "storage/parameters.h"

using namespace tovana;

namespace {

QString OrderList(qint64 wantedBytes, int* taken) {
    QString list = QStringLiteral("<table id=J_ListTable><tr><th>宝贝</th></tr><tr><td>批量发货</td></tr>");
    qint64 bytes = GbkLength(list);
    *taken = 0;
    for (int i = 0; bytes < wantedBytes; ++i) {
        const bool ours = i % 50 == 0;
        if (ours)
            ++*taken;
        const QString row =
            QStringLiteral(
                "<tr><td colspan=8><span>订单编号：</span>%1 <span>成交时间：</span>2024-01-05 "
                "10:01:02</td></tr>"
                "<tr><td><div class=desc><a href=\"/item?id=%1\">纯棉T恤 男 短袖 2024新款</a></div>"
                "<div>商家编码:A%2</div><div>颜色分类:白色 尺码:XL</div></td><td>50.00</td><td>2</td>"
                "<td><a href=#>投诉维权</a></td><td><a class=nickname>%3</a> <a class=ww>和我联系</a></td>"
                "<td><span>买家已付款</span> <a href=\"/detail?id=%1\">详情</a></td>"
                "<td><strong>95.00</strong><br>(含快递:5.00)</td><td><a>评价</a></td></tr>"
                "<tr><td><div>袜子</div><div>颜色:黑</div></td><td>5.00</td><td>3</td><td><a>投诉维权</a></"
                "td></tr>")
                .arg(QString::number(1000000 + i), QString::number(i % 997),
                     ours ? QStringLiteral("buyer1") : QStringLiteral("other%1").arg(i % 113));
        bytes += GbkLength(row);
        list += row;
    }
    return list + QStringLiteral("<tr><td>第1页</td></tr><tr><td>共1页</td></tr></table>");
}

const QString kDetail = QStringLiteral(
    "<div id=detail-panel><div class=bz>备注：<br>送袜子</div><table><tr><td>x</td></tr></table><table>"
    "<tr><td>收货地址：</td><td>张三，13800000000，浙江省 杭州市 西湖区 文三路1号，310000</td></tr>"
    "<tr><td>运送方式：</td><td>快递</td></tr><tr><td>买家留言：</td><td>快点</td></tr></table></div>");

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    double mb = 5;
    int repeat = 5;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--mb"))
            mb = args[i + 1].toDouble();
        else if (args[i] == QLatin1String("--repeat"))
            repeat = std::max(1, args[i + 1].toInt());
    }
    QTemporaryDir dir;
    const AppPaths paths = AppPaths::ForDataFolder(dir.filePath(QStringLiteral("data")));
    platform::PrepareDataFolder(paths);
    SetAppPaths(paths);
    storage::OpenDataStore(paths);
    storage::RunSql(
        QStringLiteral("insert into qh_fromInfo(fromName,fromAdd,isDefault) values('李四','杭州',1)"));
    storage::WriteComSys(QStringLiteral("AutoSave-OKI"), QStringLiteral("1"), QStringLiteral("0"));
    QDir().mkpath(paths.tmpPath);

    int taken = 0;
    const QString list = OrderList(static_cast<qint64>(mb * 1024 * 1024), &taken);
    const QByteArray file = capture::EncodeHandOff(QStringLiteral("buyer1"), list, kDetail);
    printf("hand-off file: %.2f MB, %d orders of the buyer (%d goods lines)\n", file.size() / 1048576.0,
           taken, taken * 2);

    qint64 bestParse = -1, bestCapture = -1;
    for (int round = 0; round < repeat; ++round) {
        const auto handOff = capture::SplitHandOff(FromGbk(file));
        QElapsedTimer t;
        t.start();
        const capture::CapturedOrder order = capture::ReadOrderPages(*handOff, QStringLiteral("1"));
        const qint64 parse = t.elapsed();
        if (order.lines.size() != taken * 2) {
            fprintf(stderr, "expected %d lines, got %lld\n", taken * 2,
                    static_cast<long long>(order.lines.size()));
            return 1;
        }
        const QString stamp = capture::WriteHandOffFile(paths.tmpPath, file);
        capture::HeadlessBillEditor editor(true);
        t.restart();
        capture::CaptureFile(capture::HandOffPath(paths.tmpPath, stamp), editor);
        const qint64 capture = t.elapsed();
        if (editor.savedId() <= 0) {
            fprintf(stderr, "the bill was not saved\n");
            return 1;
        }
        bestParse = bestParse < 0 ? parse : std::min(bestParse, parse);
        bestCapture = bestCapture < 0 ? capture : std::min(bestCapture, capture);
    }
    printf("parse    %6lld ms\ncapture  %6lld ms (best of %d)\n", static_cast<long long>(bestParse),
           static_cast<long long>(bestCapture), repeat);
    storage::CloseMainConnection();
    return 0;
}
