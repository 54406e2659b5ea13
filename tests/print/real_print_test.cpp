// Printing through the real printing path: QPrinter over CUPS to the cups-pdf queue "PDF".
// The test starts the CUPS scheduler when it is not running (and stops it again), adds the
// queue when it is missing (and removes it again), prints a waybill and reads the barcode
// back from the PDF that cups-pdf writes into $HOME/PDF.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>

#include <optional>

#include "common/errors.h"
#include "print/print_job.h"
#include "print/print_targets.h"
#include "storage/parameters.h"
#include "storage/schema_upgrade.h"
#include "support/cups_queue.h"
#include "support/storage_fixture.h"
#include "templates/template_library.h"
#include "templates/template_store.h"

namespace tovana::print {
namespace {

using Result = test::ToolResult;

Result Exec(const QString& program, const QStringList& args) {
    return test::RunToolProcess(program, args);
}

QString WaitForPdf(const QString& queue, const QDateTime& started) {
    return test::CupsPdfQueue::WaitForPdf(queue, started);
}

// The top-left corner, in millimetres from the paper's corner, of the ink on the PDF's
// first page (rendered at 10 pixels per millimetre).
std::optional<QPointF> InkCornerMm(const QString& pdf, const QString& scratch) {
    if (Exec("pdftoppm", {"-r", "254", "-gray", "-png", "-singlefile", pdf, scratch}).code != 0)
        return std::nullopt;
    const QImage page(scratch + ".png");
    int left = page.width(), top = page.height();
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < std::min(left, page.width()); ++x)
            if (qGray(page.pixel(x, y)) < 128) {
                left = std::min(left, x);
                top = std::min(top, y);
            }
    if (left == page.width())
        return std::nullopt;
    return QPointF(left / 10.0, top / 10.0);
}

class RealPrintTest : public test::StorageTest {
  protected:
    void SetUp() override {
        StorageTest::SetUp();
        TOVANA_START_CUPS_QUEUE(queue_);
        CreateDb();
        storage::UpgradeSchema(db());
    }
    void TearDown() override {
        queue_.Stop();
        StorageTest::TearDown();
    }

    test::CupsPdfQueue queue_;
};

TEST_F(RealPrintTest, AWaybillPrintedToTheCupsPdfQueueCarriesItsBarcode) {
    templates::Template t;
    t.code = QStringLiteral("EXPRESS_SIGN_USER_1");
    templates::TextLabel l;
    l.fml = QStringLiteral("收件人姓名");
    l.left = 60;
    l.top = 40;
    l.width = 300;
    l.height = 24;
    t.elements.append(l);
    templates::Barcode b;
    b.fml = QStringLiteral("快递单号");
    b.left = 60;
    b.top = 90;
    b.width = 360;
    b.height = 90;
    t.elements.append(b);
    templates::SaveTemplate(t);
    const QString key = templates::PageSetKey(t.code);
    storage::WritePageSet("PRINTERNAME", key, "PDF");
    storage::WritePageSet("PAPERSIZE", key, "256");
    storage::WritePageSet("PAPERWIDTH", key, "2300");
    storage::WritePageSet("PAPERLENGTH", key, "1270");
    ASSERT_TRUE(InstalledPrinters().contains("PDF"));

    const QString outDir = QDir::homePath() + "/PDF";
    const QDateTime started = QDateTime::currentDateTime().addSecs(-1);
    PrintRequest request;
    request.templateCode = QStringLiteral("express_sign_user_1");
    request.namedValues = formula::HeaderValues(QStringLiteral("收件人姓名@王五|快递单号@SF1234567890"));
    PrintTemplate(request, templates::FormMode::Print);

    const QString pdf = WaitForPdf("PDF", started);
    ASSERT_FALSE(pdf.isEmpty()) << "no PDF from cups-pdf in " << outDir.toStdString();
    const QString png = dir_.file("page");
    ASSERT_EQ(Exec("pdftoppm", {"-r", "300", "-png", "-singlefile", pdf, png}).code, 0);
    const Result decoded = Exec("zbarimg", {"-q", png + ".png"});
    EXPECT_EQ(decoded.out.trimmed(), "CODE-128:SF1234567890");
    // The template's paper, 230 x 127 mm, reached the driver.
    EXPECT_TRUE(
        Exec("pdfinfo", {pdf}).out.contains(QRegularExpression("Page size:\\s+65[12](\\.\\d+)? x 36[01]")))
        << Exec("pdfinfo", {pdf}).out.toStdString();
    QFile::remove(pdf);
}

// The queue takes the job as a PDF drawn at the print dialog's resolution and prints it at its
// own 300 dpi: the barcode check asks at 300 dpi, before anything is sent.
TEST_F(RealPrintTest, TheBarcodeCheckMeasuresAtTheQueuesOwnResolution) {
    EXPECT_EQ(QueueDotsPerInch("PDF"), 300);
    EXPECT_EQ(TargetPrinterDpi("PDF"), 300);
    templates::Template t;
    t.code = QStringLiteral("EXPRESS_SIGN_USER_1");
    templates::Barcode b;
    b.fml = QStringLiteral("快递单号");
    b.left = 60;
    b.top = 90;
    b.width = 76;  // 20 mm: 30 digits get bars of one dot at 300 dpi, of four at 1200
    b.height = 60;
    t.elements.append(b);
    templates::SaveTemplate(t);
    storage::WritePageSet("PRINTERNAME", templates::PageSetKey(t.code), "PDF");
    PrintRequest request;
    request.templateCode = QStringLiteral("express_sign_user_1");
    request.namedValues = formula::HeaderValues(QStringLiteral("快递单号@123456789012345678901234567890"));
    QStringList asked;
    request.confirmPrintProblems = [&asked](const QStringList& problems) {
        asked << problems;
        return false;
    };
    EXPECT_THROW(PrintTemplate(request, templates::FormMode::Print), SilentAbort);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].contains("300dpi")) << asked[0].toStdString();
}

}  // namespace
}  // namespace tovana::print

namespace tovana::print {
namespace {

// A queue whose driver declares an unprintable edge of 12 points (4.23 mm) on every side.
class MarginQueueTest : public RealPrintTest {
  protected:
    void SetUp() override {
        RealPrintTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        QFile in("/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd");
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        QByteArray ppd = in.readAll();
        ASSERT_TRUE(ppd.contains("*HWMargins: 0 0 0 0"));
        ppd.replace("*HWMargins: 0 0 0 0", "*HWMargins: 12 12 12 12");
        const QString file = dir_.file("margins.ppd");
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(ppd);
        out.close();
        ASSERT_EQ(Exec("lpadmin", {"-p", kQueue, "-v", "cups-pdf:/", "-P", file, "-E"}).code, 0);
    }
    void TearDown() override {
        Exec("lpadmin", {"-x", kQueue});
        RealPrintTest::TearDown();
    }

    // Gives the template a 100 x 80 mm paper on the queue and one framed label at design
    // (96, 96), 25.4 mm from the paper's corner.
    void Layout(qint64 id) {
        templates::Template t;
        t.code = templates::ExpressTemplateCode(id).toUpper();
        templates::TextLabel l;
        l.prefix = QStringLiteral("ORIGIN");
        l.left = 96;
        l.top = 96;
        l.width = 200;
        l.height = 30;
        l.drawTop = l.drawLeft = l.drawBottom = l.drawRight = true;
        t.elements.append(l);
        templates::SaveTemplate(t);
        const QString key = templates::PageSetKey(t.code);
        storage::WritePageSet("PRINTERNAME", key, kQueue);
        storage::WritePageSet("PAPERSIZE", key, "256");
        storage::WritePageSet("PAPERWIDTH", key, "1000");
        storage::WritePageSet("PAPERLENGTH", key, "800");
    }

    std::optional<QPointF> PrintedCorner(qint64 id) {
        const QDateTime started = QDateTime::currentDateTime().addSecs(-1);
        PrintRequest request;
        request.templateCode = templates::ExpressTemplateCode(id);
        request.namedValues = formula::HeaderValues(QStringLiteral("收件人姓名@王五"));
        PrintTemplate(request, templates::FormMode::Print);
        const QString pdf = WaitForPdf(kQueue, started);
        if (pdf.isEmpty()) {
            ADD_FAILURE() << "no PDF from cups-pdf for queue " << kQueue;
            return std::nullopt;
        }
        auto corner = InkCornerMm(pdf, dir_.file("ink"));
        if (!corner)
            ADD_FAILURE() << "nothing printed in " << pdf.toStdString();
        QFile::remove(pdf);
        return corner;
    }

    static constexpr const char* kQueue = "MARGINPDF";
};

TEST_F(MarginQueueTest, TemplatesTheProgramCreatesPlaceDesignOriginAtThePaperCorner) {
    // A new library row and an imported template file.
    const qint64 created = templates::SaveLibraryEntry({0, QStringLiteral("新面单"), 1, false});
    Layout(created);
    const QString file = templates::ExportTemplate(created, dir_.file("导入面单.lmf"));
    const qint64 imported = templates::ImportTemplate(file);
    Layout(imported);
    for (qint64 id : {created, imported}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(templates::ReadPageSetup(templates::ExpressTemplateCode(id)).autoPageMargin);
        const auto corner = PrintedCorner(id);
        ASSERT_TRUE(corner);
        EXPECT_NEAR(corner->x(), 25.4, 0.3);
        EXPECT_NEAR(corner->y(), 25.4, 0.3);
    }

    // A stored template with automatic margins keeps the rule its fields were placed
    // against: the layout moves by 2.54 times the 4.23 mm edge, 6.5 mm more than the edge.
    const qint64 stored = templates::SaveLibraryEntry({0, QStringLiteral("旧面单"), 1, false});
    Layout(stored);
    storage::WritePageSet("AUTOPAGEMGN", templates::PageSetKey(templates::ExpressTemplateCode(stored)), "T");
    const auto corner = PrintedCorner(stored);
    ASSERT_TRUE(corner);
    EXPECT_NEAR(corner->x(), 25.4 + 2.54 * 4.23, 0.3);
    EXPECT_NEAR(corner->y(), 25.4 + 2.54 * 4.23, 0.3);
}

}  // namespace
}  // namespace tovana::print
