// End to end: a new data folder with its seed templates, a stored bill, tovana-cli render,
// and the printed barcode read back by zbarimg.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>

#include "support/pdf_words.h"
#include "support/temp_dir.h"

namespace {

// TOVANA_BINARY_DIR is pasted in as a string literal at compile time, so the test runs the
// tovana-cli binary built in the same tree.
QString Cli() {
    return QStringLiteral(TOVANA_BINARY_DIR "/src/app/tovana-cli");
}

// Runs a program; returns its standard output, failing the test on a non-zero exit.
QString RunTool(const QString& program, const QStringList& args) {
    // The wait lasts up to 60 seconds. On timeout or a non-zero exit the test is marked failed,
    // but whatever output was read is still returned, so callers keep running on possibly empty
    // text.
    QProcess p;
    p.start(program, args);
    EXPECT_TRUE(p.waitForFinished(60000)) << program.toStdString();
    EXPECT_EQ(p.exitCode(), 0) << program.toStdString() << ": " << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

class RenderCliTest : public ::testing::Test {
  protected:
    // Running open on a new folder creates the database with its seed templates. The test then
    // inserts one sender, two bills and two goods lines for bill 1 with plain SQL. The connection
    // is registered under the name render_cli so later tests can reopen it and change bill 1.
    void SetUp() override {
        folder_ = dir_.file("data");
        RunTool(Cli(), {"open", "--data-dir", folder_});
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "render_cli");
        db.setDatabaseName(folder_ + "/qh_Tovana.db");
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        for (
            const char* sql :
            {"INSERT INTO qh_fromInfo(ID,fromName,fromMPhone,fromAdd,fromCity) VALUES(1,'李四','13800001111',"
             "'浙江省杭州市余杭区文一西路 969 号','杭州')",
             "INSERT INTO qh_expressList(ID,shipType,FNo,FDate,fromInfo,toName,toMphone,toAdd,toCity,Postage,"
             "TotalMoney) VALUES(1,1,'SF1234567890','2026-12-01 10:20:00',1,'王五','13912345678',"
             "'广东省深圳市南山区科技园南区深南大道 10000 号','深圳',12,158.5),"
             "(2,2,'YT9876543210','2026-12-02 09:00:00',1,'赵六','13700000000','北京市海淀区','北京',10,20)",
             "INSERT INTO qh_expressDetail(ListID,SeqNum,GoodsName,Price,Amount,FMoney) "
             "VALUES(1,1,'纯棉T恤',49.5,2,99),(1,2,'牛仔裤',59.5,1,59.5)"})
            ASSERT_TRUE(q.exec(QString::fromUtf8(sql))) << sql;
        // The connection is closed but stays registered, so QSqlDatabase::database can fetch it
        // again; TearDown removes it.
        db.close();
    }
    void TearDown() override { QSqlDatabase::removeDatabase("render_cli"); }

    tovana::test::TempDir dir_;
    QString folder_;
};

TEST_F(RenderCliTest, SeededWaybillsPrintADecodableBarcodeAt300Dpi) {
    // Templates 1 to 3 are rendered to PNG at 300 dpi. The CLI writes one file per page, inserting
    // -1 before the extension, and prints the paths it wrote, so wb1.png becomes wb1-1.png.
    for (int epf : {1, 2, 3}) {
        SCOPED_TRACE(epf);
        const QString out = dir_.file(QStringLiteral("wb%1.png").arg(epf));
        const QString printed = RunTool(Cli(), {"render", "--data-dir", folder_, "--template",
                                                QStringLiteral("express_sign_user_%1").arg(epf), "--bill",
                                                "1", "--out", out, "--dpi", "300"});
        const QString png = dir_.file(QStringLiteral("wb%1-1.png").arg(epf));
        EXPECT_EQ(printed.trimmed(), png);
        EXPECT_EQ(RunTool("zbarimg", {"-q", png}).trimmed(), "CODE-128:SF1234567890");
    }
}

TEST_F(RenderCliTest, TheManPagesExampleRunsAsWritten) {
    // The render line of the man page's examples, unescaped from roff, on a new data folder.
    QFile page(tovana::test::FixturePath("../../packaging/tovana-cli.1"));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    // roff writes a hyphen as \-, so unescaping turns the example into the options a shell user
    // would type.
    const QString text =
        QString::fromUtf8(page.readAll()).replace(QStringLiteral("\\-"), QStringLiteral("-"));
    // The multiline anchors take the first whole line that starts with tovana-cli render, and the
    // capture drops the program name.
    const QRegularExpressionMatch example =
        QRegularExpression(QStringLiteral("^tovana-cli (render .*)$"), QRegularExpression::MultilineOption)
            .match(text);
    ASSERT_TRUE(example.hasMatch());
    // Splitting on single spaces only works because the example line holds no quoted arguments.
    QStringList args = example.captured(1).split(u' ', Qt::SkipEmptyParts);
    const qsizetype out = args.indexOf("--out");
    ASSERT_GT(out, 0);
    // The output file is moved into the temporary directory and the new data folder is appended,
    // so the run writes nothing outside the test's files.
    args[out + 1] = dir_.file(args[out + 1]);
    args << "--data-dir" << folder_;
    const QString printed = RunTool(Cli(), args);
    EXPECT_EQ(printed.trimmed(), args[out + 1]);
    EXPECT_TRUE(QFile::exists(args[out + 1]));
}

TEST_F(RenderCliTest, SeededThermalLabelsCarryACode128AndAQrCodeThatScanAt203Dpi) {
    for (int epf : {4, 5}) {
        SCOPED_TRACE(epf);
        const QString out = dir_.file(QStringLiteral("label%1.png").arg(epf));
        RunTool(Cli(), {"render", "--data-dir", folder_, "--template",
                        QStringLiteral("express_sign_user_%1").arg(epf), "--bill", "1", "--out", out, "--dpi",
                        "203"});
        // zbarimg prints one line per symbol it finds. Sorting makes the comparison independent of
        // the order it reports the barcode and the QR code.
        QStringList codes = RunTool("zbarimg", {"-q", dir_.file(QStringLiteral("label%1-1.png").arg(epf))})
                                .trimmed()
                                .split(u'\n');
        codes.sort();
        EXPECT_EQ(codes, (QStringList{"CODE-128:SF1234567890", "QR-Code:SF1234567890"}));
        // 物品 lists the bill's goods with their quantities.
        const QString pdf = dir_.file(QStringLiteral("label%1.pdf").arg(epf));
        // The second render has no --dpi and a .pdf name, so it produces a PDF whose words can be
        // read back.
        RunTool(Cli(), {"render", "--data-dir", folder_, "--template",
                        QStringLiteral("express_sign_user_%1").arg(epf), "--bill", "1", "--out", pdf});
        // Words are joined with no separator, so the expected goods text is compared without any
        // spaces between words.
        QString words;
        for (const tovana::test::PdfPage& page : tovana::test::ReadPdfWords(pdf))
            for (const tovana::test::PdfWord& w : page.words)
                words += w.text;
        EXPECT_TRUE(words.contains(QStringLiteral("物品：纯棉T恤×2，牛仔裤×1"))) << words.toStdString();
    }
}

// A bill without a waybill number prints no barcode and no QR code at all, never a made-up
// number that would scan.
TEST_F(RenderCliTest, ABillWithoutANumberPrintsNoCodeThatScans) {
    {
        // This fetches the connection SetUp registered and reopens it, so bill 1's waybill number
        // can be blanked before rendering.
        QSqlDatabase db = QSqlDatabase::database("render_cli");
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec("UPDATE qh_expressList SET FNo='' WHERE ID=1"));
        db.close();
    }
    for (int epf : {1, 4}) {
        SCOPED_TRACE(epf);
        const QString out = dir_.file(QStringLiteral("blank%1.png").arg(epf));
        RunTool(Cli(), {"render", "--data-dir", folder_, "--template",
                        QStringLiteral("express_sign_user_%1").arg(epf), "--bill", "1", "--out", out, "--dpi",
                        "300"});
        // zbarimg is run directly rather than through RunTool, so its exit code is not checked and
        // only empty output is required.
        QProcess zbar;
        zbar.start("zbarimg", {"-q", dir_.file(QStringLiteral("blank%1-1.png").arg(epf))});
        ASSERT_TRUE(zbar.waitForFinished(60000));
        EXPECT_EQ(QString::fromUtf8(zbar.readAllStandardOutput()).trimmed(), QString());
    }
}

TEST_F(RenderCliTest, APrintersCalibrationMovesAndScalesTheFileRenderedForIt) {
    const QString code = QStringLiteral("express_sign_user_1");
    // The offset is 2.0 mm right and 1.5 mm up, and the scale is 99.5 percent, both stored for the
    // printer Thermal-1 only.
    RunTool(Cli(), {"calibrate", "--data-dir", folder_, "--template", code, "--printer", "Thermal-1",
                    "--offset", "2.0,-1.5", "--scale", "99.5"});
    auto render = [&](const QString& name, const QStringList& extra) {
        const QString pdf = dir_.file(name);
        RunTool(Cli(), QStringList{"render", "--data-dir", folder_, "--template", code, "--bill", "1",
                                   "--out", pdf} +
                           extra);
        const auto pages = tovana::test::ReadPdfWords(pdf);
        return pages.isEmpty() ? QList<tovana::test::PdfWord>() : pages.first().words;
    };
    const auto plain = render("plain.pdf", {});
    const auto calibrated = render("calibrated.pdf", {"--printer", "Thermal-1"});
    const auto otherPrinter = render("other.pdf", {"--printer", "Office"});
    // More than ten words are needed, and the calibrated render must hold the same words in the
    // same order, so index i compares one word across the files.
    ASSERT_GT(plain.size(), 10);
    ASSERT_EQ(calibrated.size(), plain.size());
    // This converts PDF points to millimetres, since 72 points equal 25.4 mm.
    constexpr double mm = 25.4 / 72;
    for (qsizetype i = 0; i < plain.size(); ++i) {
        SCOPED_TRACE(plain[i].text.toStdString());
        // For example, a word at 100 mm in the plain render must land at 2.0 + 0.995 * 100 = 101.5
        // mm, within 0.2 mm.
        EXPECT_NEAR(calibrated[i].box.left() * mm, 2.0 + 0.995 * plain[i].box.left() * mm, 0.2);
        EXPECT_NEAR(calibrated[i].box.top() * mm, -1.5 + 0.995 * plain[i].box.top() * mm, 0.2);
        // A calibration stored for Thermal-1 has no effect on another printer, so the Office
        // render must match the plain one exactly.
        EXPECT_EQ(otherPrinter[i].box, plain[i].box);
    }

    // Cleared, the printer prints as designed; values out of range are refused.
    RunTool(Cli(),
            {"calibrate", "--data-dir", folder_, "--template", code, "--printer", "Thermal-1", "--clear"});
    EXPECT_EQ(render("cleared.pdf", {"--printer", "Thermal-1"})[0].box, plain[0].box);
    QProcess refused;
    refused.start(Cli(), {"calibrate", "--data-dir", folder_, "--template", code, "--printer", "Thermal-1",
                          "--offset", "0,0", "--scale", "150"});
    // Only a non-zero exit is required here, not a particular exit code.
    ASSERT_TRUE(refused.waitForFinished(60000));
    EXPECT_NE(refused.exitCode(), 0);
}

// What the seller measured on the calibration sheet (the cross meant for 20, 20 mm at
// 23.0, 18.5; the 100 mm rulers 98.0 and 101.0 mm long) stores the correction: the queue that
// shifts and stretches so prints the waybill where it was designed.
TEST_F(RenderCliTest, MeasurementsFromTheCalibrationSheetStoreTheCorrectionThatCancelsThem) {
    const QString code = QStringLiteral("express_sign_user_1");
    // The cross meant for (20, 20) mm was measured at (23.0, 18.5) mm, and the 100 mm rulers
    // measured 98.0 and 101.0 mm.
    RunTool(Cli(), {"calibrate", "--data-dir", folder_, "--template", code, "--printer", "Thermal-1",
                    "--measured", "23.0,18.5", "--rulers", "98.0,101.0"});
    auto render = [&](const QString& name, const QStringList& extra) {
        const QString pdf = dir_.file(name);
        RunTool(Cli(), QStringList{"render", "--data-dir", folder_, "--template", code, "--bill", "1",
                                   "--out", pdf} +
                           extra);
        const auto pages = tovana::test::ReadPdfWords(pdf);
        return pages.isEmpty() ? QList<tovana::test::PdfWord>() : pages.first().words;
    };
    const auto designed = render("designed.pdf", {});
    const auto corrected = render("corrected.pdf", {"--printer", "Thermal-1"});
    ASSERT_GT(designed.size(), 10);
    ASSERT_EQ(corrected.size(), designed.size());
    constexpr double mm = 25.4 / 72;
    for (qsizetype i = 0; i < designed.size(); ++i) {
        SCOPED_TRACE(designed[i].text.toStdString());
        // The measurements describe a queue that prints x at 0.98 * x + 3.4 (0.98 * 20 + 3.4 =
        // 23.0) and y at 1.01 * y - 1.7 (1.01 * 20 - 1.7 = 18.5). Passing the corrected positions
        // through that queue must give the designed ones within 0.2 mm.
        EXPECT_NEAR(3.4 + 0.98 * corrected[i].box.left() * mm, designed[i].box.left() * mm, 0.2);
        EXPECT_NEAR(-1.7 + 1.01 * corrected[i].box.top() * mm, designed[i].box.top() * mm, 0.2);
    }

    // Measurements and a correction given as it is do not go together.
    QProcess refused;
    // --scale cannot be combined with --measured and --rulers, so this call must fail.
    refused.start(Cli(), {"calibrate", "--data-dir", folder_, "--template", code, "--printer", "Thermal-1",
                          "--measured", "23,18.5", "--rulers", "98,101", "--scale", "100"});
    ASSERT_TRUE(refused.waitForFinished(60000));
    EXPECT_NE(refused.exitCode(), 0);
}

TEST_F(RenderCliTest, CheckBarcodesNamesTheCodesThatWouldNotScan) {
    // A 20-character number of letters and digits (255 modules) in the seeded waybill's 87 mm
    // box: bars of two dots at 203 dpi, of one dot at 150 dpi.
    {
        QSqlDatabase db = QSqlDatabase::database("render_cli");
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec("UPDATE qh_expressList SET FNo='SFA1B2C3D4E5F6G7H8I9' WHERE ID=1"));
        db.close();
    }
    // The lambda returns the tool's standard output split into lines, with no lines at all when
    // the output is empty.
    auto check = [&](const QString& dpi, int exitCode) {
        QProcess p;
        p.start(Cli(), {"check-barcodes", "--data-dir", folder_, "--template", "express_sign_user_1",
                        "--bill", "1", "--dpi", dpi});
        EXPECT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), exitCode) << dpi.toStdString();
        const QString out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
        return out.isEmpty() ? QStringList() : out.split(u'\n');
    };
    // At 203 dpi no code is reported and the exit code is 0. At 150 dpi exactly one line is
    // printed with exit code 3, naming the 快递单号 barcode and its bars of one printer dot.
    EXPECT_EQ(check("203", 0), QStringList());
    const QStringList lines = check("150", 3);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].contains(QStringLiteral("条形码“快递单号”"))) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("1个打印点"))) << lines[0].toStdString();
}

TEST_F(RenderCliTest, BatchOfBillsGivesOnePagePerBillAndTheDeliveryNoteHasItsSums) {
    const QString out = dir_.file("batch.png");
    // With --bills each bill becomes one page. In PNG mode each page is its own file, batch-1.png,
    // batch-2.png and so on, and one path per line is printed.
    const QString printed =
        RunTool(Cli(), {"render", "--data-dir", folder_, "--template", "EXPRESS_SIGN_USER_1", "--bills",
                        "1,2", "--out", out, "--dpi", "200"});
    EXPECT_EQ(printed.split('\n', Qt::SkipEmptyParts).size(), 2);
    // Newest deal time first: bill 2, then bill 1.
    EXPECT_EQ(RunTool("zbarimg", {"-q", dir_.file("batch-1.png")}).trimmed(), "CODE-128:YT9876543210");
    EXPECT_EQ(RunTool("zbarimg", {"-q", dir_.file("batch-2.png")}).trimmed(), "CODE-128:SF1234567890");

    const QString pdf = dir_.file("note.pdf");
    RunTool(Cli(), {"render", "--data-dir", folder_, "--template", "shipbill_sign_user_00", "--bill", "1",
                    "--copies", "2", "--out", pdf});
    // pdftotext -layout keeps the column positions, and the trailing - writes the text to standard
    // output so RunTool can capture it.
    const QString text = RunTool("pdftotext", {"-layout", pdf, "-"});
    EXPECT_EQ(text.count(QStringLiteral("本页金额：158.50元")), 2);  // two copies
    EXPECT_TRUE(text.contains(QStringLiteral("纯棉T恤")));
    EXPECT_TRUE(text.contains(QStringLiteral("第1页")));
}

TEST_F(RenderCliTest, RefusesUnknownBillsAndBadArguments) {
    // Each call must exit with code 1. The cases are: an unknown bill, a batch with one unknown
    // id, an unsupported .txt output, a bill list with a semicolon, and a dpi below 96.
    for (const QStringList& args :
         {QStringList{"render", "--data-dir", folder_, "--template", "express_sign_user_1", "--bill", "99",
                      "--out", dir_.file("x.pdf")},
          // One unknown id in a batch refuses the batch: it would print fewer bills than asked.
          QStringList{"render", "--data-dir", folder_, "--template", "express_sign_user_1", "--bills",
                      "1,99999999", "--out", dir_.file("x.pdf")},
          QStringList{"render", "--data-dir", folder_, "--template", "express_sign_user_1", "--bill", "1",
                      "--out", dir_.file("x.txt")},
          QStringList{"render", "--data-dir", folder_, "--template", "express_sign_user_1", "--bills",
                      "1;drop", "--out", dir_.file("x.pdf")},
          // Below the design resolution of 96 dpi pages would be scaled up, not down.
          QStringList{"render", "--data-dir", folder_, "--template", "express_sign_user_1", "--bill", "1",
                      "--out", dir_.file("x.png"), "--dpi", "60"}}) {
        QProcess p;
        p.start(Cli(), args);
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 1);
    }
    // Neither x.pdf nor x-1.png may remain, which shows each refusal happened before any file was
    // written.
    EXPECT_FALSE(QFile::exists(dir_.file("x.pdf")));
    EXPECT_FALSE(QFile::exists(dir_.file("x-1.png")));
    QProcess p;
    p.start(Cli(), {"render", "--data-dir", folder_, "--template", "express_sign_user_1", "--bills",
                    "99999999,1,2,123", "--out", dir_.file("x.pdf")});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 1);
    // The message lists every unknown id, 99999999 and 123, in the order given and separated by a
    // comma, not just the first one.
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardError()), QStringLiteral("单据不存在：99999999,123\n"));
}

}  // namespace

namespace {

// The lines of page `page` of a PDF as pdftotext lays them out.
QStringList PdfPageLines(const QString& pdf, int page) {
    const QString n = QString::number(page);
    // -f and -l limit extraction to the one page. The split keeps empty lines, including a
    // trailing one.
    return RunTool("pdftotext", {"-layout", "-f", n, "-l", n, pdf, "-"}).split(u'\n');
}

TEST_F(RenderCliTest, ABillWithoutGoodsLinesInABatchOfDeliveryNotesPrintsNoBodyRow) {
    const QString pdf = dir_.file("notes.pdf");
    RunTool(Cli(), {"render", "--data-dir", folder_, "--template", "shipbill_sign_user_00", "--bills", "1,2",
                    "--out", pdf});
    // Newest first: bill 2 (no goods lines), then bill 1 (two lines).
    const QStringList first = PdfPageLines(pdf, 1);
    EXPECT_TRUE(first.join(u'\n').contains(QStringLiteral("赵六")));
    // This matches lines made only of digits, spaces, dots and commas with at least one digit, a
    // row of numbers with no goods name. Bill 2 has no goods lines, so no such row may appear on
    // its page.
    static const QRegularExpression onlyNumbers(QStringLiteral(R"(^[\s\d.,]*\d[\s\d.,]*$)"));
    for (const QString& line : first)
        EXPECT_FALSE(onlyNumbers.match(line).hasMatch()) << "made-up row: " << line.toStdString();
    const QString second = PdfPageLines(pdf, 2).join(u'\n');
    EXPECT_TRUE(second.contains(QStringLiteral("王五")));
    EXPECT_TRUE(second.contains(QStringLiteral("纯棉T恤")));
    EXPECT_TRUE(second.contains(QStringLiteral("牛仔裤")));
}

}  // namespace

namespace {

TEST_F(RenderCliTest, ABatchOfWaybillsNamesEachBillsCarrier) {
    const QString pdf = dir_.file("waybills.pdf");
    RunTool(Cli(), {"render", "--data-dir", folder_, "--template", "express_sign_user_1", "--bills", "1,2",
                    "--out", pdf});
    // Newest first: bill 2 (company 2), then bill 1 (company 1).
    const QString first = PdfPageLines(pdf, 1).join(u'\n'), second = PdfPageLines(pdf, 2).join(u'\n');
    // Bill 2 has shipType 2 and bill 1 has shipType 1. Each page must name its own bill's carrier,
    // and neither may contain the text 快递公司.
    EXPECT_TRUE(first.contains(QStringLiteral("圆通速递"))) << first.toStdString();
    EXPECT_TRUE(second.contains(QStringLiteral("顺丰速运"))) << second.toStdString();
    EXPECT_FALSE((first + second).contains(QStringLiteral("快递公司")));
}

}  // namespace
