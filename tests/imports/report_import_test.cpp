// The import of the marketplace's order and item reports into bills, on a real database
// with the seed express companies and templates (顺丰速运 1, 圆通速递 2, 中通快递 3).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSqlQuery>

#include <optional>

#include "common/errors.h"
#include "common/gbk.h"
#include "imports/report_import.h"
#include "platform/data_folder.h"
#include "storage/connection.h"
#include "storage/data_access.h"
#include "support/temp_dir.h"

// Failures show the texts, not their code units.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

using namespace tovana;
using namespace tovana::imports;

namespace {

QString Fixture(const char* name) {
    return test::FixturePath(QStringLiteral("imports/") + QString::fromLatin1(name));
}

QByteArray ReadBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class ReportImportTest : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::CreateSeedDatabase(dir_.file("qh_Tovana.db"));
        storage::OpenMainConnection(dir_.file("qh_Tovana.db"));
        // Two senders: the default one is the second.
        storage::RunSql("insert into qh_fromInfo(fromName,isDefault) values('甲',0)");
        storage::RunSql("insert into qh_fromInfo(fromName,isDefault) values('乙',1)");
        defaultSender_ = storage::LastIdentity().toLongLong();
        // The default template is 顺丰速运's, so that a bill given it is told apart from the
        // bills of the companies around it in the reports.
        storage::RunSql("update qh_EPFList set isDefault=iif(ID=1,1,0)");
    }
    void TearDown() override { storage::CloseMainConnection(); }

    // A copy of a fixture in the test folder, changed by `edit` (on the decoded text when
    // the fixture is GBK).
    QString Copy(const char* fixture, const std::function<void(QString&)>& edit = {},
                 const char* as = nullptr) {
        QString text = FromGbk(ReadBytes(Fixture(fixture)));
        if (edit)
            edit(text);
        const QString path = dir_.file(QString::fromLatin1(as ? as : fixture));
        WriteBytes(path, ToGbk(text));
        return path;
    }
    static ImportRequest Request(const QString& orders, const QString& items = {}) {
        ImportRequest r;
        r.orderReport = orders;
        r.itemReport = items;
        return r;
    }
    static void WriteBytes(const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // Each bill in id order: buyer|FNo|shipType/EPF|address|postcode|destination|quantity|paid
    // (and |memo when it has one), then its goods lines: number within the bill, last digits
    // of the order, title, price x amount = money, code, attributes.
    static QStringList Bills() {
        QStringList out;
        QSqlQuery q = storage::OpenSql(
            "select ID,clientID,FNo,shipType,EPF,toAdd,toZip,toCity,TotalAmount,TotalMoney,FMemo from "
            "qh_expressList "
            "order by ID");
        while (q.next()) {
            QStringList lines;
            QSqlQuery l = storage::OpenParamSql(
                "select OrderID_taobao,GoodsName,Price,Amount,FMoney,ArtNo,SPEC,SeqNum from qh_expressDetail "
                "where ListID=? order by ID",
                {q.value(0)});
            while (l.next())
                lines << QStringLiteral("%1. %2 %3 %4x%5=%6 %7 %8")
                             .arg(l.value(7).toInt())
                             .arg(l.value(0).toString().right(3), l.value(1).toString())
                             .arg(l.value(2).toDouble())
                             .arg(l.value(3).toDouble())
                             .arg(l.value(4).toDouble())
                             .arg(l.value(5).toString(), l.value(6).toString());
            out << QStringLiteral("%1|%2|%3/%4|%5|%6|%7|%8|%9")
                           .arg(q.value(1).toString(), q.value(2).toString())
                           .arg(q.value(3).toInt())
                           .arg(q.value(4).toInt())
                           .arg(q.value(5).toString(), q.value(6).toString(), q.value(7).toString())
                           .arg(q.value(8).toDouble())
                           .arg(q.value(9).toDouble()) +
                       (q.value(10).toString().isEmpty() ? QString() : u'|' + q.value(10).toString());
            for (const QString& line : lines)
                out << QStringLiteral("  ") + line;
        }
        return out;
    }
    static qint64 Count(const char* table) {
        QSqlQuery q = storage::OpenSql(QStringLiteral("select count(*) from ") + QString::fromLatin1(table));
        return q.next() ? q.value(0).toLongLong() : -1;
    }

    test::TempDir dir_;
    qint64 defaultSender_ = 0;
};

// The rows of the GBK fixture (older layout), in the order of the buyers' names. Each
// order's own amounts; the company is the report's, or the default template's (顺丰速运 1/1)
// when the report names none or one without a template.
const QString kAlice580 = QStringLiteral("tb_alice||2/2|北京 北京市 朝阳区 建国路88号|100022|北京市|2|31");
const QString kAlice582 = QStringLiteral(
    "tb_alice|YT9876543210|1/1|北京 北京市 朝阳区 建国路88号|100022|北京市|1|12.5|物流公司：无名快递");
const QString kCarol579 =
    QStringLiteral("tb_carol|1234567890|3/3|浙江省 杭州市 西湖区 文三路1号|310000|杭州市|1|59");
const QString kCarol583 = QStringLiteral("tb_carol||3/3|浙江省 杭州市 西湖区 文三路1号|310000|杭州市|3|30");
// tb_carol's two orders go to one address by one company: merged, they make the first
// order's bill, with the sums of the quantities and amounts paid. tb_alice's two orders go
// by two companies, one of them with a waybill number: they stay two bills.
const QString kCarolMerged =
    QStringLiteral("tb_carol|1234567890|3/3|浙江省 杭州市 西湖区 文三路1号|310000|杭州市|4|89");
// A goods line numbered `seq` within its bill.
QString Line(int seq, const char* text) {
    return QStringLiteral("  %1. ").arg(seq) + QString::fromUtf8(text);
}
const char* const kLines580[] = {"580 遮阳帽 20x1=20 MZ-02 颜色分类:黑色",
                                 "580 袜子,棉 \"加厚\" 5.5x2=11 WZ-03 "};
const char* const kLine582 = "582 手套 12.5x1=12.5 ST-04 尺码:M";
const char* const kLine579 = "579 纯棉T恤 59x1=59 TX-01 颜色分类:白色;尺码:XL";
const char* const kLine583 = "583 毛巾 10x3=30 MJ-05 ";

// The GBK fixture's bills, merged or one per order.
QStringList MergedBills() {
    return {kAlice580,         Line(1, kLines580[0]), Line(2, kLines580[1]), kAlice582,
            Line(1, kLine582), kCarolMerged,          Line(1, kLine579),     Line(2, kLine583)};
}
QStringList BillPerOrder() {
    return {kAlice580,
            Line(1, kLines580[0]),
            Line(2, kLines580[1]),
            kAlice582,
            Line(1, kLine582),
            kCarol579,
            Line(1, kLine579),
            kCarol583,
            Line(1, kLine583)};
}

}  // namespace

TEST_F(ReportImportTest, BothLayoutsMergingOnAndOffAndWithoutItems) {
    struct Case {
        const char* what;
        const char* orders;
        const char* items;  // nullptr: no item report
        bool merge;
        int orderCount;
        QStringList bills;
    } cases[] = {
        // Orders of one buyer follow one another once sorted by name; merged, those to one
        // address by one company share the first order's bill, the report's last row
        // included, with the sums of their amounts. The order with quantity 0 (tb_bob) and
        // the goods line of an order not in the report are left out. 无名快递 matches no
        // template: it gets the default template.
        {"GBK, merged", "ExportOrderList_gbk.csv", "ExportOrderDetailList_gbk.csv", true, 4, MergedBills()},
        {"GBK, one bill per order", "ExportOrderList_gbk.csv", "ExportOrderDetailList_gbk.csv", false, 4,
         BillPerOrder()},
        {"GBK, no item report",
         "ExportOrderList_gbk.csv",
         nullptr,
         true,
         4,
         {kAlice580, kAlice582, kCarolMerged}},
        // The later layout: two columns more after the third, more at the end; UTF-8 with BOM;
        // not shipped yet, so without company and waybill number.
        {"UTF-8 later layout", "ExportOrderList_utf8.csv", "ExportOrderDetailList_utf8.csv", true, 2,
         QStringList{QString(kAlice580).replace("2/2", "1/1"), Line(1, kLines580[0]), Line(2, kLines580[1]),
                     QString(kCarol579).replace("|1234567890|3/3|", "||1/1|"), Line(1, kLine579)}},
    };
    for (const Case& c : cases) {
        storage::RunSql("delete from qh_expressList");
        storage::RunSql("delete from qh_expressDetail");
        ImportRequest request;
        request.orderReport = Fixture(c.orders);
        request.itemReport = c.items ? Fixture(c.items) : QString();
        request.mergeSameBuyer = c.merge;
        QList<int> progress;
        const ImportSummary s = ImportReports(request, [&](int done, int total) {
            EXPECT_EQ(total, c.orderCount) << c.what;
            progress << done;
        });
        EXPECT_EQ(Bills(), c.bills) << c.what;
        EXPECT_EQ(s.orders, c.orderCount) << c.what;
        EXPECT_EQ(s.bills, Count("qh_expressList")) << c.what;
        EXPECT_EQ(s.goodsLines, Count("qh_expressDetail")) << c.what;
        EXPECT_EQ(progress.first(), 0) << c.what;
        EXPECT_EQ(progress.last(), c.orderCount) << c.what;
    }

    // Everything else of the first bill of the later layout.
    QSqlQuery q = storage::OpenSql("select * from qh_expressList order by ID limit 1");
    ASSERT_TRUE(q.next());
    const auto v = [&q](const char* column) { return q.value(QString::fromLatin1(column)).toString(); };
    EXPECT_EQ(v("toName"), QStringLiteral("张三"));
    EXPECT_EQ(v("toUnMPhone"), "010-88886666");
    EXPECT_EQ(v("toMphone"), "13800000001");
    EXPECT_EQ(v("FDate"), "2024-03-05 08:00:01");
    EXPECT_EQ(v("BuyerComment"), QStringLiteral("请尽快发货,谢谢\"老板\"\r\n周末不在家"));
    EXPECT_EQ(v("FlagMemo"), "");
    EXPECT_EQ(v("fromInfo").toLongLong(), defaultSender_);
    EXPECT_EQ(v("Postage").toDouble(), 0);
    EXPECT_EQ(v("Printed").toInt(), 0);
    EXPECT_EQ(v("toUnit") + v("innerGoods") + v("FMemo"), "");
    QSqlQuery carol =
        storage::OpenSql("select FlagMemo,toUnMPhone from qh_expressList where clientID='tb_carol'");
    ASSERT_TRUE(carol.next());
    EXPECT_EQ(carol.value(0).toString(), QStringLiteral("加急"));  // one leading ' removed
    QSqlQuery line = storage::OpenSql("select OrderID_taobao,Discount from qh_expressDetail limit 1");
    ASSERT_TRUE(line.next());
    EXPECT_EQ(line.value(0).toString(), "35153131473293580");  // no ="..." wrapper
    EXPECT_EQ(line.value(1).toDouble(), 0);
}

TEST_F(ReportImportTest, AnOrderListedAgainIsImportedOnceFromItsFirstRow) {
    // Order 580 comes twice more at the end: once under another buyer with another
    // quantity, once as it stands. Neither repeat gets a bill or goods lines of its own.
    struct Case {
        const char* what;
        bool merge;
        QStringList bills;
    } cases[] = {
        {"merged", true, MergedBills()},
        {"one bill per order", false, BillPerOrder()},
    };
    for (const Case& c : cases) {
        storage::RunSql("delete from qh_expressList");
        storage::RunSql("delete from qh_expressDetail");
        ImportRequest request =
            Request(Fixture("ExportOrderList_repeated_gbk.csv"), Fixture("ExportOrderDetailList_gbk.csv"));
        request.mergeSameBuyer = c.merge;
        int total = -1;
        const ImportSummary s = ImportReports(request, [&](int, int all) { total = all; });
        EXPECT_EQ(Bills(), c.bills) << c.what;
        EXPECT_EQ(s.orders, 4) << c.what;
        EXPECT_EQ(total, 4) << c.what;
        EXPECT_EQ(s.goodsLines, 5) << c.what;
        EXPECT_EQ(s.repeatedOrders, 2) << c.what;
    }
}

TEST_F(ReportImportTest, WithoutADefaultTemplateACompanyNotFoundGetsNone) {
    // No template is the default: an order without a known company gets company 0 and no
    // template (never the company of the row before it); an unknown name is still kept.
    storage::RunSql("update qh_EPFList set isDefault=0");
    ImportRequest request = Request(Fixture("ExportOrderList_gbk.csv"));
    request.mergeSameBuyer = false;
    ImportSummary s = ImportReports(request);
    EXPECT_EQ(Bills(),
              QStringList({kAlice580, QString(kAlice582).replace("|1/1|", "|0/0|"), kCarol579, kCarol583}));
    EXPECT_EQ(s.unknownCompanies, 1);
}

TEST_F(ReportImportTest, AReportImportedAgainIsCountedAndItsOrdersCanBeSkipped) {
    const ImportRequest first =
        Request(Fixture("ExportOrderList_gbk.csv"), Fixture("ExportOrderDetailList_gbk.csv"));
    const ImportSummary once = ImportReports(first);
    // The goods line of order …999 has no order in the order report: counted, not imported.
    EXPECT_EQ(once.orphanLines, 1);
    EXPECT_EQ(once.presentOrders, 0);
    EXPECT_EQ(once.firstDealTime, "2024-03-05 08:00:01");
    EXPECT_EQ(once.lastDealTime, "2024-03-06 10:11:12");  // the merged bill's first order, not its last
    const QStringList bills = Bills();

    struct Case {
        const char* what;
        std::optional<PresentOrders> answer;  // none: stop the import
        int bills, skipped;
    } cases[] = {
        {"skipped", PresentOrders::Skip, 0, 4},
        {"imported again", PresentOrders::Import, 3, 0},
        {"stopped", std::nullopt, 0, 0},
    };
    for (const Case& c : cases) {
        ImportRequest again = first;
        QList<int> asked;
        again.askPresent = [&](int present) {
            asked << present;
            if (!c.answer)
                throw SilentAbort();
            return *c.answer;
        };
        try {
            const ImportSummary s = ImportReports(again);
            ASSERT_TRUE(c.answer) << c.what;
            EXPECT_EQ(s.bills, c.bills) << c.what;
            EXPECT_EQ(s.presentOrders, 4) << c.what;
            EXPECT_EQ(s.skippedOrders, c.skipped) << c.what;
            EXPECT_EQ(s.orphanLines, 1) << c.what;
        } catch (const SilentAbort&) {
            EXPECT_FALSE(c.answer) << c.what;
        }
        EXPECT_EQ(asked, QList<int>{4}) << c.what;
        EXPECT_EQ(Bills().mid(0, bills.size()), bills) << c.what;
        EXPECT_EQ(Count("qh_expressList"), 3 + c.bills) << c.what;
        storage::RunSql(
            "delete from qh_expressDetail where ListID not in (select ID from qh_expressList "
            "order by ID limit 3)");
        storage::RunSql(
            "delete from qh_expressList where ID not in (select ID from qh_expressList order by ID "
            "limit 3)");
    }

    // Only the orders already stored are left out: a report with one new order imports it.
    ImportRequest more = Request(Copy("ExportOrderList_gbk.csv", [](QString& t) {
        t.replace(QStringLiteral("293583"), QStringLiteral("293584"));
    }));
    more.askPresent = [](int present) {
        EXPECT_EQ(present, 3);
        return PresentOrders::Skip;
    };
    const ImportSummary s = ImportReports(more);
    EXPECT_EQ(s.skippedOrders, 3);
    EXPECT_EQ(s.bills, 1);
    EXPECT_EQ(Bills().mid(bills.size()), QStringList{kCarol583});
}

TEST_F(ReportImportTest, MergesOnlyOrdersToOneAddressByOneCompanyAndKeepsEveryNumberAndMessage) {
    // Five orders of one buyer: by 圆通 to one address twice (one of them numbered), by 顺丰
    // with a number, by 中通 to another address, and by 圆通 to the first address with
    // another number.
    const auto order = [](const char* no, const char* message, const char* address, const char* number,
                          const char* company, const char* remark, const char* paid) {
        return QStringLiteral(
                   "=\"3515%1\",\"tb_dan\",\"\",\"%6\",\"0.00\",0,\"%6\",0,\"%6\",0,\"\",\"%2\","
                   "\"赵六\",\"%3\",\"快递\",\"\",\"'13700000000\",\"2024-04-0%7 10:00:00\",\"\","
                   "\"宝贝\",1,=\"%4\",\"%5\",\"%8\",1,\r\n")
            .arg(QString::fromUtf8(no), QString::fromUtf8(message), QString::fromUtf8(address),
                 QString::fromUtf8(number), QString::fromUtf8(company), QString::fromUtf8(paid))
            .arg(QString::fromUtf8(no).right(1), QString::fromUtf8(remark));
    };
    const char* home = "江苏省 南京市 玄武区 中山路1号(210000)";
    const char* office = "江苏省 南京市 鼓楼区 北京西路2号(210008)";
    const QString orders = Copy("ExportOrderList_gbk.csv", [&](QString& t) {
        t = t.section(QStringLiteral("\r\n"), 0, 0) + QStringLiteral("\r\n") +
            order("601", "放门口", home, "", "圆通速递", "'送贺卡", "10.00") +
            order("602", "周末送", home, "SF100", "顺丰速运", "", "20.00") +
            order("603", "", office, "", "中通快递", "", "30.00") +
            order("604", "放门口", home, "YT200", "圆通速递", "'包装好", "40.00") +
            order("605", "", home, "YT300", "圆通速递", "", "50.00");
    });
    ImportRequest request = Request(orders);
    const ImportSummary s = ImportReports(request);
    EXPECT_EQ(s.orders, 5);
    EXPECT_EQ(s.bills, 4);
    EXPECT_EQ(s.mergedOrders, 1);
    QStringList bills;
    QSqlQuery q = storage::OpenSql(
        "select FNo,shipType,toAdd,TotalMoney,BuyerComment,FlagMemo from qh_expressList order by ID");
    while (q.next())
        bills << QStringLiteral("%1|%2|%3|%4|%5|%6")
                     .arg(q.value(0).toString())
                     .arg(q.value(1).toInt())
                     .arg(q.value(2).toString())
                     .arg(q.value(3).toDouble())
                     .arg(q.value(4).toString().replace("\r\n", "/"),
                          q.value(5).toString().replace("\r\n", "/"));
    EXPECT_EQ(bills, QStringList({
                         // 601 and 604: the number of 604, the message once, both remarks.
                         QStringLiteral("YT200|2|江苏省 南京市 玄武区 中山路1号|50|放门口|送贺卡/包装好"),
                         QStringLiteral("SF100|1|江苏省 南京市 玄武区 中山路1号|20|周末送|"),
                         QStringLiteral("|3|江苏省 南京市 鼓楼区 北京西路2号|30||"),
                         QStringLiteral("YT300|2|江苏省 南京市 玄武区 中山路1号|50||"),
                     }));
}

TEST_F(ReportImportTest, ColumnsByNameFallBackToTheirLetter) {
    // "物流公司" renamed: column W still gives the company.
    ImportRequest request;
    request.orderReport = Copy("ExportOrderList_gbk.csv", [](QString& t) {
        t.replace(QStringLiteral(",物流公司,"), QStringLiteral(",快递公司名称,"));
    });
    ImportReports(request);
    EXPECT_EQ(Bills(), QStringList({kAlice580, kAlice582, kCarolMerged}));
}

TEST_F(ReportImportTest, EachBillsIdentityIsReadBack) {
    // Another row added to the bills at every insert of tb_alice's bill: the ids of one
    // import are not consecutive, and tb_carol's goods lines must still find her bill.
    storage::RunSql(
        "create trigger extra_row after insert on qh_expressList when new.clientID='tb_alice' "
        "begin insert into qh_expressList(clientID) values('other'); end");
    ImportRequest request;
    request.orderReport = Fixture("ExportOrderList_gbk.csv");
    request.itemReport = Fixture("ExportOrderDetailList_gbk.csv");
    ImportReports(request);
    const QStringList bills = Bills();
    EXPECT_EQ(bills.mid(bills.indexOf(kCarolMerged)),
              QStringList({kCarolMerged, Line(1, kLine579), Line(2, kLine583)}));
}

TEST_F(ReportImportTest, BadInputStoresNothing) {
    const QString orderFailed = QStringLiteral("读取订单报表失败！如果已打开，请先关闭。\r");
    const QString itemFailed = QStringLiteral("读取宝贝报表失败！如果已打开，请先关闭。\r");
    const QString importFailed = QStringLiteral("导入失败，错误信息：\r");
    const auto cutLastRow = [](int fields) {
        return [fields](QString& t) {
            const qsizetype start = t.lastIndexOf(QStringLiteral("\r\n="), -1) + 2;
            t = t.left(start) + t.mid(start).section(u',', 0, fields - 1);
        };
    };
    struct Case {
        const char* what;
        std::function<ImportRequest()> request;
        QString message;  // the message starts with this
    } cases[] = {
        {"no order report", [] { return Request({}); }, QStringLiteral("请先选择订单报表！")},
        {"reports in two folders",
         [&] {
             QDir().mkpath(dir_.file("other"));
             return Request(Copy("ExportOrderList_gbk.csv"),
                            Copy("ExportOrderDetailList_gbk.csv", {}, "other/ExportOrderDetailList.csv"));
         },
         QStringLiteral("订单报表和宝贝报表必须放在同一个目录下！")},
        {"missing order report", [&] { return Request(dir_.file("ExportOrderList-none.csv")); },
         orderFailed + QStringLiteral("文件不存在：")},
        {"missing item report",
         [&] {
             return Request(Copy("ExportOrderList_gbk.csv"), dir_.file("ExportOrderDetailList-none.csv"));
         },
         itemFailed + QStringLiteral("文件不存在：")},
        {"not a report",
         [&] {
             WriteBytes(dir_.file("plain.csv"), "a,b,c\r\n1,2,3,\r\n");
             return Request(dir_.file("plain.csv"));
         },
         orderFailed + QStringLiteral("这不是淘宝导出的报表，找不到“买家会员名”一列")},
        {"a column neither by name nor by letter",
         [&] {
             WriteBytes(dir_.file("short.csv"), ToGbk(QStringLiteral("买家会员名,宝贝总数量\r\nx,1,\r\n")));
             return Request(dir_.file("short.csv"));
         },
         orderFailed + QStringLiteral("这不是淘宝导出的报表，找不到“买家实际支付金额”一列")},
        {"UTF-8 without its mark",
         [&] {
             WriteBytes(dir_.file("u.csv"), FromGbk(ReadBytes(Fixture("ExportOrderList_gbk.csv"))).toUtf8());
             return Request(dir_.file("u.csv"));
         },
         orderFailed + QStringLiteral("文件的编码既不是GBK也不是带BOM的UTF-8")},
        {"UTF-16",
         [&] {
             const QString text = FromGbk(ReadBytes(Fixture("ExportOrderList_gbk.csv")));
             WriteBytes(dir_.file("u16.csv"),
                        QByteArray("\xFF\xFE") +
                            QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2));
             return Request(dir_.file("u16.csv"));
         },
         orderFailed + QStringLiteral("文件的编码既不是GBK也不是带BOM的UTF-8")},
        {"last row cut after a field",
         [&] { return Request(Copy("ExportOrderList_gbk.csv", cutLastRow(10))); },
         orderFailed + QStringLiteral("第7行不完整")},
        {"last row cut inside a quoted field",
         [&] {
             return Request(Copy("ExportOrderList_gbk.csv",
                                 [](QString& t) { t.chop(t.size() - t.lastIndexOf(u'杭') - 1); }));
         },
         orderFailed + QStringLiteral("第7行不完整")},
        {"item report cut short",
         [&] {
             return Request(Copy("ExportOrderList_gbk.csv"),
                            Copy("ExportOrderDetailList_gbk.csv", [](QString& t) { t.chop(30); }));
         },
         itemFailed + QStringLiteral("第8行不完整")},
        // A record far longer than any report row (a quote left open in a large file) is
        // refused where it starts, without being held whole.
        {"a record of more than a megabyte",
         [&] {
             return Request(Copy("ExportOrderList_gbk.csv", [](QString& t) {
                 t.replace(QStringLiteral("\"请尽快发货"), QStringLiteral("\"") + QString(1 << 20, u'长'));
             }));
         },
         orderFailed + QStringLiteral("第3行太长")},
        {"text for the amount paid",
         [&] {
             return Request(
                 Copy("ExportOrderList_gbk.csv", [](QString& t) { t.replace("\"59.00\"", "\"abc\""); }));
         },
         importFailed + QStringLiteral("订单报表第2行的“买家实际支付金额”不是数字：abc")},
        {"text for the total quantity",
         [&] {
             return Request(Copy("ExportOrderList_gbk.csv",
                                 [](QString& t) { t.replace(",\"'加急\",1,", ",\"'加急\",一,"); }));
         },
         importFailed + QStringLiteral("订单报表第2行的“宝贝总数量”不是数字：一")},
        {"text for the deal time",
         [&] {
             return Request(Copy("ExportOrderList_gbk.csv", [](QString& t) {
                 t.replace("\"2024-03-05 12:34:56\",\"2024", QStringLiteral("\"昨天\",\"2024"));
             }));
         },
         importFailed + QStringLiteral("订单报表第2行的“订单创建时间”不是日期时间：昨天")},
        {"text for a price",
         [&] {
             return Request(Copy("ExportOrderList_gbk.csv"),
                            Copy("ExportOrderDetailList_gbk.csv",
                                 [](QString& t) { t.replace("\"12.50\"", QStringLiteral("\"12.5元\"")); }));
         },
         importFailed + QStringLiteral("宝贝报表第6行的“价格”不是数字：12.5元")},
        // The database refuses the last goods line (a code longer than 20 characters) after
        // every bill was written: the whole import is undone.
        {"a value the database refuses, last of all",
         [&] {
             return Request(Copy("ExportOrderList_gbk.csv"),
                            Copy("ExportOrderDetailList_gbk.csv",
                                 [](QString& t) { t.replace("MJ-05", QString(25, u'M')); }));
         },
         importFailed + QStringLiteral("宝贝报表第7行：")},
    };
    for (const Case& c : cases) {
        try {
            ImportReports(c.request());
            ADD_FAILURE() << c.what << ": no error";
        } catch (const AppError& e) {
            EXPECT_TRUE(e.message().startsWith(c.message)) << c.what << ": " << e.message().toStdString();
        }
        EXPECT_EQ(Count("qh_expressList"), 0) << c.what;
        EXPECT_EQ(Count("qh_expressDetail"), 0) << c.what;
    }
}

TEST(ReportAddress, SplitIntoAddressPostcodeAndDestination) {
    struct Case {
        QString text, address, postcode, destination;
    } cases[] = {
        {QStringLiteral("浙江省 杭州市 西湖区 文三路1号(310000)"),
         QStringLiteral("浙江省 杭州市 西湖区 文三路1号"), "310000", QStringLiteral("杭州市")},
        {QStringLiteral("北京  北京市  朝阳区(100022)"), QStringLiteral("北京  北京市  朝阳区"), "100022",
         QStringLiteral("北京市")},
        // Without the "(postcode)" ending nothing is cut off.
        {QStringLiteral("上海 上海市 浦东新区 世纪大道100号"),
         QStringLiteral("上海 上海市 浦东新区 世纪大道100号"), "", QStringLiteral("上海市")},
        {QStringLiteral("香港 九龙(Kowloon)"), QStringLiteral("香港 九龙(Kowloon)"), "", ""},
        {QStringLiteral("海外地址(000000)"), QStringLiteral("海外地址"), "000000", ""},
        // Blanks other than the space (here the ideographic one) are trimmed off the destination.
        {QStringLiteral("浙江省 \u3000杭州市\u3000 西湖区(310000)"),
         QStringLiteral("浙江省 \u3000杭州市\u3000 西湖区"), "310000", QStringLiteral("杭州市")},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        const AddressParts p = SplitReportAddress(c.text);
        EXPECT_EQ(p.address, c.address) << c.text.toStdString();
        EXPECT_EQ(p.postcode, c.postcode) << c.text.toStdString();
        EXPECT_EQ(p.destination, c.destination) << c.text.toStdString();
    }
}
