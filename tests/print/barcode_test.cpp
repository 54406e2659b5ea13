#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>

#include "print/barcode.h"
#include "print/barcode_check.h"
#include "print/print_job.h"
#include "print/print_targets.h"
#include "print_fixture.h"
#include "support/pdf_words.h"
#include "templates/template_store.h"

namespace tovana::print {
namespace {

TEST(BarcodeTest, EverySymbologyEncodesItsSampleAndRefusesWrongData) {
    struct Case {
        int type;
        const char* good;
        const char* bad;
    };
    const Case cases[] = {{0, "01234567890", "ABC"}, {1, "0123456", "ABCDEFG"},
                          {2, "1234567", "12AB"},    {3, "690123456789", "ABCDEFGHIJKL"},
                          {4, "123456", "12A"},      {5, "A123456B", "A12%"},
                          {6, "123-45", "ABC"},      {7, "CODE39", "lower~"},
                          {8, "CODE93", "\xC3\xA9"}, {9, "SF1234567890", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const auto sym = EncodeBarcode(QString::fromUtf8(c.good), {c.type, false, true, false});
        ASSERT_TRUE(sym.has_value());
        EXPECT_GT(sym->modules, 10);
        EXPECT_FALSE(sym->bars.isEmpty());
        EXPECT_FALSE(EncodeBarcode(QString::fromUtf8(c.bad), {c.type, false, true, false}).has_value());
    }
    // EAN-13 gets its check digit; the fallback code replaces refused or empty data.
    EXPECT_EQ(EncodeBarcode("690123456789", {3, false, true, false})->text, QStringLiteral("6901234567892"));
    EXPECT_EQ(EncodeOrFallback("letters", {3, false, true, false})->text, QStringLiteral("1234567890128"));
    EXPECT_EQ(EncodeOrFallback("  ", {9, false, true, false})->text, QStringLiteral("123456789012"));
    // The check character option of Code 39 adds one symbol character (13 modules + gap... longer).
    EXPECT_GT(EncodeBarcode("ABC", {7, true, true, false})->modules,
              EncodeBarcode("ABC", {7, false, true, false})->modules);
    // Tall guard bars mark the EAN-13 guards.
    int guards = 0;
    const auto ean = EncodeBarcode("690123456789", {3, false, true, true});
    ASSERT_TRUE(ean.has_value());
    for (const auto& b : ean->bars)
        guards += b.guard ? 1 : 0;
    EXPECT_EQ(guards, 6);
}

TEST(BarcodeTest, TextBeyondAsciiIsNeverEncodedByteByByte) {
    const struct {
        const char* data;
        int type;
        const char* printed;  // the human-readable text under the bars
        bool used;            // the data itself was encoded
    } cases[] = {
        {"SF-1234 ab", 9, "SF-1234 ab", true},
        {"测试123", 9, "123456789012", false},
        {"\xC3\xA9"
         "123",
         9, "123456789012", false},
        {"测试123", 7, "*123456789012*", false},
        {"１２３", 9, "123456789012", false},
        {"", 9, "123456789012", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data);
        const QString data = QString::fromUtf8(c.data);
        if (!c.used || data.isEmpty()) {
            EXPECT_FALSE(EncodeBarcode(data, {c.type, false, true, false}).has_value());
        }
        bool used = !c.used;
        const auto sym = EncodeOrFallback(data, {c.type, false, true, false}, &used);
        ASSERT_TRUE(sym.has_value());
        EXPECT_EQ(sym->text, QString::fromUtf8(c.printed));
        EXPECT_EQ(used, c.used && !data.isEmpty());
    }
    EXPECT_EQ(BarcodeFallbackWarning(QStringLiteral("测试123"), 9),
              QStringLiteral("条码数据“测试123”不能用Code128条码表示，此条码未打印，请核对。"));
}

class BarcodeDrawTest : public test::PrintTest {};

TEST_F(BarcodeDrawTest, ANumberTheBarcodeCannotHoldOrNoNumberPrintsNoBarcode) {
    templates::Barcode b;
    b.fml = QStringLiteral("快递单号");
    b.left = 20;
    b.top = 40;
    b.width = 300;
    b.height = 80;
    b.barCodeType = templates::kCode128;
    templates::Template t;
    t.code = QStringLiteral("T3");
    templates::Barcode below = b;
    below.top = 300;
    t.elements = {b, below};  // two barcodes of the same data: one warning
    templates::SaveTemplate(t);
    storage::WritePageSet("AUTOPAGEMGN", "VCHT3", "F");
    // Paper never carries the designer's sample code: data the symbology refuses is left off
    // with a warning, blank data is left off (the check before printing names it).
    for (const auto& [number, warned] :
         {std::pair{"测试123", true}, std::pair{"", false}, std::pair{"SF1234567890", false}}) {
        SCOPED_TRACE(number);
        QStringList warnings;
        PrintRequest r{
            "t3",    {}, formula::HeaderValues(QStringLiteral("快递单号@") + QString::fromUtf8(number)),
            nullptr, 1,  {}};
        r.warn = [&](const QStringList& w) { warnings << w; };
        const QString pdf = dir_.file("barcode.pdf");
        PrintTemplateToFile(r, {FileOutput::Kind::Pdf, pdf, 600});
        const QList<test::PdfPage> pages = test::ReadPdfWords(pdf);
        ASSERT_EQ(pages.size(), 1);
        QStringList words;
        for (const test::PdfWord& w : pages[0].words)
            words << w.text;
        // Only what the bars hold is printed under them: never the data's bytes as letters.
        const bool printed = QString::fromUtf8(number) == QLatin1String("SF1234567890");
        EXPECT_EQ(words, printed ? QStringList(2, QString::fromUtf8(number)) : QStringList());
        EXPECT_EQ(warnings,
                  warned ? QStringList{BarcodeFallbackWarning(QString::fromUtf8(number), 9)} : QStringList());
    }
}

TEST_F(BarcodeDrawTest, BarsUseWholeDevicePixelsInsideTheBoxAndTheTextSitsBelow) {
    storage::WritePageSet("AUTOPAGEMGN", "VCHT1", "F");
    templates::Barcode b;
    b.fml = QStringLiteral("快递单号");
    b.left = 20;
    b.top = 40;
    b.width = 200;
    b.height = 60;
    b.barCodeType = templates::kCode128;
    templates::Template t;
    t.code = QStringLiteral("T1");
    t.elements = {b};
    PrintEngine e(t, {}, "快递单号@SF1234567890", nullptr, {});
    test::RecordingSurface s(test::A4Device(300));
    e.PrintTo(s, 1);
    const auto sym = EncodeBarcode("SF1234567890", {9, false, true, false});
    ASSERT_TRUE(sym.has_value());
    // Box (63,125)-(684,309) shrunk by 5/1.
    const QRectF inner(68, 126, 684 - 5 - 68, 308 - 126);
    int bars = 0;
    double moduleWidth = 0;
    for (const auto& r : s.rec().rects) {
        if (!r.filled)
            continue;
        ++bars;
        EXPECT_TRUE(inner.contains(r.rect)) << r.rect.x() << "," << r.rect.y();
        EXPECT_EQ(r.rect.width(), std::round(r.rect.width()));
        if (moduleWidth == 0)
            moduleWidth = r.rect.width() / sym->bars[0].width;
    }
    EXPECT_EQ(bars, sym->bars.size());
    EXPECT_EQ(moduleWidth, std::floor(inner.width() / sym->modules));
    const test::DrawnText* text = s.rec().Find("SF1234567890");
    ASSERT_NE(text, nullptr);
    EXPECT_GT(text->pos.y(), s.rec().rects[0].rect.bottom());
}

// The left and right edge of the bars, in millimetres, in a row across them of `image`
// drawn at `dpi`.
std::pair<double, double> BarsExtentMm(const QImage& image, int row, double dpi) {
    int left = -1, right = -1;
    for (int x = 0; x < image.width(); ++x)
        if (qGray(image.pixel(x, row)) < 128) {
            if (left < 0)
                left = x;
            right = x + 1;
        }
    return {left * 25.4 / dpi, right * 25.4 / dpi};
}

// A 15 mm box too narrow for 30 digits at 300 dpi: one dot a module, and the bars reach past
// the box. A job drawn at 1200 dpi for a queue that prints at 300 lays the modules on that
// queue's dots, and the designer, zoomed, shows the bars where that printer puts them.
TEST_F(BarcodeDrawTest, PrintAndDesignerLayTheModulesOnThePrintersDots) {
    templates::Barcode b;
    b.fml = QStringLiteral("快递单号");
    b.left = 40;
    b.top = 30;
    b.width = 57;  // 15 mm
    b.height = 60;
    b.showCode = false;
    b.barCodeType = templates::kCode128;
    const QString digits = QStringLiteral("123456789012345678901234567890");
    auto draw = [&](DeviceMapping map, double dpi) {
        QImage image(int(b.left + b.width * 2) * int(dpi / 96 + 1), int(b.top + b.height) * int(dpi / 96 + 1),
                     QImage::Format_Grayscale8);
        image.fill(Qt::white);
        QPainter p(&image);
        ElementPainter::StartSheet(p, map);
        ElementPainter().DrawBarcode(p, map, b, digits, ElementPainter::NoData::PrintsNothing);
        p.end();
        return BarsExtentMm(image, map.Y(b.top) + 2, dpi);
    };
    auto at = [](double dpi) {
        DeviceMapping m;
        m.scaleX = m.scaleY = dpi / kDesignDpi;
        m.dpiX = m.dpiY = dpi;
        return m;
    };
    const auto printer = draw(at(300), 300);
    DeviceMapping queue = at(1200);
    queue.pixelsPerDot = 4;
    const auto drawnForQueue = draw(queue, 1200);
    DeviceMapping canvas = DeviceMapping::ForZoom(2);
    canvas.pixelsPerDot = canvas.dpiX / 300;
    const auto designer = draw(canvas, canvas.dpiX);
    const double boxRightMm = (b.left + b.width) * 25.4 / kDesignDpi;
    EXPECT_GT(printer.second, boxRightMm);  // wider than the box, as printed
    EXPECT_NEAR(drawnForQueue.first, printer.first, 0.1);
    EXPECT_NEAR(drawnForQueue.second, printer.second, 0.1);
    EXPECT_NEAR(designer.first, printer.first, 0.3);
    EXPECT_NEAR(designer.second, printer.second, 0.3);
    // The job for that queue is drawn in whole dots of it; the check asks at its resolution.
    templates::Template t;
    t.code = QStringLiteral("T1");
    t.elements = {b};
    PrintEngine e(t, {}, QStringLiteral("快递单号@") + digits, nullptr, {});
    DeviceInfo device = test::A4Device(1200);
    device.dotsPerInch = 300;
    test::RecordingSurface s(device);
    e.PrintTo(s, 1);
    ASSERT_FALSE(s.rec().rects.isEmpty());
    for (const auto& r : s.rec().rects)
        EXPECT_DOUBLE_EQ(std::fmod(r.rect.width(), 4.0), 0.0) << r.rect.width();
    EXPECT_EQ(CheckDpi(device), 300);
}

}  // namespace
}  // namespace tovana::print

namespace tovana::print {
namespace {

templates::Barcode Element(int type, int widthMm) {
    templates::Barcode b;
    b.barCodeType = type;
    b.left = 40;
    b.top = 30;
    b.width = static_cast<int>(widthMm * 96 / 25.4);
    b.height = type == templates::kQrCode ? b.width : 75;
    return b;
}

TEST(BarcodeCheckTest, ABarcodeScansOnlyWhenItDecodesWithBarsOfTwoDotsOrMore) {
    const QString digits30 = QStringLiteral("123456789012345678901234567890");
    struct Case {
        const char* what;
        templates::Barcode barcode;
        QString data;
        int dpi;
        const char* problem;  // a word of the reason; null: it scans
    } cases[] = {
        {"30 digits in 40 mm at 203 dpi: bars of one dot", Element(templates::kCode128, 40), digits30, 203,
         "打印点"},
        {"30 digits in 60 mm at 203 dpi", Element(templates::kCode128, 60), digits30, 203, nullptr},
        {"30 digits in 40 mm at 600 dpi", Element(templates::kCode128, 40), digits30, 600, nullptr},
        {"a waybill number in a QR code", Element(templates::kQrCode, 25), QStringLiteral("SF1234567890"),
         203, nullptr},
        {"Chinese text in a QR code", Element(templates::kQrCode, 25), QStringLiteral("测试123"), 203,
         nullptr},
        {"a QR code too small for its modules", Element(templates::kQrCode, 3), digits30 + digits30, 203,
         "打印点"},
        {"Chinese text in a Code 128", Element(templates::kCode128, 60), QStringLiteral("测试123"), 300,
         "测试123"},
        {"blank data: the sample code", Element(templates::kEan13, 40), QString(), 300, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<QString> problem = BarcodeScanProblem(c.barcode, c.data, c.dpi);
        if (c.problem) {
            ASSERT_TRUE(problem.has_value());
            EXPECT_TRUE(problem->contains(QString::fromUtf8(c.problem))) << problem->toStdString();
        } else {
            EXPECT_FALSE(problem.has_value()) << problem->toStdString();
        }
    }
    // What the reader found, and the narrowest bar: Code 128's narrowest bar is one module,
    // 2 dots in 60 mm at 203 dpi.
    const BarcodeScan scan = ScanBarcode(Element(templates::kCode128, 60), digits30, 203);
    EXPECT_TRUE(scan.decoded);
    EXPECT_EQ(scan.text, digits30);
    EXPECT_EQ(scan.narrowestDots, 2);
    EXPECT_EQ(ScanBarcode(Element(templates::kQrCode, 25), QStringLiteral("测试123"), 203).text,
              QStringLiteral("测试123"));
}

}  // namespace
}  // namespace tovana::print
