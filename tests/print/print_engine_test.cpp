#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QImage>

#include "common/errors.h"
#include "print/box_text.h"
#include "print/calibration_sheet.h"
#include "print/fonts.h"
#include "print/print_job.h"
#include "print_fixture.h"
#include "storage/parameters.h"
#include "support/pdf_words.h"
#include "templates/template_store.h"

namespace tovana::print {
namespace {

using namespace templates;
using test::A4Device;
using test::RecordingSurface;

TextLabel Label(const QString& fml, int left = 10, int top = 10, int width = 200, int height = 20) {
    TextLabel l;
    l.fml = fml;
    l.left = left;
    l.top = top;
    l.width = width;
    l.height = height;
    l.transparent = true;
    return l;
}

GridColumn Column(const QString& caption, const QString& fml, int width) {
    GridColumn c;
    c.caption = caption;
    c.fml = fml;
    c.width = width;
    return c;
}

DataGrid Grid(int bodyRows, int top = 100) {
    DataGrid g;
    g.name = QStringLiteral("grid_1");
    g.left = 10;
    g.top = top;
    g.titleRowHeight = 20;
    g.bodyRowHeight = 20;
    g.bodyRowCount = bodyRows;
    g.printGridLine = true;
    g.columns = {Column("序号", "序号", 40), Column("商品名称", "商品名称", 160), Column("金额", "金额", 60)};
    return g;
}

Template Tpl(QList<Element> elements, int copiesPerPage = 1) {
    Template t;
    t.code = QStringLiteral("T1");
    t.copiesPerPage = copiesPerPage;
    t.pageSetup.autoPageMargin = false;
    t.elements = std::move(elements);
    return t;
}

// What the loop showed on each page.
struct PageLog {
    int pageNo, pageCount, groupPageNo, groupPageCount;
    QString countByPage, countByTotal, sumByTotal;
    int texts;  // texts drawn up to the end of the page
};

class EngineTest : public test::PrintTest {
  protected:
    void SetUp() override {
        PrintTest::SetUp();
        storage::WritePageSet("AUTOPAGEMGN", "VCHT1", "F");
    }
    // Runs the job on a 96-dpi A4 recording target (design pixels = device pixels).
    QList<PageLog> Run(PrintEngine& engine, int dpi = 96) {
        surface_ = std::make_unique<RecordingSurface>(A4Device(dpi));
        QList<PageLog> pages;
        engine.onPageDrawn = [&](const PrintEngine& e) {
            pages.append({e.pageNo(), e.pageCount(), e.groupPageNo(), e.groupPageCount(),
                          e.sums().Value(u"CountByPage@"), e.sums().Value(u"CountByTotal@"),
                          e.sums().Value(u"SumByTotal@金额"),
                          static_cast<int>(surface_->rec().texts.size())});
        };
        engine.PrintTo(*surface_, 1);
        return pages;
    }
    std::unique_ptr<RecordingSurface> surface_;
};

TEST_F(EngineTest, PageGeometryOnDevicesWithOffsets) {
    Template t = Tpl({});
    t.pageSetup.autoPageMargin = true;
    PageParams page = LoadPageParams(t);
    EXPECT_TRUE(page.autoPageMargin);
    PageGeometry g;
    MarginWrite write;
    const DeviceInfo d600 = A4Device(600, 100);
    EXPECT_FALSE(CalcPageGeometry(page, d600, g, &write));  // margins changed
    EXPECT_DOUBLE_EQ(page.topMargin, 0.4243);
    EXPECT_DOUBLE_EQ(page.leftMargin, 0.4243);
    ASSERT_TRUE(write.topMm && write.leftMm);
    EXPECT_NEAR(*write.topMm, 4.2333333, 1e-6);
    EXPECT_NEAR(*write.leftMm, 4.2333333, 1e-6);
    write = {};
    EXPECT_TRUE(CalcPageGeometry(page, d600, g, &write));  // second run: nothing to change
    EXPECT_TRUE(write.empty());
    EXPECT_EQ(g.marginLeft, 155);
    EXPECT_EQ(g.marginTop, 155);
    EXPECT_EQ(g.originX, 155);
    EXPECT_DOUBLE_EQ(g.scaleX, 6.25);
    EXPECT_EQ(g.penWidth, 6);

    // Offsets 0 and margins 0: the page row gets 0 and nothing changed.
    page = LoadPageParams(t);
    EXPECT_TRUE(CalcPageGeometry(page, A4Device(300), g, &write));
    EXPECT_EQ(write.topMm, 0.0);
    EXPECT_EQ(write.leftMm, 0.0);
    EXPECT_DOUBLE_EQ(g.scaleX, 3.125);
    EXPECT_DOUBLE_EQ(g.scaleY, 3.125);
    EXPECT_EQ(g.penWidth, 3);

    // "F": design (0, 0) falls on the paper's corner.
    t.pageSetup.autoPageMargin = false;
    page = LoadPageParams(t);
    write = {};
    EXPECT_TRUE(CalcPageGeometry(page, d600, g, &write));
    EXPECT_TRUE(write.empty());
    EXPECT_EQ(g.marginLeft, -100);
    EXPECT_EQ(g.marginTop, -100);
    EXPECT_EQ(g.marginBottom, 100 + d600.printableHeight);
}

TEST_F(EngineTest, AutomaticMarginsReachThePageRowThroughThePrintJobOnly) {
    // The engine renders without touching the database: it reports the margins, keeps
    // them for its later runs, and the job stores them through the template store.
    storage::Exec(db(), "INSERT INTO ppvchfmt(FCode,FFlag,FLeft,FTop) VALUES('T1','0',0,0)");
    Template t = Tpl({Label("a")});
    t.pageSetup.autoPageMargin = true;
    PrintEngine e(t, {}, "a@x", nullptr, {});
    RecordingSurface offsets(A4Device(600, 100));
    e.PrintTo(offsets, 1);
    EXPECT_EQ(Count("SELECT FTop FROM ppvchfmt WHERE FFlag='0'"), 0);
    ASSERT_TRUE(e.marginWrite().topMm);
    EXPECT_NEAR(*e.marginWrite().topMm, 4.2333333, 1e-6);
    EXPECT_DOUBLE_EQ(e.tpl().topMargin, 4.2333);
    const DeviceInfo d = A4Device(600, 100);
    EXPECT_TRUE(e.PrepareGeometry(d));  // a second run finds nothing to change
    EXPECT_EQ(e.geometry().marginTop, 154);

    templates::StoreAutomaticMargins("t1", e.marginWrite().topMm, e.marginWrite().leftMm);
    EXPECT_EQ(Count("SELECT FTop FROM ppvchfmt WHERE FFlag='0'"), 4233333);
    EXPECT_EQ(Count("SELECT FLeft FROM ppvchfmt WHERE FFlag='0'"), 4233333);

    // A PDF has no unprintable area: the job stores 0 into both margins.
    templates::SaveTemplate(Tpl({Label("a")}));
    storage::Exec(db(), "UPDATE ppvchfmt SET FTop=7, FLeft=7");
    storage::WritePageSet("AUTOPAGEMGN", "VCHT1", "T");
    PrintTemplateToFile({"t1", {}, formula::HeaderValues("a@x"), nullptr, 1, {}},
                        {FileOutput::Kind::Pdf, dir_.file("m.pdf"), 600});
    EXPECT_EQ(Count("SELECT FTop + FLeft FROM ppvchfmt WHERE FFlag='0'"), 0);
}

TEST_F(EngineTest, LabelValuesPrefixSuffixAndFormats) {
    Template t =
        Tpl({Label("运费"), Label("运费", 10, 40), Label("实收金额*2", 10, 70), Label("实收金额*2", 10, 100),
             Label("收件人姓", 10, 130), Label("成交时间", 10, 160), Label("打印日期", 10, 190)});
    auto& l0 = std::get<TextLabel>(t.elements[0]);
    l0.prefix = QStringLiteral("运费：");
    l0.suffix = QStringLiteral("元");
    std::get<TextLabel>(t.elements[1]) = l0;
    std::get<TextLabel>(t.elements[1]).top = 40;
    std::get<TextLabel>(t.elements[1]).pic = QStringLiteral("0.00");
    std::get<TextLabel>(t.elements[2]).pic = QStringLiteral("0.00");
    std::get<TextLabel>(t.elements[5]).pic = QStringLiteral("yyyy年m月d日");
    std::get<TextLabel>(t.elements[6]).pic = QStringLiteral("yyyy-mm-dd");
    PrintEngine e(t, {}, "运费@12|实收金额@12|成交时间@2008-05-12 10:20:00", nullptr, {});
    Run(e);
    EXPECT_EQ(surface_->rec().TextsOn(1),
              QStringList({"运费：12元", "运费：12.00元", "24.00", "24.00000", "收件人姓", "2008年5月12日",
                           QDate::currentDate().toString("yyyy-MM-dd")}));
    EXPECT_EQ(e.headerItems(), QStringLiteral("运费;实收金额;成交时间"));
}

TEST_F(EngineTest, NamedValuesKeepSeparatorsInsideTheirValues) {
    // A buyer comment "红色|XL" prints whole, and "a|b@c" makes up no item "b".
    formula::HeaderValues values;
    values.Append(QStringLiteral("买家留言"), QStringLiteral("红色|XL"));
    values.Append(QStringLiteral("备注"), QStringLiteral("a|b@c"));
    PrintEngine e(Tpl({Label("买家留言"), Label("备注", 10, 40), Label("b", 10, 70)}),
                  JobData{{}, values, nullptr, {}, FormMode::Print});
    Run(e);
    // (The device receives "红色|" and "XL" as two runs of one line.)
    EXPECT_EQ(surface_->rec().TextsOn(1).join(""), QStringLiteral("红色|XL") + "a|b@c" + "b");
    EXPECT_EQ(e.headerItems(), QStringLiteral("买家留言;备注"));
}

TEST_F(EngineTest, LabelBoxInsetsBordersAndFollowGrid) {
    TextLabel l = Label("a", 20, 30, 101, 21);
    l.drawTop = l.drawLeft = l.drawBottom = l.drawRight = true;
    TextLabel follow = Label("b", 20, 500, 101, 21);
    follow.followGrid = true;
    Template t = Tpl({l, follow});
    PrintEngine e(t, {}, "a@x|b@y", nullptr, {});
    Run(e, 600);  // scale 6.25, origin and band top 0
    const test::Recording& r = surface_->rec();
    // Box (125, 188) - (750, 313); text starts 5 px inside.
    ASSERT_NE(r.Find("x"), nullptr);
    EXPECT_NEAR(r.Find("x")->pos.x(), 130, 0.5);
    const QList<QLineF> expected = {QLineF(125, 188, 750, 188), QLineF(750, 188, 750, 313),
                                    QLineF(125, 313, 750, 313), QLineF(125, 188, 125, 313)};
    ASSERT_EQ(r.lines.size(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(r.lines[i].line, expected[i]);
    // No body line printed: the FollowGrid label sits at the top of the printable area.
    ASSERT_NE(r.Find("y"), nullptr);
    EXPECT_LT(r.Find("y")->pos.y(), 125);
}

TEST_F(EngineTest, ALabelBreaksIntoTheSameLinesAtEveryResolution) {
    TextLabel l = Label("收件人地址", 10, 10, 150, 120);
    const QString address =
        QStringLiteral("浙江省杭州市西湖区文三路 478 号华星时代广场 A 座 1201 室（请工作日送货）");
    QList<QStringList> seen;
    for (int dpi : {96, 300, 600}) {
        PrintEngine e(Tpl({l}), {}, "收件人地址@" + address, nullptr, {});
        Run(e, dpi);
        seen << surface_->rec().TextsOn(1);
    }
    EXPECT_GT(seen[0].size(), 2);
    EXPECT_EQ(seen[0].join(""), address);
    EXPECT_EQ(seen[1], seen[0]);
    EXPECT_EQ(seen[2], seen[0]);
}

TEST_F(EngineTest, ALabelShrinksItsTextToFitItsBoxAndNamesTextThatCannot) {
    // A thermal label's address box (179 x 68, 14-pixel type) and its centred name line
    // (179 x 27, 19-pixel type), at the label printer's 203 dpi and at 600 dpi.
    TextLabel address = Label("收件人地址", 18, 188, 179, 68);
    address.font.height = -14;
    TextLabel name = Label("收件人姓名", 18, 135, 179, 27);
    name.font.height = -19;
    name.layout = 1;
    const QString longAddress = QStringLiteral(
        "广东省深圳市南山区粤海街道科技园南区深南大道10000号腾飞商贸区B座二十三层2301室前台代收");
    const QString longName = QStringLiteral("欧阳娜娜（深圳市南山区科技园分公司收发室）");
    QList<QStringList> seen;
    for (int dpi : {203, 600}) {
        SCOPED_TRACE(dpi);
        PrintEngine e(Tpl({address, name}), {}, "收件人地址@" + longAddress + "|收件人姓名@" + longName,
                      nullptr, {});
        EXPECT_EQ(e.TextProblems(), QStringList());
        Run(e, dpi);
        const double scale = dpi / 96.0;
        const test::Recording& r = surface_->rec();
        QString addressText, nameText;
        for (const test::DrawnText& t : r.texts) {
            const bool isName = t.pos.y() < 188 * scale;
            const TextLabel& box = isName ? name : address;
            (isName ? nameText : addressText) += t.text;
            // Every line stands whole inside its box: its top (baseline less the font's
            // height) below the box's top, its baseline above the box's bottom.
            EXPECT_GE(t.pos.y() - t.pixelSize * 0.9, box.top * scale) << t.text.toStdString();
            EXPECT_LE(t.pos.y(), (box.top + box.height) * scale) << t.text.toStdString();
            EXPECT_LT(t.pixelSize, std::abs(box.font.height) * scale) << "shrunk: " << t.text.toStdString();
            EXPECT_GE(t.pixelSize, 6.0 / 72 * dpi - 1) << "no smaller than 6 pt";
        }
        EXPECT_EQ(addressText, longAddress);  // nothing cut off
        EXPECT_EQ(nameText, longName);
        seen << r.TextsOn(1);
    }
    EXPECT_EQ(seen[1], seen[0]);  // the same lines on every device

    // A text that does not fit even at 6 pt is named before printing; short texts keep their size.
    TextLabel tiny = Label("备注", 18, 383, 60, 12);
    PrintEngine e(Tpl({tiny, address}), {}, "备注@" + longAddress + longAddress + "|收件人地址@短地址",
                  nullptr, {});
    const QStringList problems = e.TextProblems();
    ASSERT_EQ(problems.size(), 1);
    EXPECT_TRUE(problems[0].startsWith(QStringLiteral("“备注”的文字缩小到6磅仍放不下")))
        << problems[0].toStdString();
    Run(e, 96);
    ASSERT_NE(surface_->rec().Find("短地址"), nullptr);
    EXPECT_DOUBLE_EQ(surface_->rec().Find("短地址")->pixelSize, 14);

    // A print job asks before anything is written; a no writes nothing.
    Template stored = Tpl({tiny});
    stored.code = QStringLiteral("EXPRESS_SIGN_USER_1");
    templates::SaveTemplate(stored);
    PrintRequest request;
    request.templateCode = QStringLiteral("express_sign_user_1");
    request.namedValues = formula::HeaderValues("备注@" + longAddress + longAddress);
    QStringList asked;
    request.confirmPrintProblems = [&asked](const QStringList& problems) {
        asked << problems;
        return false;
    };
    const QString pdf = dir_.file("cut.pdf");
    EXPECT_THROW(PrintTemplateToFile(request, {FileOutput::Kind::Pdf, pdf}), SilentAbort);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].startsWith(QStringLiteral("“备注”的文字缩小到6磅仍放不下")))
        << asked[0].toStdString();
    EXPECT_FALSE(QFileInfo::exists(pdf));
}

TEST_F(EngineTest, AutoSizedLabelsTakeTheSizeOfTheirPrintedText) {
    // Stored 100 x 20 at (200, 10): the printed box follows the value, a right-aligned label
    // keeps its right edge, and the text stays on one line however long it is.
    const QString longText = QStringLiteral("浙江省杭州市西湖区文三路 478 号华星时代广场 A 座");
    struct Case {
        int alignment;
        QString value;
    };
    for (int dpi : {96, 600}) {
        const double scale = dpi / 96.0;
        for (const Case& c : {Case{1, "12"}, Case{1, longText}, Case{0, "12"}, Case{0, longText}}) {
            SCOPED_TRACE(QStringLiteral("%1 dpi, alignment %2, %3")
                             .arg(dpi)
                             .arg(c.alignment)
                             .arg(c.value)
                             .toStdString());
            TextLabel l = Label("v", 200, 10, 100, 20);
            l.autoSize = true;
            l.alignment = c.alignment;
            l.drawLeft = l.drawRight = true;
            PrintEngine e(Tpl({l}), {}, "v@" + c.value, nullptr, {});
            Run(e, dpi);
            const test::Recording& r = surface_->rec();
            // One line: every piece the device received sits on the same baseline.
            ASSERT_EQ(r.TextsOn(1).join(""), c.value);
            for (const test::DrawnText& t : r.texts)
                EXPECT_EQ(t.pos.y(), r.texts[0].pos.y());
            ASSERT_EQ(r.lines.size(), 2);
            const double right = r.lines[0].line.x1(), left = r.lines[1].line.x1();
            const double textX = r.texts[0].pos.x();
            EXPECT_GE(textX, left + 5 - 0.5);
            if (c.alignment == 1)
                EXPECT_NEAR(right, std::lround(299 * scale), 1);
            else
                EXPECT_NEAR(left, std::lround(200 * scale), 1);
            if (c.value == longText)
                EXPECT_GT(right - left, 100 * scale);  // wider than stored, not wrapped
            else
                EXPECT_LT(right - left, 60 * scale);
        }
    }
}

TEST_F(EngineTest, PicturesKeepTheirProportionsInTheirBoxAndAreSkippedWhenTheFileIsGone) {
    const QString file = dir_.file("p.png");
    QImage img(10, 5, QImage::Format_RGB32);
    img.fill(Qt::blue);
    ASSERT_TRUE(img.save(file));
    Picture p;
    p.left = 10;
    p.top = 20;
    p.width = 50;
    p.height = 40;
    p.fileName = file;
    p.image = img;
    Template t = Tpl({p});
    PrintEngine e(t, {}, "a@b", nullptr, {});
    Run(e);
    ASSERT_EQ(surface_->rec().images.size(), 1);
    // The box shrunk by 5 left and right and 1 top and bottom is 39 x 37; a picture twice as
    // wide as high fills its width from the top-left corner.
    EXPECT_EQ(surface_->rec().images[0].rect, QRectF(15, 21, 39, 19.5));
    // A tall one fills the height.
    p.image = img.transformed(QTransform().rotate(90));
    Template tall = Tpl({p});
    PrintEngine eTall(tall, {}, "a@b", nullptr, {});
    Run(eTall);
    ASSERT_EQ(surface_->rec().images.size(), 1);
    EXPECT_EQ(surface_->rec().images[0].rect, QRectF(15, 21, 18.5, 37));
    QFile::remove(file);
    PrintEngine e2(t, {}, "a@b", nullptr, {});
    Run(e2);
    EXPECT_TRUE(surface_->rec().images.isEmpty());
}

TEST_F(EngineTest, BodyRowCountBreaksPagesAndCountsThem) {
    QList<std::pair<int, double>> rows;
    for (int i = 0; i < 12; ++i)
        rows.append({1, 1.5});
    print::DataSetRows& d = Lines(rows);
    Template t = Tpl({Grid(5), Label("页号"), Label("页数", 10, 40), Label("序号*10", 10, 70)});
    PrintEngine e(t, {}, {}, &d, {});
    const QList<PageLog> pages = Run(e);
    ASSERT_EQ(pages.size(), 3);
    EXPECT_EQ(QList<QString>({pages[0].countByPage, pages[1].countByPage, pages[2].countByPage}),
              QList<QString>({"5", "5", "2"}));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(pages[i].pageNo, i + 1);
        EXPECT_EQ(pages[i].pageCount, 3);
        EXPECT_EQ(pages[i].groupPageCount, 3);
    }
    EXPECT_EQ(pages[2].countByTotal, "12");
    EXPECT_EQ(pages[2].sumByTotal, "18");
    // Labels see the last row printed on their page.
    EXPECT_TRUE(surface_->rec().TextsOn(1).contains("50.00000"));
    EXPECT_TRUE(surface_->rec().TextsOn(3).contains("120.00000"));
}

TEST_F(EngineTest, AutomaticRowsFillThePageAndRuleOnlyThePrintedLines) {
    QList<std::pair<int, double>> rows;
    for (int i = 0; i < 12; ++i)
        rows.append({1, 1});
    print::DataSetRows& d = Lines(rows);
    auto horizontalRules = [](const test::Recording& r, int sheet) {
        int n = 0;
        for (const auto& l : r.lines)
            n += l.sheet == sheet && l.line.dy() == 0 ? 1 : 0;
        return n;
    };
    {
        PrintEngine e(Tpl({Grid(0)}), {}, {}, &d, {});
        const QList<PageLog> pages = Run(e);
        ASSERT_EQ(pages.size(), 1);
        EXPECT_EQ(pages[0].countByPage, "12");
        EXPECT_EQ(horizontalRules(surface_->rec(), 1), 12);  // under the header and between the rows
    }
    {
        // Bottom margin so that only 8 lines fit: the band ends at 100 + 20 + 8 * 20 = 280 design pixels.
        Template t = Tpl({Grid(0)});
        t.bottomMargin =
            (A4Device(96).printableHeight - 285) / 96.0 * 10;  // millimetres, engine reads cm * dpi
        PrintEngine e(t, {}, {}, &d, {});
        const QList<PageLog> pages = Run(e);
        ASSERT_EQ(pages.size(), 2);
        EXPECT_EQ(pages[0].countByPage, "8");
        EXPECT_EQ(pages[1].countByPage, "4");
        EXPECT_EQ(pages[0].pageCount, 2);
        EXPECT_EQ(horizontalRules(surface_->rec(), 1), 8);
        EXPECT_EQ(horizontalRules(surface_->rec(), 2), 4);
    }
}

TEST_F(EngineTest, BillsKeyedByIdStartNewPagesWithTheirOwnCounters) {
    QList<std::pair<int, double>> rows;
    for (int i = 0; i < 2; ++i)
        rows.append({1, 1});
    for (int i = 0; i < 7; ++i)
        rows.append({2, 2});
    rows.append({3, 3});
    print::DataSetRows& d = Lines(rows);
    Template t = Tpl({Grid(5), Label("COUNTBYTOTAL()"), Label("SUMBYTOTAL(金额)", 10, 40)});
    PrintEngine e(t, {}, {}, &d, "ID");
    const QList<PageLog> pages = Run(e);
    ASSERT_EQ(pages.size(), 4);
    QList<int> groupNo, groupCount;
    QStringList counts, totals;
    for (const PageLog& p : pages) {
        groupNo << p.groupPageNo;
        groupCount << p.groupPageCount;
        counts << p.countByPage;
        totals << p.sumByTotal;
        EXPECT_EQ(p.pageCount, 4);
    }
    EXPECT_EQ(groupNo, QList<int>({1, 1, 2, 1}));
    EXPECT_EQ(groupCount, QList<int>({1, 2, 2, 1}));
    EXPECT_EQ(counts, QStringList({"2", "5", "2", "1"}));
    EXPECT_EQ(totals, QStringList({"2", "10", "14", "3"}));  // restarts with every bill
    // COUNTBYTOTAL on the second page of bill 2 is 7.
    EXPECT_TRUE(surface_->rec().TextsOn(3).contains("7"));
}

TEST_F(EngineTest, ColumnSetsShareTheGridWidth) {
    QList<std::pair<int, double>> rows;
    for (int i = 0; i < 9; ++i)
        rows.append({1, 1});
    print::DataSetRows& d = Lines(rows);
    DataGrid g = Grid(10);
    g.columnsCount = 2;
    g.columns = {Column("序号", "序号", 100), Column("金额", "金额", 60)};
    PrintEngine e(Tpl({g}), {}, {}, &d, {});
    const QList<PageLog> pages = Run(e);
    ASSERT_EQ(pages.size(), 1);
    EXPECT_EQ(pages[0].countByPage, "9");
    const test::Recording& r = surface_->rec();
    // Row 1 in set 0 and row 2 in set 1 on the first line; the second set starts 80 pixels right.
    ASSERT_NE(r.Find("1"), nullptr);
    ASSERT_NE(r.Find("2"), nullptr);
    EXPECT_EQ(r.Find("1")->pos.y(), r.Find("2")->pos.y());
    EXPECT_NEAR(r.Find("2")->pos.x() - r.Find("1")->pos.x(), 80, 0.5);
    ASSERT_NE(r.Find("9"), nullptr);
    EXPECT_GT(r.Find("9")->pos.y(), r.Find("7")->pos.y());  // five lines
}

TEST_F(EngineTest, CopiesPerSheetPutBillsIntoBands) {
    print::DataSetRows& d = Lines({{1, 1}, {2, 2}, {3, 3}});
    Template t = Tpl({Label("商品名称"), Label("页号", 10, 40), Label("页数", 10, 70)}, 2);
    PrintEngine e(t, {}, {}, &d, "ID");
    const QList<PageLog> pages = Run(e);
    ASSERT_EQ(pages.size(), 3);
    const test::Recording& r = surface_->rec();
    // 页数 counts the pages printed: one per bill.
    EXPECT_EQ(r.TextsOn(1), QStringList({"商品1", "1", "3", "商品2", "2", "3"}));
    EXPECT_EQ(r.TextsOn(2), QStringList({"商品3", "3", "3"}));
    QList<int> groups;
    for (const PageLog& p : pages)
        groups << p.groupPageNo << p.groupPageCount;
    EXPECT_EQ(groups, QList<int>({1, 1, 1, 1, 1, 1}));  // each bill on its own
    const double half = A4Device(96).printableHeight / 2.0;
    EXPECT_NEAR(r.Find("商品2")->pos.y() - r.Find("商品1")->pos.y(), half, 1);
    EXPECT_EQ(r.Find("商品3")->pos.y(), r.Find("商品1")->pos.y());
}

TEST_F(EngineTest, ABandThatCannotHoldALineStopsWithAMessage) {
    print::DataSetRows& d = Lines({{1, 1}, {1, 2}});
    PrintEngine e(Tpl({Grid(5, 5000)}), {}, {}, &d, {});
    EXPECT_THROW(Run(e), AppError);
}

TEST_F(EngineTest, GetItemValueOrder) {
    print::DataSetRows& d = Lines({{1, 12.5}, {1, 7.5}});
    PrintEngine e(Tpl({}), QStringLiteral("青禾"),
                  "金额@99|页号@x|收件人姓名@张三|成交时间@2008-05-12 10:20:00", &d, {});
    EXPECT_EQ(e.GetItemValue(u"金额", u""), "12.5");         // field by label before header values
    EXPECT_EQ(e.GetItemValue(u"goodsname", u""), "'商品1");  // field by name, any case
    EXPECT_EQ(e.GetItemValue(u"页号", u""), "'0");           // system item before the header value
    EXPECT_EQ(e.GetItemValue(u"软件使用单位", u""), "'青禾");
    EXPECT_EQ(e.GetItemValue(u"收件人姓名", u""), "'张三");
    EXPECT_EQ(e.GetItemValue(u"成交时间", u"yyyy年m月d日"), "'2008年5月12日");
    EXPECT_EQ(e.GetItemValue(u"收件人姓", u""), "'收件人姓");
}

}  // namespace
}  // namespace tovana::print

namespace tovana::print {
namespace {

TEST_F(EngineTest, PrintDocumentRefusesEditingAndEmptyJobsExceptInDesign) {
    DataSetRows& d = Lines({{1, 1}, {1, 2}});
    d.dataSet().setState(storage::DataSet::State::Edit);
    try {
        PrintDocument("T1", FormMode::Print, &d, 1, {}, formula::HeaderValues("a@b"));
        FAIL();
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("请先保存数据后再打印或预览！"));
    }
    d.dataSet().setState(storage::DataSet::State::Browse);
    storage::DataSet empty(QStringLiteral("SELECT * FROM lines WHERE 0"));
    empty.open();
    DataSetRows none(empty, {});
    try {
        PrintDocument("T1", FormMode::Preview, &none, 1, {}, {});
        FAIL();
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("当前没有任何数据，不能打印或预览！"));
    }
    // Design mode skips both checks and goes to the designer.
    QString designed;
    JobWindows windows;
    windows.design = [&](const DesignRequest& r) { designed = r.templateCode; };
    PrintDocument("T1", FormMode::Design, &none, 1, {}, {}, {}, {}, {}, windows);
    EXPECT_EQ(designed, "T1");
}

}  // namespace
}  // namespace tovana::print

namespace tovana::print {
namespace {

TEST_F(EngineTest, WithoutPrintersPrintAndPreviewAreRefusedButFilesAreWritten) {
    // A CUPS server that does not exist: the system offers no printer.
    qputenv("CUPS_SERVER", QFile::encodeName(dir_.file("no-cups.sock")));
    if (!InstalledPrinters().isEmpty())
        GTEST_SKIP() << "the printer list was read before the CUPS server could be changed";
    Template t = Tpl({Label("快递单号")});
    templates::SaveTemplate(t);
    PrintRequest r{"t1", {}, formula::HeaderValues("快递单号@SF1"), nullptr, 1, {}};
    for (FormMode mode : {FormMode::Print, FormMode::Preview}) {
        try {
            PrintTemplate(r, mode);
            FAIL();
        } catch (const AppError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("系统没有安装任何打印机驱动。请先安装打印机驱动！"));
        }
    }
    const QString pdf = dir_.file("out.pdf");
    EXPECT_EQ(PrintTemplateToFile(r, {FileOutput::Kind::Pdf, pdf, 600}), QStringList{pdf});
    EXPECT_GT(QFileInfo(pdf).size(), 0);
    qunsetenv("CUPS_SERVER");
}

}  // namespace
}  // namespace tovana::print

namespace tovana::print {
namespace {

TEST_F(EngineTest, GridHeaderWithAGroupAndItsRuling) {
    print::DataSetRows& d = Lines({{1, 1}});
    DataGrid g = Grid(2);
    g.columns = {Column("名称", "商品名称", 100), Column("规格", "序号", 60), Column("金额", "金额", 60)};
    g.columns[0].clmFlag = kGroupStart;
    g.columns[0].auxCap = QStringLiteral("商品");
    g.columns[1].clmFlag = kGroupMember;
    PrintEngine e(Tpl({g}), {}, {}, &d, {});
    Run(e);  // 96 dpi: device pixels are design pixels
    const test::Recording& r = surface_->rec();
    auto hasLine = [&r](QLineF l) {
        for (const auto& drawn : r.lines)
            if (drawn.line == l)
                return true;
        return false;
    };
    EXPECT_TRUE(hasLine(QLineF(110, 120, 110, 180)));  // inside the group: from under its upper caption
    EXPECT_TRUE(hasLine(QLineF(170, 100, 170, 180)));  // the group's right edge: full height
    EXPECT_TRUE(hasLine(QLineF(10, 120, 170, 120)));   // under the group's upper caption
    EXPECT_TRUE(hasLine(QLineF(10, 140, 231, 140)));   // under the header
    EXPECT_TRUE(hasLine(QLineF(10, 160, 231, 160)));
    ASSERT_EQ(r.rects.size(), 1);
    EXPECT_EQ(r.rects[0].rect, QRectF(10, 100, 220, 80));
    ASSERT_TRUE(r.Find("商品") && r.Find("名称") && r.Find("金额"));
    EXPECT_LT(r.Find("商品")->pos.y(), 120);
    EXPECT_GT(r.Find("名称")->pos.y(), 120);
    EXPECT_GT(r.Find("商品")->pos.x(), r.Find("名称")->pos.x() + 20);  // centred across both columns
    EXPECT_GT(r.Find("金额")->pos.y(), 110);                           // over the whole header height
    EXPECT_LT(r.Find("金额")->pos.y(), r.Find("名称")->pos.y());

    // Without an upper caption the header is one row high.
    g.columns[0].auxCap.clear();
    PrintEngine e1(Tpl({g}), {}, {}, &d, {});
    Run(e1);
    EXPECT_LT(surface_->rec().Find("名称")->pos.y(), 120);
    EXPECT_TRUE([&] {
        for (const auto& drawn : surface_->rec().lines)
            if (drawn.line == QLineF(10, 120, 231, 120))
                return true;
        return false;
    }());
}

TEST_F(EngineTest, PaperSettingsOfATemplate) {
    struct Case {
        QStringList settings;  // name, value pairs
        QSizeF mm;
        bool landscape;
    };
    const Case cases[] = {
        {{}, {210, 297}, false},
        {{"PAPERSIZE", "9", "PAPERWIDTH", "2300", "PAPERLENGTH", "1270"}, {210, 297}, false},
        {{"PAPERWIDTH", "2300", "PAPERLENGTH", "1270", "ORIENTATION", "1"}, {230, 127}, true},
        {{"PAPERWIDTH", "100", "PAPERLENGTH", "1270", "ORIENTATION", "abc"}, {210, 297}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings.join(',').toStdString());
        storage::Exec(db(), "DELETE FROM pppgsets");
        for (int i = 0; i + 1 < c.settings.size(); i += 2)
            storage::WritePageSet(c.settings[i], "VCHT1", c.settings[i + 1]);
        const PageSetup s = templates::ReadTemplate("t1").pageSetup;
        EXPECT_EQ(s.PageSize().size(QPageSize::Millimeter).toSize(), c.mm.toSize());
        EXPECT_EQ(s.landscape, c.landscape);
        EXPECT_TRUE(s.autoPageMargin);  // "T" when not stored
    }
}

}  // namespace
}  // namespace tovana::print

namespace tovana::print {
namespace {

TEST_F(EngineTest, PageCountsAreThePagesPrintedWithFixedAndAutomaticRows) {
    // The band ends after 8 lines; a fixed row count of 30 does not fit and breaks the
    // pages where automatic rows break them. Bill 1 has 10 lines, bill 2 has 2.
    QList<std::pair<int, double>> rows;
    for (int i = 0; i < 12; ++i)
        rows.append({i < 10 ? 1 : 2, 1});
    auto& d = Lines(rows);
    struct Case {
        int bodyRows;
        QString key;
        QList<int> groupCounts;
    };
    for (const Case& c :
         {Case{30, {}, {2, 2}}, Case{0, {}, {2, 2}}, Case{30, "ID", {2, 2, 1}}, Case{0, "ID", {2, 2, 1}}}) {
        SCOPED_TRACE(QStringLiteral("rows %1 key %2").arg(c.bodyRows).arg(c.key).toStdString());
        Template t = Tpl({Grid(c.bodyRows), Label("页数"), Label("分类页数", 10, 40)});
        t.bottomMargin = (A4Device(96).printableHeight - 285) / 96.0 * 10;
        PrintEngine e(t, {}, {}, &d, c.key);
        const QList<PageLog> pages = Run(e);
        ASSERT_EQ(pages.size(), c.groupCounts.size());
        QList<int> groupCounts;
        for (const PageLog& p : pages) {
            EXPECT_EQ(p.pageCount, pages.size());
            groupCounts << p.groupPageCount;
        }
        EXPECT_EQ(groupCounts, c.groupCounts);
        EXPECT_EQ(pages[0].countByPage, "8");
        // What 页数 printed on the first page.
        EXPECT_TRUE(surface_->rec().TextsOn(1).contains(QString::number(pages.size())));
    }
}

}  // namespace
}  // namespace tovana::print

namespace tovana::print {
namespace {

TEST_F(EngineTest, ABatchNumbersEachBillsPagesAndABillWithoutLinesPrintsNoBodyRow) {
    // Bill 1 has no goods lines (its one row has no line: SeqNum is NULL), bill 2 one line,
    // bill 3 twelve.
    storage::Exec(db(), "INSERT INTO lines VALUES(1,NULL,NULL,NULL)");
    storage::Exec(db(), "INSERT INTO lines VALUES(2,1,'商品1',5)");
    for (int i = 1; i <= 12; ++i)
        storage::Exec(db(), "INSERT INTO lines VALUES(3,?,?,1)", {i, QStringLiteral("货%1").arg(i)});
    dataSet_.setSql(QStringLiteral("SELECT ID, SeqNum, GoodsName, FMoney FROM lines ORDER BY rowid"));
    dataSet_.open();
    DataSetRows d(dataSet_,
                  {{"ID", "ID", FieldKind::Number, false},
                   {"SeqNum", "序号", FieldKind::Number, true},
                   {"GoodsName", "商品名称", FieldKind::Text, true},
                   {"FMoney", "金额", FieldKind::Number, true}},
                  "SeqNum");
    ASSERT_FALSE(d.hasLine(0));
    ASSERT_TRUE(d.hasLine(1));
    struct Case {
        int bodyRows;  // 0: automatic rows, 8 fit on a page
        QList<int> groupNo, groupCount;
        QStringList counts;
    };
    for (const Case& c : {Case{5, {1, 1, 1, 2, 3}, {1, 1, 3, 3, 3}, {"0", "1", "5", "5", "2"}},
                          Case{0, {1, 1, 1, 2}, {1, 1, 2, 2}, {"0", "1", "8", "4"}}}) {
        SCOPED_TRACE(c.bodyRows);
        TextLabel total = Label("'合计'", 300, 10);
        total.followGrid = true;
        Template t = Tpl(
            {Grid(c.bodyRows), Label("分类页号"), Label("分类页数", 10, 40), Label("页数", 10, 70), total});
        t.bottomMargin = (A4Device(96).printableHeight - 285) / 96.0 * 10;
        PrintEngine e(t, JobData{{}, {}, &d, "ID"});
        const QList<PageLog> pages = Run(e);
        ASSERT_EQ(pages.size(), c.groupNo.size());
        QList<int> groupNo, groupCount;
        QStringList counts;
        for (const PageLog& p : pages) {
            groupNo << p.groupPageNo;
            groupCount << p.groupPageCount;
            counts << p.countByPage;
            EXPECT_EQ(p.pageCount, pages.size());
        }
        EXPECT_EQ(groupNo, c.groupNo);
        EXPECT_EQ(groupCount, c.groupCount);
        EXPECT_EQ(counts, c.counts);
        // Bill 1's page: the grid's header and the labels, no made-up "0" row.
        const QStringList first = surface_->rec().TextsOn(1);
        EXPECT_TRUE(first.contains("商品名称"));
        EXPECT_FALSE(first.contains("0")) << first.join(u' ').toStdString();
        EXPECT_TRUE(surface_->rec().TextsOn(2).contains("商品1"));
        // A label that follows the grid sits under its header, or one line lower under bill
        // 2's one line.
        const test::DrawnText* under = surface_->rec().Find("合计", 1);
        const test::DrawnText* afterOne = surface_->rec().Find("合计", 2);
        ASSERT_TRUE(under && afterOne);
        EXPECT_GT(under->pos.y(), 100 + 20 - 1);
        EXPECT_NEAR(afterOne->pos.y() - under->pos.y(), 20, 0.5);
    }
}

}  // namespace
}  // namespace tovana::print

namespace tovana::print {
namespace {

TEST_F(EngineTest, EveryPageOfAJobShowsThePrintTimeTheJobStartedWith) {
    // Three pages, and a clock that moves a minute while each page is drawn.
    Lines({{1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 6}});
    TextLabel time = Label("打印日期", 10, 40);
    time.pic = QStringLiteral("hh:nn:ss");
    templates::SaveTemplate(Tpl({Grid(2, 200), time}));
    QDateTime now(QDate(2026, 12, 14), QTime(10, 20, 0));
    PrintRequest r{"t1", {}, {}, data_.get(), 1, {}};
    r.clock = [&now] { return now; };
    r.progress = [&now](int, int) {
        now = now.addSecs(60);
        return true;
    };
    const QString pdf = dir_.file("timed.pdf");
    PrintTemplateToFile(r, {FileOutput::Kind::Pdf, pdf, 600});
    const QList<test::PdfPage> pages = test::ReadPdfWords(pdf);
    ASSERT_EQ(pages.size(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pages[i].Matching(R"(\d\d:\d\d:\d\d)"), QStringList{"10:20:00"});
    }
    EXPECT_EQ(now, QDateTime(QDate(2026, 12, 14), QTime(10, 23, 0)));  // the clock did move
}

TEST_F(EngineTest, AJobReportsEveryPageAndACancelLeavesNoFile) {
    templates::SaveTemplate(Tpl({Label("快递单号")}));
    QList<QPair<int, int>> reported;
    PrintRequest r{"t1", {}, formula::HeaderValues("快递单号@SF1"), nullptr, 5, {}};
    r.progress = [&reported](int done, int total) {
        reported.append({done, total});
        return done < 3;  // cancelled while the third page is drawn
    };
    const QString pdf = dir_.file("cancelled.pdf");
    EXPECT_THROW(PrintTemplateToFile(r, {FileOutput::Kind::Pdf, pdf, 600}), SilentAbort);
    EXPECT_EQ(reported, (QList<QPair<int, int>>{{1, 5}, {2, 5}, {3, 5}}));
    EXPECT_FALSE(QFileInfo::exists(pdf));
    EXPECT_TRUE(QDir(dir_.path()).entryList({"cancelled*"}, QDir::Files | QDir::Hidden).isEmpty());

    reported.clear();
    r.progress = [&reported](int done, int total) {
        reported.append({done, total});
        return true;
    };
    EXPECT_EQ(PrintTemplateToFile(r, {FileOutput::Kind::Pdf, pdf, 600}), QStringList{pdf});
    ASSERT_EQ(reported.size(), 5);
    EXPECT_EQ(reported.last(), qMakePair(5, 5));
}

}  // namespace
}  // namespace tovana::print

namespace tovana::print {
namespace {

TEST_F(EngineTest, TheCalibrationSheetMarksThePaperAndMeasurementsGiveTheCalibration) {
    templates::SaveTemplate(Tpl({}));
    storage::WritePageSet("PAPERSIZE", "VCHT1", "256");
    storage::WritePageSet("PAPERWIDTH", "VCHT1", "2300");
    storage::WritePageSet("PAPERLENGTH", "VCHT1", "1270");
    const QString pdf = dir_.file("sheet.pdf");
    const FileOutput file{FileOutput::Kind::Pdf, pdf, 600};
    PrintCalibrationSheet("t1", QString(), &file);
    const QList<test::PdfPage> pages = test::ReadPdfWords(pdf);
    ASSERT_EQ(pages.size(), 1);
    constexpr double mm = 25.4 / 72;
    EXPECT_NEAR(pages[0].width * mm, 230, 0.5);
    // The coordinates stand right of and below their cross.
    const test::PdfWord* label = nullptr;
    for (const test::PdfWord& w : pages[0].words)
        if (w.text == u"50,50")
            label = &w;
    ASSERT_TRUE(label);
    EXPECT_NEAR(label->box.left() * mm, 50.6, 0.4);
    EXPECT_NEAR(label->box.bottom() * mm, 52.4, 0.8);
    EXPECT_EQ(CalibrationRulersMm({230, 127}), QSizeF(100, 100));
    EXPECT_EQ(CalibrationRulersMm({76, 130}), QSizeF(50, 100));

    // What the calibration window stores from its measurements is checked below; here only
    // that it is kept per printer.
    const templates::Calibration c{2.1, -1.5, 99.5, 99.5};

    // Stored per printer, also under a printer name longer than the setting's column.
    const QString longName = QString(60, u'P');
    templates::WriteCalibration("t1", longName, c);
    const auto back = templates::ReadCalibration("t1", longName);
    ASSERT_TRUE(back);
    EXPECT_NEAR(back->offsetXMm, 2.1, 0.005);
    EXPECT_FALSE(templates::ReadCalibration("t1", QString(59, u'P')));
    EXPECT_THROW(templates::WriteCalibration("t1", "X", {0, 0, 150, 100}), AppError);
    templates::ClearCalibration("t1", longName);
    EXPECT_FALSE(templates::ReadCalibration("t1", longName));
}

// A queue that moves everything 3.4 mm right and 1.7 mm up and stretches it to 98 % across
// and 101 % down prints the marked cross meant for (20, 20) at (23.0, 18.5) and the 100 mm
// rulers 98.0 and 101.0 mm long. The calibration those measurements store makes that queue
// print every word where the template has it.
TEST_F(EngineTest, TheCalibrationFromTheSheetsMeasurementsCancelsTheQueuesShiftAndStretch) {
    constexpr double px = 96 / 25.4;  // design pixels per millimetre
    templates::SaveTemplate(
        Tpl({Label("'甲", int(20 * px), int(20 * px)), Label("'乙", int(120 * px), int(60 * px)),
             Label("'丙", int(60 * px), int(200 * px))}));
    const auto queue = [](double xMm, double yMm) { return QPointF(3.4 + 0.98 * xMm, -1.7 + 1.01 * yMm); };
    EXPECT_EQ(QPointF(23.0, 18.5), queue(20, 20));

    const templates::Calibration c = CalibrationFromMeasurements(23.0, 18.5, 98.0, 101.0, {100, 100});
    EXPECT_NEAR(c.scaleXPercent, 100 / 0.98, 1e-9);
    EXPECT_NEAR(c.scaleYPercent, 100 / 1.01, 1e-9);
    templates::WriteCalibration("t1", "Queue", c);

    auto words = [&](const QString& name, const QString& printer) {
        PrintRequest r{"t1", {}, formula::HeaderValues("a@x"), nullptr, 1, {}};
        r.calibrationPrinter = printer;
        const QString pdf = dir_.file(name);
        PrintTemplateToFile(r, {FileOutput::Kind::Pdf, pdf, 600});
        const QList<test::PdfPage> pages = test::ReadPdfWords(pdf);
        return pages.isEmpty() ? QList<test::PdfWord>() : pages[0].words;
    };
    const QList<test::PdfWord> designed = words("designed.pdf", QString());
    const QList<test::PdfWord> corrected = words("corrected.pdf", "Queue");
    ASSERT_EQ(designed.size(), 3);
    ASSERT_EQ(corrected.size(), 3);
    constexpr double mm = 25.4 / 72;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(designed[i].text.toStdString());
        const QPointF onPaper = queue(corrected[i].box.left() * mm, corrected[i].box.top() * mm);
        EXPECT_NEAR(onPaper.x(), designed[i].box.left() * mm, 0.2);
        EXPECT_NEAR(onPaper.y(), designed[i].box.top() * mm, 0.2);
    }
}

}  // namespace
}  // namespace tovana::print
