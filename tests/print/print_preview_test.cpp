#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include "common/errors.h"
#include "print/print_job.h"
#include "print/print_targets.h"
#include "print/ui/calibration_dialog.h"
#include "print/ui/print_preview.h"
#include "print/ui/print_progress.h"
#include "print_fixture.h"
#include "support/cups_queue.h"
#include "support/pdf_words.h"
#include "templates/template_store.h"

namespace tovana::print {
namespace {

class PreviewTest : public test::PrintTest {};

TEST_F(PreviewTest, ThePreviewShowsThePagesOfTheJobAndRedrawsThemAlike) {
    storage::WritePageSet("AUTOPAGEMGN", "VCHT1", "F");
    QList<std::pair<int, double>> rows;
    for (int i = 0; i < 40; ++i)
        rows.append({1, 1});
    DataSetRows& d = Lines(rows);
    templates::DataGrid g;
    g.name = QStringLiteral("grid_1");
    g.top = 100;
    g.bodyRowCount = 0;  // automatic: as many lines as fit on the page
    g.bodyRowHeight = 30;
    g.columns.append(templates::GridColumn{});
    g.columns[0].fml = QStringLiteral("序号");
    templates::Template t;
    t.code = QStringLiteral("T1");
    t.elements = {g};
    PrintEngine engine(t, {}, {}, &d, {});

    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir_.file("preview.pdf"));
    ui::PrintPreview preview(engine, 1, printer);
    preview.show();
    QApplication::processEvents();
    auto* widget = preview.findChild<QPrintPreviewWidget*>();
    ASSERT_NE(widget, nullptr);
    const int pages = widget->pageCount();
    EXPECT_EQ(pages, 2);  // 40 lines of 30 pixels do not fit on one A4 page
    widget->updatePreview();
    QApplication::processEvents();
    EXPECT_EQ(widget->pageCount(), pages);
    EXPECT_NO_THROW(preview.RethrowError());
    preview.close();

    // Three copies show three times the pages.
    ui::PrintPreview copies(engine, 3, printer);
    copies.show();
    QApplication::processEvents();
    EXPECT_EQ(copies.findChild<QPrintPreviewWidget*>()->pageCount(), 3 * pages);
    copies.close();
}

TEST_F(PreviewTest, ThePreviewOpensLargeOnItsScreen) {
    templates::Template t;
    t.code = QStringLiteral("T1");
    PrintEngine engine(t, {}, {}, nullptr, {});
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir_.file("large.pdf"));
    ui::PrintPreview preview(engine, 1, printer);
    preview.show();
    QApplication::processEvents();
    const QRect screen = preview.screen()->availableGeometry();
    const QRect frame = preview.frameGeometry();
    EXPECT_GE(frame.width(), screen.width() * 85 / 100);
    EXPECT_GE(frame.height(), screen.height() * 85 / 100);
    EXPECT_TRUE(screen.contains(frame)) << frame.x() << "," << frame.y();
    preview.close();
}

// A stored template of one label and a grid of automatic rows 30 pixels high.
templates::Template StoredTemplate(const QString& labelFormula) {
    templates::TextLabel l;
    l.fml = labelFormula;
    l.left = 10;
    l.top = 10;
    l.width = 300;
    l.height = 20;
    templates::DataGrid g;
    g.name = QStringLiteral("grid_1");
    g.top = 100;
    g.bodyRowCount = 0;
    g.bodyRowHeight = 30;
    g.columns.append(templates::GridColumn{});
    g.columns[0].fml = QStringLiteral("序号");
    g.columns[0].width = 100;
    templates::Template t;
    t.code = QStringLiteral("T2");
    t.pageSetup.autoPageMargin = false;
    t.elements = {l, g};
    templates::SaveTemplate(t);
    return t;
}

TEST_F(PreviewTest, APreviewOfAPdfDocumentNeedsNoPrinterAndShowsThePagesOfTheFile) {
    // A CUPS server that does not exist: the system offers no printer.
    qputenv("CUPS_SERVER", QFile::encodeName(dir_.file("no-cups.sock")));
    if (!InstalledPrinters().isEmpty())
        GTEST_SKIP() << "the printer list was read before the CUPS server could be changed";
    StoredTemplate(QStringLiteral("快递单号"));
    QList<std::pair<int, double>> rows;
    for (int i = 0; i < 40; ++i)
        rows.append({1, 1});
    PrintRequest r{"t2", {}, formula::HeaderValues("快递单号@SF1"), &Lines(rows), 1, {}};
    const QString pdf = dir_.file("file.pdf");
    PrintTemplateToFile(r, {FileOutput::Kind::Pdf, pdf, 600});
    const qsizetype filePages = test::ReadPdfWords(pdf).size();
    EXPECT_EQ(filePages, 2);

    int previewPages = -1;
    bool pdfPrinter = false;
    JobWindows windows;
    windows.preview = [&](PrintEngine& engine, const PrintRequest& request) {
        QPrinter printer(QPrinter::HighResolution);
        ui::PrintPreview preview(engine, request.copies, printer, nullptr, request.pdfFileName);
        preview.show();
        QApplication::processEvents();
        previewPages = preview.findChild<QPrintPreviewWidget*>()->pageCount();
        pdfPrinter = printer.outputFormat() == QPrinter::PdfFormat && printer.outputFileName().isEmpty();
        preview.RethrowError();
        preview.close();
    };
    // The preview of a printed document still needs a printer.
    EXPECT_THROW(PrintTemplate(r, templates::FormMode::Preview, windows), AppError);
    EXPECT_EQ(previewPages, -1);
    r.pdfFileName = QStringLiteral("快递单_SF1.pdf");
    PrintTemplate(r, templates::FormMode::Preview, windows);
    EXPECT_EQ(previewPages, filePages);
    EXPECT_TRUE(pdfPrinter);
    qunsetenv("CUPS_SERVER");
}

TEST_F(PreviewTest, AFailedJobLeavesAnEarlierPdfFileAsItWas) {
    const QString pdf = dir_.file("note.pdf");
    {
        QFile old(pdf);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the seller's earlier file");
    }
    // A conversion error of a formula ends the job after its first page was drawn.
    StoredTemplate(QStringLiteral("SMALLTOBIG('abc')"));
    PrintRequest r{"t2", {}, formula::HeaderValues("快递单号@SF1"), &Lines({{1, 1}}), 1, {}};
    EXPECT_THROW(PrintTemplateToFile(r, {FileOutput::Kind::Pdf, pdf, 600}), AppError);
    QFile kept(pdf);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "the seller's earlier file");
    kept.close();
    // A job that succeeds replaces it.
    StoredTemplate(QStringLiteral("快递单号"));
    PrintTemplateToFile(r, {FileOutput::Kind::Pdf, pdf, 600});
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_TRUE(kept.readAll().startsWith("%PDF"));
}

// The progress window of a print job: none while the job has not drawn a page (it may be
// asking for a file or a printer), shown once pages have been drawn for half a second, never
// over another window that waits for the seller, and gone with the last page.
TEST(PrintProgressTest, ShowsOnlyWhilePagesAreDrawn) {
    auto progressShown = [] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName() == QLatin1String("dlgPrintProgress") && top->isVisible())
                return true;
        return false;
    };
    QWidget window;
    window.show();
    const auto progress = ui::PrintProgressWindow(&window);
    QTest::qWait(700);
    EXPECT_FALSE(progressShown()) << "before the first page";
    EXPECT_TRUE(progress(1, 10));
    EXPECT_FALSE(progressShown()) << "drawing has just begun";

    QDialog asking(&window);
    asking.setModal(true);
    asking.show();
    QTest::qWait(600);
    EXPECT_TRUE(progress(2, 10));
    EXPECT_FALSE(progressShown()) << "over a window that waits for the seller";
    asking.hide();

    EXPECT_TRUE(progress(3, 10));
    EXPECT_TRUE(progressShown()) << "pages drawn for more than half a second";
    EXPECT_TRUE(progress(10, 10));
    QApplication::processEvents();
    EXPECT_FALSE(progressShown()) << "after the last page";
}

}  // namespace
}  // namespace tovana::print

namespace tovana::print {
namespace {

// The calibration window with the cups-pdf queue as the printer.
class CalibrationDialogTest : public test::PrintTest {
  protected:
    void SetUp() override {
        PrintTest::SetUp();
        TOVANA_START_CUPS_QUEUE(queue_);
    }
    void TearDown() override {
        queue_.Stop();
        PrintTest::TearDown();
    }
    test::CupsPdfQueue queue_;
};

// The cross meant for (20, 20) landed at (23.0, 18.5), the 100 mm rulers came out 98.0 and
// 101.0 mm: the window stores the correction, not the error.
TEST_F(CalibrationDialogTest, SavingTheMeasurementsStoresTheCorrection) {
    templates::Template t;
    t.code = QStringLiteral("T1");
    templates::SaveTemplate(t);
    storage::WritePageSet("PAPERSIZE", "VCHT1", "256");
    storage::WritePageSet("PAPERWIDTH", "VCHT1", "2300");
    storage::WritePageSet("PAPERLENGTH", "VCHT1", "1270");
    ui::CalibrationDialog dialog("t1", "PDF");
    ASSERT_EQ(dialog.findChild<QComboBox*>("cbxPrinter")->currentText(), "PDF");
    const double measured[] = {23.0, 18.5, 98.0, 101.0};
    for (int i = 0; i < 4; ++i)
        dialog.findChild<QDoubleSpinBox*>(QStringLiteral("edtMeasured%1").arg(i + 1))->setValue(measured[i]);
    dialog.findChild<QPushButton*>("btnSave")->click();
    EXPECT_EQ(dialog.findChild<QLabel*>("lblStored")->text(),
              QStringLiteral("当前校准：偏移 -3.5, 1.7 毫米，比例 102.04%, 99.01%"));
    const auto stored = templates::ReadCalibration("t1", "PDF");
    ASSERT_TRUE(stored.has_value());
    EXPECT_NEAR(stored->offsetXMm, -3.4 / 0.98, 0.005);
    EXPECT_NEAR(stored->offsetYMm, 1.7 / 1.01, 0.005);
    EXPECT_NEAR(stored->scaleXPercent, 100 / 0.98, 0.001);
    EXPECT_NEAR(stored->scaleYPercent, 100 / 1.01, 0.001);
}

}  // namespace
}  // namespace tovana::print
