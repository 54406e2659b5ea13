#include "print/calibration_sheet.h"

#include <QFont>
#include <QPainter>
#include <QPrinter>

#include <cmath>

#include "common/errors.h"
#include "print/print_targets.h"
#include "templates/template_store.h"

namespace tovana::print {

namespace {

constexpr double kDesignPixelsPerMm = kDesignDpi / 25.4;

// Draws the marks of a paper of `paperMm` with the page's mapping.
void DrawMarks(QPainter& p, const DeviceMapping& map, const QSizeF& paperMm) {
    auto x = [&map](double mm) { return map.X(mm * kDesignPixelsPerMm); };
    auto y = [&map](double mm) { return map.Y(mm * kDesignPixelsPerMm); };
    auto line = [&](double x1, double y1, double x2, double y2) { p.drawLine(x(x1), y(y1), x(x2), y(y2)); };
    p.save();
    p.setPen(QPen(Qt::black, map.penWidth));
    QFont small(QStringLiteral("宋体"));
    small.setPixelSize(std::max(6, int(std::lround(1.6 * map.dpiY / 25.4))));  // about 1.6 mm high
    p.setFont(small);
    const QSizeF rulers = CalibrationRulersMm(paperMm);
    const double m = kMarkedCrossMm;
    for (double cx = 10; cx <= paperMm.width() - 5; cx += 10)
        for (double cy = 10; cy <= paperMm.height() - 5; cy += 10) {
            const bool onRuler = (cy == m && cx >= m && cx <= m + rulers.width()) ||
                                 (cx == m && cy >= m && cy <= m + rulers.height());
            if (onRuler)
                continue;
            line(cx - 1.5, cy, cx + 1.5, cy);
            line(cx, cy - 1.5, cx, cy + 1.5);
            p.drawText(QPoint(x(cx + 0.6), y(cy + 2.4)), QStringLiteral("%1,%2").arg(cx).arg(cy));
        }
    // The rulers start at the marked cross: a tick every millimetre, longer every 5 and 10.
    line(m, m, m + rulers.width(), m);
    line(m, m, m, m + rulers.height());
    for (int i = 0; i <= int(rulers.width()); ++i) {
        const double len = i % 10 == 0 ? 3 : i % 5 == 0 ? 2 : 1;
        line(m + i, m, m + i, m - len);
        if (i % 10 == 0 && i > 0)
            p.drawText(QPoint(x(m + i - 1), y(m - 3.4)), QString::number(i));
    }
    for (int i = 0; i <= int(rulers.height()); ++i) {
        const double len = i % 10 == 0 ? 3 : i % 5 == 0 ? 2 : 1;
        line(m, m + i, m - len, m + i);
        if (i % 10 == 0 && i > 0)
            p.drawText(QPoint(x(m - 7.5), y(m + i + 0.6)), QString::number(i));
    }
    // The marked cross: long arms and a ring.
    line(m - 6, m, m, m);
    line(m, m - 6, m, m);
    const int r = x(m + 2.5) - x(m);
    p.drawEllipse(QPoint(x(m), y(m)), r, r);
    p.drawText(QPoint(x(m + 3), y(m + 4.5)),
               QStringLiteral("标记十字（应在距纸张左边%1毫米、上边%1毫米处）").arg(m));
    p.restore();
}

}  // namespace

QSizeF CalibrationRulersMm(const QSizeF& paperMm) {
    auto fit = [](double side) {
        return std::clamp(std::floor((side - kMarkedCrossMm - 5) / 10) * 10, 0.0, 100.0);
    };
    return {fit(paperMm.width()), fit(paperMm.height())};
}

QSizeF TemplatePaperMm(const templates::PageSetup& setup) {
    QSizeF mm = setup.PageSize().size(QPageSize::Millimeter);
    if (setup.landscape)
        mm.transpose();
    return mm;
}

void PrintCalibrationSheet(const QString& templateCode, const QString& printerName, const FileOutput* file) {
    templates::Template tpl = templates::ReadTemplate(templateCode);
    tpl.elements.clear();
    // The marks are measured from the paper's edges: design (0, 0) lies on the paper's corner.
    tpl.leftMargin = tpl.topMargin = tpl.rightMargin = tpl.bottomMargin = 0;
    tpl.pageSetup.autoPageMargin = false;
    if (!printerName.trimmed().isEmpty())
        tpl.pageSetup.printerName = printerName.trimmed();
    const QSizeF paper = TemplatePaperMm(tpl.pageSetup);
    PrintEngine engine(
        tpl, JobData{QString(), formula::HeaderValues(), nullptr, QString(), templates::FormMode::Print});
    engine.drawOverlay = [paper](QPainter& p, const DeviceMapping& map) { DrawMarks(p, map, paper); };
    if (file) {
        PdfSurface surface(file->fileName);
        engine.PrintTo(surface, 1);
        surface.Commit();
        return;
    }
    if (InstalledPrinters().isEmpty())
        throw AppError(QStringLiteral("系统没有安装任何打印机驱动。请先安装打印机驱动！"));
    QPrinter printer(QPrinter::HighResolution);
    PrinterSurface surface(printer);
    engine.PrintTo(surface, 1);
}

templates::Calibration CalibrationFromMeasurements(double crossXMm, double crossYMm, double rulerXMm,
                                                   double rulerYMm, const QSizeF& rulersMm) {
    // The printer's stretch per direction; a ruler that could not be printed counts as true.
    const double stretchX = rulersMm.width() > 0 && rulerXMm > 0 ? rulerXMm / rulersMm.width() : 1;
    const double stretchY = rulersMm.height() > 0 && rulerYMm > 0 ? rulerYMm / rulersMm.height() : 1;
    // The cross meant for m landed at shift + m * stretch. Printing p' = offset + p / stretch
    // with offset = -shift / stretch puts p at shift + stretch * p' = p.
    const double shiftX = crossXMm - kMarkedCrossMm * stretchX;
    const double shiftY = crossYMm - kMarkedCrossMm * stretchY;
    templates::Calibration c;
    c.scaleXPercent = 100 / stretchX;
    c.scaleYPercent = 100 / stretchY;
    c.offsetXMm = -shiftX / stretchX;
    c.offsetYMm = -shiftY / stretchY;
    return c;
}

}  // namespace tovana::print
