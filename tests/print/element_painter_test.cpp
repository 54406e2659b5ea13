// The shared element painter: the designer's canvas and the printout draw through it, and
// a template renders without any database.
#include <gtest/gtest.h>

#include <QPainter>
#include <QSqlDatabase>

#include "print/element_painter.h"
#include "print/print_engine.h"
#include "print_fixture.h"

namespace tovana::print {
namespace {

using namespace templates;

// Draws the label through a 600-dpi printer mapping, rebuilds its lines from the recorded text
// pieces, and expects the canvas at each zoom to break it into the same lines.
TEST(ElementPainterTest, TheCanvasBreaksALabelWhereThePrintoutDoesAtEveryZoom) {
    TextLabel l;
    l.left = 30;
    l.top = 20;
    l.width = 150;
    l.height = 120;
    const QString text =
        QStringLiteral("浙江省杭州市西湖区文三路 478 号华星时代广场 A 座 1201 室（请工作日送货）");
    auto linesAt = [&](const DeviceMapping& map) {
        test::RecordingDevice device(static_cast<int>(map.dpiX), 4000, 4000);
        QPainter p(&device);
        ElementPainter painter;
        ElementPainter::StartSheet(p, map);
        painter.DrawLabel(p, map, l, text);
        p.end();
        // Pieces on one baseline make one line.
        QStringList lines;
        // Only consecutive pieces are compared: a piece whose baseline differs from the one before
        // starts a new line.
        double baseline = -1;
        for (const test::DrawnText& t : device.recording().texts) {
            if (lines.isEmpty() || t.pos.y() != baseline)
                lines << QString();
            lines.last() += t.text;
            baseline = t.pos.y();
        }
        return lines;
    };
    DeviceMapping printer;  // a 600-dpi printer
    // 600 / 96 = 6.25 device pixels per design pixel.
    printer.scaleX = printer.scaleY = 6.25;
    printer.dpiX = printer.dpiY = 600;
    const QStringList printed = linesAt(printer);
    // More than two lines makes the wrapping matter, and the joined lines equal to the text show
    // nothing was dropped.
    ASSERT_GT(printed.size(), 2);
    EXPECT_EQ(printed.join(""), text);
    for (double zoom : {0.25, 1.0, 1.5, 2.0, 4.0}) {
        SCOPED_TRACE(zoom);
        EXPECT_EQ(linesAt(DeviceMapping::ForZoom(zoom)), printed);
    }
}

TEST(ElementPainterTest, DeviceMappingPlacesBoxesByTheRoundingRule) {
    DeviceMapping m;
    m.scaleX = m.scaleY = 6.25;
    m.originX = 155;
    m.originY = 1000;
    // (round(L * s) + origin, round(T * s) + band top) to (round((L + W - 1) * s) + ...).
    EXPECT_EQ(m.Box(20, 30, 101, 21), QRect(QPoint(280, 1188), QPoint(905 - 1, 1313 - 1)));
    const DeviceMapping z = DeviceMapping::ForZoom(2);
    // At zoom 2, (10 + 65 - 1) * 2 = 148, so the right edge is 147 and the width 128.
    EXPECT_EQ(z.Box(10, 10, 65, 17), QRect(20, 20, 128, 32));
    EXPECT_EQ(z.dpiX, 192);
}

TEST(ElementPainterTest, ATemplateRendersWithoutAnyDatabase) {
    // No connection exists, so anything the render needs must come from the Template and the named
    // values.
    ASSERT_TRUE(QSqlDatabase::connectionNames().isEmpty());
    Template t;
    t.code = QStringLiteral("T1");
    t.pageSetup.autoPageMargin = true;
    TextLabel l;
    l.fml = QStringLiteral("收件人姓名");
    l.width = 200;
    Barcode b;
    b.top = 40;
    b.fml = QStringLiteral("快递单号");
    t.elements = {l, b};
    PrintEngine engine(t, {}, QStringLiteral("收件人姓名@王五|快递单号@SF123"), nullptr, {});
    test::RecordingSurface surface(test::A4Device(300, 30));
    engine.PrintTo(surface, 1);
    EXPECT_TRUE(surface.rec().TextsOn(1).contains(QStringLiteral("王五")));
    EXPECT_FALSE(surface.rec().rects.isEmpty());  // the bars
    // With automatic margins the engine still reports margins, though it writes nothing.
    EXPECT_FALSE(engine.marginWrite().empty());   // for the job to store
}

}  // namespace
}  // namespace tovana::print
