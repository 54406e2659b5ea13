// Reading hand-off files and order pages: the rendered-text walk, the split of the file,
// and the row walk, item cells, totals and address of the order pages, as a table of small
// page pairs.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "capture/html_document.h"
#include "capture/order_page.h"
#include "common/gbk.h"
#include "common/handoff_file.h"
#include "support/temp_dir.h"

using namespace tovana;
using namespace tovana::capture;

namespace {

// ---- page builders: the marketplace's order list and detail panel -------------------------

QString Heading(const QString& orderId) {
    return QStringLiteral("<tr><td colspan=8>订单编号：%1 成交时间：2024-01-05 10:01:02</td></tr>")
        .arg(orderId);
}

// The first goods line of an order (8 cells).
QString First(const QString& item, const QString& price, const QString& qty, const QString& buyer,
              const QString& state, const QString& amount,
              const QString& after = QStringLiteral("投诉维权")) {
    return QStringLiteral(
               "<tr><td>%1</td><td>%2</td><td>%3</td><td><a>%7</a></td>"
               "<td><a class=nickname>%4</a> <a>和我联系</a></td><td><span>%5</span> <a "
               "href=d.html>详情</a></td>"
               "<td>%6</td><td></td></tr>")
        .arg(item, price, qty, buyer, state, amount, after);
}

// A further goods line of the same order (4 cells).
QString Further(const QString& item, const QString& price, const QString& qty) {
    return QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td><td><a>投诉维权</a></td></tr>")
        .arg(item, price, qty);
}

QString List(const QStringList& rows) {
    return QStringLiteral(
               "<table id=J_ListTable><tr><th>宝贝</th><th>单价</th></tr><tr><td>批量发货</td></tr>") +
           rows.join(QString()) + QStringLiteral("<tr><td>第1页</td></tr><tr><td>共1页</td></tr></table>");
}

QString Detail(const QString& address, const QString& memo = {}, bool newAddress = false,
               bool fiveRows = false) {
    QString rows =
        QStringLiteral("<tr><td>收货地址：</td><td>%1</td></tr>").arg(newAddress ? "旧地址" : address);
    if (newAddress)
        rows += QStringLiteral("<tr><td>新收货地址：</td><td>%1</td></tr>").arg(address);
    rows += QStringLiteral(
        "<tr><td>运送方式：</td><td>快递</td></tr><tr><td>买家留言：</td><td>三行留言</td></tr>");
    if (fiveRows)
        rows += QStringLiteral("<tr><td>x</td><td>五行留言</td></tr>");
    return QStringLiteral(
               "<div id=detail-panel>%1<table><tr><td>订单</td></tr></table><table>%2</table></div>")
        .arg(memo, rows);
}

const QString kItem =
    QStringLiteral("<div>T恤 男 短袖</div><div>商家编码:A01</div><div>颜色分类:白色 尺码:XL</div>");
const QString kAmount = QStringLiteral("95.00<br>(含快递:5.00)");
const QString kAddress = QStringLiteral("张三，13800000000，浙江省 杭州市 西湖区 文三路1号，310000");

}  // namespace

// Rendered text follows block and inline layout. Block ends become CRLF and paragraphs leave a
// blank line. Runs of white space collapse to one blank and ends are trimmed. Script, style,
// noscript, comments and hidden or display-none elements give nothing. Pre keeps its blanks, cells
// are joined by a tab and rows by CRLF. Entities are decoded, with &nbsp; kept as U+00A0 rather
// than a plain blank.
TEST(RenderedText, BreaksBlanksAndHiddenContent) {
    struct Case {
        const char* html;
        const char* text;
    } cases[] = {
        {"<div>a</div><div>b</div>", "a\r\nb"},
        {"a<br>b<br><br>c", "a\r\nb\r\n\r\nc"},
        {"  a \n\t b  <b> c </b> d ", "a b c d"},
        {"<p>a</p><p>b</p>", "a\r\n\r\nb"},
        {"<div> <div>a </div> </div> <div></div><div> b</div>", "a\r\nb"},
        {"a<script>var s='x';</script><style>p{}</style>b", "ab"},
        {"a<span hidden>x</span><span style='display: none'>y</span>b", "ab"},
        {"<pre>a  b\n c</pre>", "a  b\r\n c"},
        {"<table><tr><td>a</td><td> b </td></tr><tr><td>c</td></tr></table>", "a\tb\r\nc"},
        {"x&nbsp;&amp;&lt;y", "x\u00a0&<y"},
        {"<!-- c -->a<noscript>n</noscript>", "a"},
    };
    // Each case is parsed on its own, so nothing carries over from one document to the next.
    for (const Case& c : cases)
        EXPECT_EQ(HtmlDocument(QString::fromUtf8(c.html)).renderedText(), QString::fromUtf8(c.text))
            << c.html;
}

// Tables are numbered in document order with nested ones counted: index 0 is the outer table, 1
// the table inside its cell, 2 the empty one.
TEST(RenderedText, TablesRowsAndCells) {
    const HtmlDocument doc(QStringLiteral(
        "<table><thead><tr><td>h</td></tr></thead><tfoot><tr><td>f</td></tr></tfoot>"
        "<tr><td> a<br>b </td><td><table><tr><td>inner</td></tr></table></td></tr></table><table></table>"));
    ASSERT_EQ(doc.tableCount(), 3);
    EXPECT_EQ(doc.rowCount(0), 3);  // head, body, foot; not the nested table's row
    // The arguments of cellText are table, cell, then row. Here row 0 is the thead row, row 1 the
    // body row and row 2 the tfoot row, so tfoot keeps its place after the body although it is
    // written first.
    EXPECT_EQ(doc.cellText(0, 0, 0), "h");
    EXPECT_EQ(doc.cellText(0, 0, 1), "a\r\nb");
    // The nested table's text counts as the text of the outer cell that holds it.
    EXPECT_EQ(doc.cellText(0, 1, 1), "inner");
    EXPECT_EQ(doc.cellText(0, 0, 2), "f");
    EXPECT_EQ(doc.rowCount(1), 1);
    // Any index past the end, whether cell, row or table, gives an empty string rather than
    // failing.
    EXPECT_EQ(doc.cellText(0, 5, 1), "");
    EXPECT_EQ(doc.cellText(7, 0, 0), "");
    EXPECT_EQ(doc.rowCount(2), 0);
}

// A hand-off is a nickname line, the list page, a separator line and the detail panel. The
// nickname is trimmed and then measured in GBK bytes: "ab" and 15 CJK characters (30 bytes) pass,
// while one byte, 16 CJK characters (32 bytes) or 31 ASCII characters fail.
TEST(HandOffText, SeparatorAndNicknameLength) {
    const QString sep = kSeparator;
    struct Case {
        QString text;
        HandOffProblem problem;
    } cases[] = {
        {"ab\r\n<table></table>\r\n" + sep + "\r\n<div></div>\r\n", HandOffProblem::None},
        {"ab\r\n<table></table>\r\n<div></div>\r\n", HandOffProblem::NoSeparator},
        {"a\r\nlist\r\n" + sep + "\r\ndetail\r\n", HandOffProblem::NicknameLength},
        {QString(15, QChar(0x4E70)) + "\r\nl\r\n" + sep + "\r\nd\r\n", HandOffProblem::None},  // 30 bytes
        {QString(16, QChar(0x4E70)) + "\r\nl\r\n" + sep + "\r\nd\r\n", HandOffProblem::NicknameLength},
        {QString(31, u'x') + "\r\nl\r\n" + sep + "\r\nd\r\n", HandOffProblem::NicknameLength},
        {"  xy  \r\nl\r\n" + sep + "\r\nd\r\n", HandOffProblem::None},
        // The separator's text inside a page: where the list ends is not known.
        {"ab\r\n<td>" + sep + "</td>\r\n" + sep + "\r\n<div></div>\r\n", HandOffProblem::SeveralSeparators},
        {"ab\r\n<table></table>\r\n" + sep + "\r\n<div>" + sep + "</div>\r\n",
         HandOffProblem::SeveralSeparators},
    };
    // The problem is reported only through the pointer. The split returns a value exactly when
    // that problem stays None.
    for (const Case& c : cases) {
        HandOffProblem problem = HandOffProblem::None;
        const auto h = SplitHandOff(c.text, &problem);
        EXPECT_EQ(problem, c.problem) << c.text.toStdString();
        EXPECT_EQ(h.has_value(), c.problem == HandOffProblem::None);
    }
    // Without the problem pointer, the split still returns nothing on a bad file.
    const auto h = SplitHandOff("  xy  \r\n<b>l</b>\r\n" + sep + "<i>d</i>");
    ASSERT_TRUE(h);
    EXPECT_EQ(h->nickname, "xy");
    // The list keeps the CRLF before the separator. The detail is everything after the separator,
    // even with no line break between them.
    EXPECT_EQ(h->listHtml, "<b>l</b>\r\n");
    EXPECT_EQ(h->detailHtml, "<i>d</i>");
}

// Encoding turns a line break inside the nickname into a blank. It rewrites bare LF as CRLF
// without doubling an existing CRLF, and ends every part with CRLF.
TEST(HandOffText, EncodeWritesGbkCrLfAndNeverOverwrites) {
    test::TempDir dir;
    const QByteArray bytes = EncodeHandOff(QStringLiteral("买家\n01"), "<a>\n</a>", "<b>\r\n</b>");
    EXPECT_EQ(FromGbk(bytes),
              QStringLiteral("买家 01\r\n<a>\r\n</a>\r\nqinghe_Separator\r\n<b>\r\n</b>\r\n"));
    // The GBK bytes start with the nickname itself, so no byte-order mark comes first.
    EXPECT_EQ(bytes.left(4), ToGbk(QStringLiteral("买家")));

    // 1 November 10:00 and 11 January 10:00 gave the same digits without zeros.
    EXPECT_EQ(MakeStamp(QDateTime(QDate(2024, 11, 1), QTime(10, 0))), "20241101100000000");
    // Stamps are yyyyMMddHHmmsszzz with every field zero-padded to 17 digits, so these two moments
    // no longer collide.
    EXPECT_EQ(MakeStamp(QDateTime(QDate(2024, 1, 11), QTime(10, 0))), "20240111100000000");
    const QDateTime moment(QDate(2024, 1, 5), QTime(9, 7, 3, 45));
    const QString first = WriteHandOffFile(dir.path(), "one", moment);
    // Writing twice at the same moment gives the second file a stamp one millisecond later (045,
    // then 046) instead of replacing the first.
    const QString second = WriteHandOffFile(dir.path(), "two", moment);
    EXPECT_EQ(first, "20240105090703045");
    EXPECT_EQ(second, "20240105090703046");
    QFile a(HandOffPath(dir.path(), first)), b(HandOffPath(dir.path(), second));
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.readAll(), "one");
    EXPECT_EQ(b.readAll(), "two");
    // Hidden files are counted too, so a temporary file left by the write would show up as a third
    // entry.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);  // no part file left
}

// Each case pairs a list page and a detail panel with the lines, totals and recipient fields the
// reader must produce. In every case, money equals price times amount minus discount.
TEST(OrderPages, CasesOfTheListAndTheDetailPanel) {
    struct Line {
        const char* orderId;
        const char* artNo;
        const char* name;
        const char* spec;
        double price, amount, discount, money;
    };
    // The states string selects which order states are taken. In these cases "1" takes 买家已付款,
    // "03x9" takes 交易成功 and "5" takes neither. The address is read even when no line is taken.
    struct Case {
        const char* what;
        QString list, detail;
        const char* states;
        std::vector<Line> lines;
        // Postage and received are summed over every taken order. For two orders, 5 + 8 gives 13
        // and 95 + 28 gives 123.
        double postage, received;
        const char* name;
        const char* mobile;
        const char* phone;
        const char* address;
        const char* zip;
        const char* destination;
    } cases[] = {
        {"worked example",
         List({Heading("881"), First(kItem, "50.00", "2", "buyer1", "买家已付款", kAmount)}),
         Detail(kAddress),
         "1",
         {{"881", "A01", "T恤 男 短袖", "白色 XL", 50, 2, 0, 100}},
         5,
         95,
         "张三",
         "13800000000",
         "",
         "浙江省 杭州市 西湖区 文三路1号",
         "310000",
         "杭州市"},
        {"two orders of one buyer",
         List({Heading("1"), First(kItem, "50", "2", "buyer1", "买家已付款", kAmount), Heading("2"),
               First("<div>帽子</div>", "30", "1", "buyer1", "买家已付款", "28.00<br>(含快递:8.00)")}),
         Detail(kAddress),
         "1",
         {{"1", "A01", "T恤 男 短袖", "白色 XL", 50, 2, 0, 100}, {"2", "", "帽子", "", 30, 1, 10, 20}},
         13,
         123,
         "张三",
         "13800000000",
         "",
         "浙江省 杭州市 西湖区 文三路1号",
         "310000",
         "杭州市"},
        {"a state not taken",
         List({Heading("1"), First(kItem, "50", "2", "buyer1", "买家已付款", kAmount)}),
         Detail(kAddress),
         "5",
         {},
         0,
         0,
         "张三",
         "13800000000",
         "",
         "浙江省 杭州市 西湖区 文三路1号",
         "310000",
         "杭州市"},
        {"further lines add nothing to the totals",
         List({Heading("1"), First(kItem, "50", "2", "buyer1", "交易成功", kAmount),
               Further("<div>袜子</div><div>颜色:黑</div>", "5", "3"),
               Further("<div>包</div>", "20.5", "1")}),
         Detail(kAddress),
         "03x9",
         {{"1", "A01", "T恤 男 短袖", "白色 XL", 50, 2, 0, 100},
          {"1", "", "袜子", "黑", 5, 3, 0, 15},
          {"1", "", "包", "", 20.5, 1, 0, 20.5}},
         5,
         95,
         "张三",
         "13800000000",
         "",
         "浙江省 杭州市 西湖区 文三路1号",
         "310000",
         "杭州市"},
        {"other buyers, other after-sale cells and foreign rows are passed over",
         List({Heading("1"), First(kItem, "50", "2", "buyer2", "买家已付款", kAmount),
               First(kItem, "50", "2", "buyer1", "买家已付款", kAmount, "退款"),
               "<tr><td>x</td><td>y</td></tr>",
               First("<div>鞋</div>", "10", "1", "buyer1", "买家已付款", "10")}),
         Detail(kAddress),
         "1",
         {{"1", "", "鞋", "", 10, 1, 0, 10}},
         0,
         0,
         "张三",
         "13800000000",
         "",
         "浙江省 杭州市 西湖区 文三路1号",
         "310000",
         "杭州市"},
        {"no merchant code; a comma inside the street; a fixed-line telephone",
         List({Heading("1"), First("<div>裙子</div><div>女装尺码:M 颜色分类:红</div>", "80", "1", "buyer1",
                                   "买家已付款", "60.00<br>(含快递:0.00)")}),
         Detail(
             QStringLiteral("李四，13900000000，0571-1234567，广东省 深圳市 南山区 科技园，一路2号，518000")),
         "1",
         {{"1", "", "裙子", "M 红", 80, 1, 20, 60}},
         0,
         60,
         "李四",
         "13900000000",
         "0571-1234567",
         "广东省 深圳市 南山区 科技园一路2号",
         "518000",
         "深圳市"},
        {"postage that is no amount; new address; a destination needs two blanks",
         List({Heading("1"), First(kItem, "50", "2", "buyer1", "买家已付款", "30.00<br>(含快递:免)")}),
         Detail(QStringLiteral("王五，13700000000，上海市 黄浦区，200000"), {}, true, true),
         "1",
         {{"1", "A01", "T恤 男 短袖", "白色 XL", 50, 2, 20, 80}},
         0,
         30,
         "王五",
         "13700000000",
         "",
         "上海市 黄浦区",
         "200000",
         ""},
        {"too few parts leave the recipient empty; too few rows take nothing",
         QStringLiteral("<table><tr><td>a</td></tr><tr><td>b</td></tr>") +
             First(kItem, "50", "2", "buyer1", "买家已付款", kAmount) + "<tr><td>c</td></tr></table>",
         Detail(QStringLiteral("赵六，13600000000，310000")),
         "1",
         {},
         0,
         0,
         "",
         "",
         "",
         "",
         "",
         ""},
    };
    // The hand-off nickname is always buyer1, so rows naming another buyer are passed over.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the nickname and the two pages matter here; no file is involved.
        HandOff h{QStringLiteral("buyer1"), c.list, c.detail};
        const CapturedOrder o = ReadOrderPages(h, QString::fromLatin1(c.states));
        EXPECT_EQ(o.error, "");
        // The count is checked before the loop, so a missing line stops this case instead of
        // indexing past the end.
        ASSERT_EQ(o.lines.size(), static_cast<qsizetype>(c.lines.size()));
        for (size_t i = 0; i < c.lines.size(); ++i) {
            const Line& want = c.lines[i];
            const bills::GoodsLine& got = o.lines[static_cast<qsizetype>(i)];
            EXPECT_EQ(got.orderId, QString::fromUtf8(want.orderId));
            EXPECT_EQ(got.artNo, QString::fromUtf8(want.artNo));
            EXPECT_EQ(got.goodsName, QString::fromUtf8(want.name));
            EXPECT_EQ(got.spec, QString::fromUtf8(want.spec));
            EXPECT_DOUBLE_EQ(got.price, want.price);
            EXPECT_DOUBLE_EQ(got.amount, want.amount);
            EXPECT_DOUBLE_EQ(got.discount, want.discount);
            EXPECT_DOUBLE_EQ(got.money, want.money);
        }
        // A further line adds nothing to these totals: the three-line case still sums only its
        // first row's 95 and 5.
        EXPECT_DOUBLE_EQ(o.postage, c.postage);
        EXPECT_DOUBLE_EQ(o.received, c.received);
        // A recipient string with too few comma-separated parts leaves every recipient field
        // empty. A comma inside the street is dropped when the street is rebuilt.
        EXPECT_EQ(o.name, QString::fromUtf8(c.name));
        EXPECT_EQ(o.mobile, QString::fromUtf8(c.mobile));
        EXPECT_EQ(o.phone, QString::fromUtf8(c.phone));
        EXPECT_EQ(o.address, QString::fromUtf8(c.address));
        EXPECT_EQ(o.zip, QString::fromUtf8(c.zip));
        EXPECT_EQ(o.destination, QString::fromUtf8(c.destination));
    }
}

// A readable heading gives the deal time in full, unpadded or date-only form, with a date alone
// meaning midnight. An impossible date such as 30 February, or text that is no date, falls back to
// the next taken order's heading.
TEST(OrderPages, DealTimeGroupedAmountsAndUnpaidOrders) {
    // The deal time of the first taken order, as its heading shows it; when the heading shows
    // none that can be read, the next order's.
    const QDateTime next(QDate(2024, 1, 6), QTime(10, 1, 2));
    struct TimeCase {
        QString heading;
        QDateTime want;
    } times[] = {
        {Heading("1"), QDateTime(QDate(2024, 1, 5), QTime(10, 1, 2))},
        {"<tr><td colspan=8>订单编号：1 成交时间：2024-1-5 9:07</td></tr>",
         QDateTime(QDate(2024, 1, 5), QTime(9, 7))},
        {"<tr><td colspan=8>订单编号：1 成交时间：2024-01-05</td></tr>",
         QDateTime(QDate(2024, 1, 5), QTime(0, 0))},
        {"<tr><td colspan=8>订单编号：1 成交时间：2024-02-30 10:00:00</td></tr>", next},
        {"<tr><td colspan=8>订单编号：1 成交时间：昨天</td></tr>", next},
    };
    for (const TimeCase& c : times) {
        // The second order's heading is moved to 2024-01-06, so a fallback to it can be told apart
        // from the first.
        const QString list = List({c.heading, First(kItem, "50", "2", "buyer1", "买家已付款", kAmount),
                                   Heading("2").replace("2024-01-05", "2024-01-06"),
                                   First(kItem, "50", "1", "buyer1", "买家已付款", kAmount)});
        const CapturedOrder o = ReadOrderPages({"buyer1", list, Detail(kAddress)}, "1");
        EXPECT_EQ(o.error, "") << c.heading.toStdString();
        EXPECT_EQ(o.dealTime, c.want) << c.heading.toStdString();
    }

    // Amounts grouped by thousands are read; a grouping that is none is still refused.
    const CapturedOrder grouped = ReadOrderPages(
        {"buyer1",
         List({Heading("1"),
               First(kItem, "1,280.00", "1", "buyer1", "买家已付款", "1,285.00<br>(含快递:5.00)")}),
         Detail(kAddress)},
        "1");
    // Thousands grouping is read: "1,280.00" gives 1280 and "1,285.00" gives 1285.
    EXPECT_EQ(grouped.error, "");
    ASSERT_EQ(grouped.lines.size(), 1);
    EXPECT_DOUBLE_EQ(grouped.lines[0].price, 1280);
    EXPECT_DOUBLE_EQ(grouped.received, 1285);
    // A comma is refused after a group that is not three digits, at the start, or twice in a row.
    // The error quotes the cell exactly as written.
    for (const char* bad : {"1,28.00", "12,80", ",280", "1,,280"}) {
        EXPECT_FALSE(ParseAmount(QString::fromLatin1(bad))) << bad;
        EXPECT_EQ(ReadOrderPages({"buyer1",
                                  List({Heading("1"), First(kItem, QString::fromLatin1(bad), "1", "buyer1",
                                                            "买家已付款", kAmount)}),
                                  Detail(kAddress)},
                                 "1")
                      .error,
                  QStringLiteral("“%1”不是有效的数值！").arg(QString::fromLatin1(bad)));
    }

    // An order taken while it waits for payment is marked, so that the capture asks.
    for (const auto& [state, unpaid] : {std::pair{"等待买家付款", true}, std::pair{"买家已付款", false}}) {
        // States "01" take both waiting-for-payment and paid orders. Only a waiting order sets
        // unpaid, so the capture can ask about it.
        const CapturedOrder o = ReadOrderPages(
            {"buyer1",
             List({Heading("1"), First(kItem, "50", "2", "buyer1", QString::fromUtf8(state), kAmount)}),
             Detail(kAddress)},
            "01");
        EXPECT_EQ(o.lines.size(), 1) << state;
        EXPECT_EQ(o.unpaid, unpaid) << state;
    }
}

// The memo comes from a div whose only attribute is class bz, in any case and with or without
// quotes. The label before the colon and the break are dropped. A span, or a div with any further
// attribute on either side, is not taken.
TEST(OrderPages, MemoAndBuyerMessage) {
    struct Case {
        QString memo;
        const char* want;
    } cases[] = {
        {"<div class=bz>备注：<br>送一双袜子</div>", "送一双袜子"},
        {"<div class=\"BZ\">备忘：<br>红旗</div>", "红旗"},
        {"<div class=bz id=x>不是它</div>", ""},
        {"<div id=x class=bz>也不是</div>", ""},
        {"<span class=bz>也不是</span><div class=bz>就是它</div>", "就是它"},
    };
    for (const Case& c : cases) {
        const CapturedOrder o = ReadOrderPages({"buyer1", List({}), Detail(kAddress, c.memo)}, "1");
        EXPECT_EQ(o.flagMemo, QString::fromUtf8(c.want)) << c.memo.toStdString();
        // With the three-row detail table built by Detail, the buyer message is its third row.
        EXPECT_EQ(o.buyerComment, "三行留言");
    }
    // More than three rows: the message is read from the fifth row (none with four).
    const CapturedOrder five = ReadOrderPages({"buyer1", List({}), Detail(kAddress, {}, true, true)}, "1");
    EXPECT_EQ(five.buyerComment, "五行留言");
    const CapturedOrder four = ReadOrderPages({"buyer1", List({}), Detail(kAddress, {}, false, true)}, "1");
    EXPECT_EQ(four.buyerComment, "");
}

// A cell that is no number ends the reading with an error quoting that cell.
TEST(OrderPages, ANumberCellThatIsNoneStopsTheReading) {
    const QString list = List({Heading("1"), First(kItem, "50", "2", "buyer1", "买家已付款", kAmount),
                               Further("<div>袜子</div>", "五元", "1"), Further("<div>包</div>", "20", "1")});
    const CapturedOrder o = ReadOrderPages({"buyer1", list, Detail(kAddress, "<div class=bz>m</div>")}, "1");
    EXPECT_EQ(o.error, "“五元”不是有效的数值！");
    // Lines read before the bad cell stay, and the line after it is never reached.
    ASSERT_EQ(o.lines.size(), 1);  // the line before stays
    // The detail panel is read only after the list succeeds, so name and memo stay empty.
    EXPECT_EQ(o.name, "");         // the detail panel was not read
    EXPECT_EQ(o.flagMemo, "");
}

// The fixture is GBK bytes. It is decoded, split and read exactly as a captured file would be.
TEST(OrderPages, TheWorkedExampleFile) {
    QFile f(test::FixturePath("capture/worked_example.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const auto h = SplitHandOff(FromGbk(f.readAll()));
    ASSERT_TRUE(h);
    EXPECT_EQ(h->nickname, "tb买家01");
    const CapturedOrder o = ReadOrderPages(*h, "1");
    ASSERT_EQ(o.lines.size(), 1);
    EXPECT_EQ(o.lines[0].orderId, "88001122");
    EXPECT_EQ(o.lines[0].spec, "白色 XL");
    EXPECT_EQ(o.flagMemo, "送一双袜子");
    EXPECT_EQ(o.buyerComment, "请 尽快 发货");
    EXPECT_EQ(o.destination, "杭州市");
}

// 500 nested divs still render, while 100000 set tooDeep and render as nothing at all.
TEST(OrderPages, HugeBrokenAndDeepPagesEndWithoutACrash) {
    const HtmlDocument deep(QStringLiteral("<div>").repeated(500) + QStringLiteral("x<br>y"));
    EXPECT_FALSE(deep.tooDeep());
    EXPECT_EQ(deep.renderedText(), "x\r\ny");
    const HtmlDocument deeper(QStringLiteral("<div>").repeated(100000) + QStringLiteral("x<br>y"));
    EXPECT_TRUE(deeper.tooDeep());
    EXPECT_EQ(deeper.renderedText(), "");

    // Unclosed tags and a recipient of only four parts give no lines and no name rather than an
    // error.
    const CapturedOrder broken = ReadOrderPages(
        {"buyer1", "<table><tr><td>订单编号：<tr><td><table", "</td><table><tr><td>a，b，c，d"}, "1");
    EXPECT_TRUE(broken.lines.isEmpty());
    EXPECT_EQ(broken.name, "");

    // 100,000 rows: 50,000 orders of one goods line each.
    QStringList rows;
    // Each iteration adds a heading row and a goods row, so 50,000 orders make 100,000 rows.
    for (int i = 0; i < 50000; ++i)
        rows << Heading(QString::number(i))
             << First("<div>袜子</div>", "5", "1", "buyer1", "买家已付款", "5");
    const CapturedOrder many = ReadOrderPages({"buyer1", List(rows), Detail(kAddress)}, "1");
    // All orders are read and the last one keeps the last id, so order is preserved at this size.
    EXPECT_EQ(many.lines.size(), 50000);
    EXPECT_EQ(many.lines.last().orderId, "49999");
}

// Pages nested deeper than a browser builds are refused before the parser sees them, also
// when the nesting hides behind what the parser reads as text, comments or closed tags.
TEST(OrderPages, PagesNestedTooDeeplyAreNotParsed) {
    // Builds a string by repeating a fragment n times.
    const auto times = [](const char* text, int n) { return QString::fromLatin1(text).repeated(n); };
    // tooDeep must count depth as the parser would nest the elements. End tags that close an
    // element lower the depth; text, comments, text areas and what a select ignores add none.
    // Misnesting, reopened formatting, table cells, escaped scripts and character data keep or add
    // depth. The limit lies between 500 and 520 levels.
    struct Case {
        const char* what;
        QString html;
        bool tooDeep;
    } cases[] = {
        {"500 levels", times("<div>", 500) + "x", false},
        {"520 levels", times("<div>", 520) + "x", true},
        {"many elements side by side", times("<div><span>x</span></div>", 20000), false},
        {"closed by their end tags", times("<div>", 400) + times("</div>", 400) + times("<div>", 400), false},
        {"misnested formatting keeps its depth", times("<b><div></b>", 520), true},
        {"formatting reopened after its block",
         [] {
             QString s;
             for (int i = 0; i < 600; ++i)
                 s += QStringLiteral("<div><b id=%1></div>").arg(i);
             return s + "x";
         }(),
         true},
        {"an end tag does not pass a table cell", times("<div><table><tr><td></div>", 150), true},
        {"a form closes alone", "<form>" + times("<span>", 300) + "</form>" + times("<span>", 300), true},
        {"a comment hides nothing past its end in style", "<style><!--</style>" + times("<div>", 600) + "-->",
         true},
        {"end tags inside an escaped script are text",
         times("<div>", 300) + "<script><!--<script></script>" + times("</div>", 300) + "</script>" +
             times("<div>", 300),
         true},
        {"tags inside a comment", "<!--" + times("<div>", 600) + "-->", false},
        {"tags inside a text area", "<textarea>" + times("<div>", 600) + "</textarea>", false},
        {"tags a select ignores", "<select>" + times("<div>", 600), false},
        {"a title inside a select is no text", "<select><title></select>" + times("<div>", 600), true},
        {"character data in SVG", "<svg><![CDATA[<script><!--]]>" + times("<g>", 600) + "</svg>", true},
        // Pages on which gumbo aborts.
        {"character data in SVG in a table", "<table><svg><title></><![CDATA[<]]><", true},
        {"a table cell in a select in SVG in a table", "<table><svg><select><desc><select><th>", true},
        {"columns in a template ignore what follows",
         "<template><col><title><template>" + times("<div>", 600), true},
        {"self-closed SVG shapes", "<svg>" + times("<path d='M0'/>", 5000) + "</svg>", false},
        {"a quoted '>' inside a tag", times("<div title='a>b'>", 520), true},
    };
    // Only the depth check is tested here, so each case constructs the document and nothing else.
    for (const Case& c : cases) {
        const HtmlDocument page(c.html);
        EXPECT_EQ(page.tooDeep(), c.tooDeep) << c.what;
    }

    // A deep list or detail panel is refused with the message for changed pages.
    const QString deepList = "<table>" + times("<div>", 600) + "</table>";
    // A list page that is too deep ends the reading with the changed-page message.
    const CapturedOrder fromList = ReadOrderPages({"buyer1", deepList, Detail(kAddress)}, "1");
    EXPECT_EQ(fromList.error, ChangedPageMessage());
    const QString list = List({Heading("1"), First(kItem, "50", "2", "buyer1", "买家已付款", kAmount)});
    // A detail panel that is too deep is refused the same way, and the recipient stays empty.
    const CapturedOrder fromDetail = ReadOrderPages({"buyer1", list, times("<div>", 600)}, "1");
    EXPECT_EQ(fromDetail.error, ChangedPageMessage());
    EXPECT_EQ(fromDetail.name, "");
}

// An order's prices, quantities and amounts are never negative: such a page stops the reading
// with a message, like a cell that is no number.
TEST(OrderPages, NegativeAmountsStopTheReading) {
    // Each case gives the cell texts and the expected error, where empty means the page reads
    // without error.
    struct Case {
        const char* price;
        const char* quantity;
        const char* amount;
        const char* error;
    } cases[] = {
        {"-5", "2", "95.00<br>(含快递:5.00)", "“-5”不能为负数！"},
        {"50", "-1", "95.00<br>(含快递:5.00)", "“-1”不能为负数！"},
        {"50", "2", "-95.00<br>(含快递:5.00)", "“-95.00”不能为负数！"},
        {"50", "2", "95.00<br>(含快递:-5.00)", "“-5.00”不能为负数！"},
        {"50", "2", "-95.00", "“-95.00”不能为负数！"},
        // Received below the postage: the goods line would sum to 50 − (50 − (3 − 5)) < 0.
        {"50", "1", "3.00<br>(含快递:5.00)", "“-2.00”不能为负数！"},
        {"50", "2", "95.00<br>(含快递:5.00)", ""},
    };
    // Each case builds a one-order list and varies only the price, quantity and amount cells.
    for (const Case& c : cases) {
        const QString list =
            List({Heading("1"), First(kItem, c.price, c.quantity, "buyer1", "买家已付款", c.amount)});
        const CapturedOrder o = ReadOrderPages({"buyer1", list, Detail(kAddress)}, "1");
        // When received is below the postage, the quoted value is the derived −2.00 (3 minus 5),
        // not any cell's text.
        EXPECT_EQ(o.error, QString::fromUtf8(c.error)) << c.price << " " << c.quantity << " " << c.amount;
        // Testing the first character of the error gives one line when it is empty and none when
        // any error stops the reading.
        EXPECT_EQ(o.lines.size(), *c.error ? 0 : 1) << c.amount;
    }
}
