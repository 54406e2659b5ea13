// The seeded templates of a new data folder, printed through tovana-cli render into PDF
// files and read back with pdftotext -bbox: no text overprints other text on full pages,
// everything stays clear of the sheet's edges, and each bill's delivery note is numbered on
// its own.
#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include "formula/formula_check.h"
#include "print/data_items.h"
#include "support/pdf_words.h"
#include "support/temp_dir.h"

namespace {

using tovana::test::PdfPage;

// The path is fixed when the test is compiled from the build directory's macro, so the test runs
// the program built with it.
QString Cli() {
    return QStringLiteral(TOVANA_BINARY_DIR "/src/app/tovana-cli");
}

void RunCli(const QStringList& args) {
    QProcess p;
    p.start(Cli(), args);
    // Waits up to 60 seconds. An ASSERT inside a void helper ends only the helper, so the calling
    // test goes on, already marked failed.
    ASSERT_TRUE(p.waitForFinished(60000));
    // A nonzero exit code fails the test and shows what the program wrote to standard error.
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

// Common printers cannot print closer than about 4 mm to the edge of the sheet.
constexpr double kEdge = 4.0 / 25.4 * 72.0;
// Converts template coordinates, counted at 96 per inch, to PDF points at 72 per inch, so 200
// units become 150 points.
constexpr double kPointsPerDesignPixel = 72.0 / 96.0;

// Every field of the bills filled with long, realistic texts.
class SeedTemplateTest : public ::testing::Test {
  protected:
    // Opening the folder through the command line has to come first, because it creates the
    // database file. Only then can the fixture's own connection open qh_Tovana.db and add sender
    // row 1, which every bill from AddBill refers to through fromInfo=1.
    void SetUp() override {
        folder_ = dir_.file("data");
        RunCli({"open", "--data-dir", folder_});
        // The connection gets its own name, so TearDown can remove exactly this one.
        db_ = QSqlDatabase::addDatabase("QSQLITE", "seed_template");
        db_.setDatabaseName(folder_ + "/qh_Tovana.db");
        ASSERT_TRUE(db_.open());
        Exec(
            "INSERT INTO qh_fromInfo(ID,fromName,fromMPhone,fromUnMPhone,fromUnit,fromZip,fromAdd,fromCity) "
            "VALUES(1,?,?,?,?,?,?,?)",
            {"李四", "13800001111", "0571-88886666", "杭州青禾电子商务有限公司第一分公司", "310000",
             "浙江省杭州市余杭区五常街道文一西路969号西溪园区3号楼5层501室", "杭州"});
    }
    void TearDown() override {
        db_.close();
        // The handle is cleared before removeDatabase, because Qt warns when a connection is
        // removed while a QSqlDatabase still refers to it.
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase("seed_template");
    }

    void Exec(const QString& sql, const QVariantList& values) {
        QSqlQuery q(db_);
        // Values are bound by position, one for each ? in order. A failed prepare or exec ends
        // only this helper.
        ASSERT_TRUE(q.prepare(sql)) << sql.toStdString();
        for (const QVariant& v : values)
            q.addBindValue(v);
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
    }

    // A bill with `lines` goods lines of 129.00 × 1 less 10.00 discount.
    void AddBill(int id, const QString& date, int lines, double total) {
        // The bill number pads the id to ten digits, so bill 3 gets SF0000000003, which the batch
        // test expects. Postage is fixed at 12, and the total is taken as passed, not summed from
        // the lines.
        Exec(
            "INSERT INTO qh_expressList(ID,shipType,FNo,FDate,fromInfo,clientID,toName,toMphone,toUnMPhone,"
            "toUnit,toZip,toAdd,toCity,innerGoods,FMemo,Postage,TotalMoney) "
            "VALUES(?,1,?,?,1,?,?,?,?,?,?,?,?,?,?,12,?)",
            {id, QStringLiteral("SF%1").arg(id, 10, 10, QChar(u'0')), date, "buyer_nick_123456", "王五",
             "13912345678", "0755-86668888", "深圳市南山区某某科技股份有限公司研发中心", "518057",
             "广东省深圳市南山区粤海街道科技园南区深南大道10000号科技大厦28楼2801室前台代收", "深圳",
             "纯棉短袖T恤两件，牛仔裤一条，帆布鞋一双，袜子三双",
             "易碎物品请轻拿轻放，周末不送货，送货前请电话联系", total});
        // With zero lines only the header row is written. SeqNum runs from 1, and each goods name
        // ends in 第k件, which the tests count to see how many lines a page printed.
        for (int k = 1; k <= lines; ++k)
            Exec(
                "INSERT INTO qh_expressDetail(ListID,SeqNum,GoodsName,SPEC,Price,Amount,Discount,FMoney) "
                "VALUES(?,?,?,?,129,1,10,119)",
                {id, k, QStringLiteral("纯棉短袖T恤男夏季宽松圆领半袖上衣潮牌百搭体恤衫 第%1件").arg(k),
                 "颜色分类：白色；尺码：XL"});
    }

    QList<PdfPage> Render(const QString& code, const QString& billOption, const QString& bills) {
        // Each render writes a new file (out1.pdf, out2.pdf, …), so one test's outputs never
        // overwrite each other. billOption is --bill or --bills.
        const QString pdf = dir_.file(QStringLiteral("out%1.pdf").arg(++renders_));
        RunCli({"render", "--data-dir", folder_, "--template", code, billOption, bills, "--out", pdf});
        return tovana::test::ReadPdfWords(pdf);
    }

    // The right edges of the delivery note's grid columns, in points.
    QList<double> NoteColumnRights() {
        QSqlQuery q(db_);
        // Text order puts the row flagged '1' first; its FLeft is where the grid starts. The rows
        // flagged '2…' each add a column width.
        q.prepare(
            "SELECT FFlag,FLeft,FWidth FROM ppvchfmt WHERE FCode=? AND (FFlag='1' OR FFlag LIKE '2%') "
            "ORDER BY FFlag");
        q.addBindValue("shipbill_sign_user_00");
        EXPECT_TRUE(q.exec());
        QList<double> rights;
        double x = 0;
        while (q.next()) {
            // Each right edge is the start plus the running sum of widths, converted to points.
            // For example, a start of 20 with widths 30 and 50 gives 50 and 100 units, which is
            // 37.5 and 75 points.
            if (q.value(0).toString() == "1")
                x = q.value(1).toDouble();
            else
                rights << (x += q.value(2).toDouble()) * kPointsPerDesignPixel;
        }
        return rights;
    }

    static void ExpectClean(const QList<PdfPage>& pages) {
        for (qsizetype i = 0; i < pages.size(); ++i) {
            // Each page is checked against the 4 mm margin on its own, so every bad page is
            // reported with its number.
            const QStringList problems = tovana::test::LayoutProblems(pages[i], kEdge);
            EXPECT_TRUE(problems.isEmpty()) << "page " << i + 1 << ":\n" << problems.join('\n').toStdString();
        }
    }

    // "第N页 共M页" of every page.
    static QList<std::pair<int, int>> PageNumbers(const QList<PdfPage>& pages) {
        QList<std::pair<int, int>> out;
        for (const PdfPage& p : pages) {
            // The strings are regular expressions. Each page must show exactly one page number and
            // one page count.
            const QStringList no = p.Matching("第\\d+页"), count = p.Matching("共\\d+页");
            EXPECT_EQ(no.size(), 1);
            EXPECT_EQ(count.size(), 1);
            if (no.size() == 1 && count.size() == 1)
                out.append({no[0].mid(1).chopped(1).toInt(), count[0].mid(1).chopped(1).toInt()});
        }
        return out;
    }

    tovana::test::TempDir dir_;
    QString folder_;
    QSqlDatabase db_;
    // Counts renders so that each output file gets its own name.
    int renders_ = 0;
};

TEST_F(SeedTemplateTest, DeliveryNoteLaysOutFullAndMultiPageNotesWithoutOverprinting) {
    // Forty lines of 119.00 make the 4760 total and need two pages.
    AddBill(1, "2026-12-01 10:00:00", 40, 4760);
    const QList<PdfPage> many = Render("shipbill_sign_user_00", "--bill", "1");
    ASSERT_EQ(many.size(), 2);
    ExpectClean(many);
    EXPECT_EQ(PageNumbers(many), (QList<std::pair<int, int>>{{1, 2}, {2, 2}}));
    // full is how many goods lines the first page holds; both pages together must hold all forty.
    const qsizetype full = many[0].Matching("第\\d+件").size();
    EXPECT_EQ(full + many[1].Matching("第\\d+件").size(), 40);

    // The discount has its column, the amount is also written in capitals, and numbers keep
    // a little room before the right border of their cell.
    for (const char* word :
         {"折扣", "10.00", "129.00", "119.00", "实收金额：4760.00元", "大写：肆仟柒佰陆拾元整"})
        EXPECT_FALSE(many[0].Matching(QRegularExpression::escape(QString::fromUtf8(word))).isEmpty()) << word;
    const QList<double> rights = NoteColumnRights();
    // Seven grid columns are expected in the note template.
    ASSERT_EQ(rights.size(), 7);
    int numbers = 0;
    // Each word shaped like 12.34 belongs to the first column whose right edge lies right of the
    // word's centre. The word must end at least 1.5 points before that edge.
    for (const tovana::test::PdfWord& w : many[0].words) {
        if (!QRegularExpression("^\\d+\\.\\d\\d$").match(w.text).hasMatch())
            continue;
        ++numbers;
        for (double right : rights)
            if (w.box.center().x() < right) {
                EXPECT_LE(w.box.right(), right - 1.5) << w.text.toStdString();
                break;
            }
    }
    // Each goods line prints three such figures: 129.00, 10.00 and 119.00.
    EXPECT_EQ(numbers, 3 * full);

    // A note that fills exactly one page stays on one page and clean.
    AddBill(2, "2026-12-02 10:00:00", static_cast<int>(full), 1234567.89);
    const QList<PdfPage> one = Render("shipbill_sign_user_00", "--bill", "2");
    ASSERT_EQ(one.size(), 1);
    ExpectClean(one);
    EXPECT_EQ(PageNumbers(one), (QList<std::pair<int, int>>{{1, 1}}));
    EXPECT_EQ(one[0].Matching("第\\d+件").size(), full);
    EXPECT_EQ(one[0].Matching("大写：壹佰贰拾叁万肆仟伍佰陆拾柒元捌角玖分").size(), 1);
}

TEST_F(SeedTemplateTest, ABatchNumbersEachBillsDeliveryNoteOnItsOwn) {
    // A bill with no goods lines still prints one page.
    AddBill(1, "2026-12-01 10:00:00", 0, 0);
    AddBill(2, "2026-12-02 10:00:00", 1, 119);
    AddBill(3, "2026-12-03 10:00:00", 40, 4760);
    // Newest deal time first: bill 3 on two pages, then bill 2, then bill 1.
    const QList<PdfPage> pages = Render("shipbill_sign_user_00", "--bills", "1,2,3");
    // Two pages for bill 3 and one each for bills 2 and 1; the page count restarts for each bill.
    ASSERT_EQ(pages.size(), 4);
    ExpectClean(pages);
    EXPECT_EQ(PageNumbers(pages), (QList<std::pair<int, int>>{{1, 2}, {2, 2}, {1, 1}, {1, 1}}));
    const QStringList bills{"SF0000000003", "SF0000000003", "SF0000000002", "SF0000000001"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(pages[i].Matching("快递单号：" + bills[i]).size(), 1) << "page " << i + 1;
    EXPECT_EQ(pages[2].Matching("大写：壹佰壹拾玖元整").size(), 1);
}

TEST_F(SeedTemplateTest, WaybillsDoNotOverprintWithEveryFieldFilled) {
    AddBill(1, "2026-12-01 10:00:00", 1, 119);
    // Five waybill templates, each printing the one-line bill on a single page.
    for (int epf : {1, 2, 3, 4, 5}) {
        SCOPED_TRACE(epf);
        const QList<PdfPage> pages = Render(QStringLiteral("express_sign_user_%1").arg(epf), "--bill", "1");
        ASSERT_EQ(pages.size(), 1);
        ExpectClean(pages);
        // The whole recipient address is printed.
        QString text;
        // Words are joined without separators, so the address can be found whole even when it
        // wraps over several lines.
        for (const tovana::test::PdfWord& w : pages[0].words)
            text += w.text;
        EXPECT_TRUE(
            text.contains("广东省深圳市南山区粤海街道科技园南区深南大道10000号科技大厦28楼2801室前台代收"));
    }
}

TEST_F(SeedTemplateTest, EveryFormulaOfTheSeededTemplatesNamesKnownItemsOnly) {
    // A formula may name only items from these three lists.
    const QStringList known = tovana::print::SystemItemNames() + tovana::print::BillHeaderItemNames() +
                              tovana::print::GoodsLineItemNames();
    QSqlQuery q(db_);
    // Rows flagged '0' or '1' are skipped; every other row of every template is checked.
    ASSERT_TRUE(q.exec("SELECT FCode,FFlag,FFml,FPic FROM ppvchfmt WHERE FFlag<>'0' AND FFlag<>'1'"));
    int formulas = 0;
    while (q.next()) {
        const QString fml = q.value(2).toString();
        if (fml.trimmed().isEmpty())
            continue;  // a label of fixed text
        ++formulas;
        const tovana::formula::FormulaCheck check =
            tovana::formula::CheckFormula(fml, q.value(3).toString(), known);
        EXPECT_TRUE(check.ok()) << q.value(0).toString().toStdString() << " " << fml.toStdString() << ": "
                                << check.error.toStdString() << " "
                                << check.unknownItems.join(u',').toStdString() << " "
                                << check.unknownFunctions.join(u',').toStdString();
    }
    // More than 60 non-empty formulas must be seen, so an empty template table cannot pass.
    EXPECT_GT(formulas, 60);
}

}  // namespace
