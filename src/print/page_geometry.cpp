/*
 * Computes the device-pixel layout of a print job from the template's margins and the device's
 * report. LoadPageParams converts stored margins to centimetres. CalcPageGeometry fills the
 * geometry and, with automatic margins, replaces the top and left margins by the physical offsets,
 * recording them for the caller to store.
 */
#include "print/page_geometry.h"

#include <cmath>

namespace tovana::print {

using templates::RoundTo4;

PageParams LoadPageParams(const templates::Template& tpl) {
    PageParams p;
    p.leftMargin = RoundTo4(tpl.leftMargin / 10.0);
    p.rightMargin = RoundTo4(tpl.rightMargin / 10.0);
    p.topMargin = RoundTo4(tpl.topMargin / 10.0);
    p.bottomMargin = RoundTo4(tpl.bottomMargin / 10.0);
    p.autoPageMargin = tpl.pageSetup.autoPageMargin;
    return p;
}

namespace {

// Larger over smaller whichever comes first, so 96 against 600 gives 6.25; the smaller side is
// floored at 1, so a zero never divides.
double Ratio(int a, int b) {
    const int hi = std::max(a, b), lo = std::max(1, std::min(a, b));
    return static_cast<double>(hi) / lo;
}

}  // namespace

bool CalcPageGeometry(PageParams& page, const DeviceInfo& device, PageGeometry& g, MarginWrite* write) {
    g.pw = device.printableWidth;
    g.ph = device.printableHeight;
    // Half the difference, following the DeviceInfo rule that the full size is the printable size
    // plus twice the offset.
    g.offsetX = (device.fullWidth - g.pw) / 2;
    g.offsetY = (device.fullHeight - g.ph) / 2;
    g.logPelsX = kDesignDpi;
    g.logPelsY = kDesignDpi;
    g.deviceDpiX = device.dpiX > 0 ? device.dpiX : 600;
    g.deviceDpiY = device.dpiY > 0 ? device.dpiY : 600;
    g.dotsPerInch = device.dotsPerInch;
    g.scaleX = Ratio(g.logPelsX, g.deviceDpiX);
    g.scaleY = Ratio(g.logPelsY, g.deviceDpiY);
    // The centimetre margins are multiplied by the resolution per inch as they are: stored
    // templates were positioned with this rule.
    g.marginLeft = static_cast<int>(std::lround(g.deviceDpiX * page.leftMargin)) - g.offsetX;
    g.marginTop = static_cast<int>(std::lround(g.deviceDpiY * page.topMargin)) - g.offsetY;
    g.marginBottom = g.offsetY + g.ph - static_cast<int>(std::lround(g.deviceDpiY * page.bottomMargin));
    g.originX = g.marginLeft;
    // E.g. 600 by 600 dpi gives (600 + 600) / 200 = 6 pixels.
    g.penWidth = std::max(1, (g.deviceDpiX + g.deviceDpiY) / 200);

    bool changed = false;
    if (page.autoPageMargin) {
        auto adjust = [&](int offset, int dpi, double& margin, std::optional<double> MarginWrite::*column) {
            const double o = offset * 2.54 / dpi;
            std::optional<double> stored;
            // A margin already equal to the offset is kept; a zero offset is still written, as 0.
            if (std::fabs(margin - o) <= 0.001) {
                if (offset == 0)
                    stored = 0.0;
            } else {
                // m is the offset in millimetres, and the margin adds 0.01 mm before rounding: 100
                // px at 600 dpi gives o = 0.4233 cm, m = 4.233 mm and a margin of 0.4243 cm.
                const double m = o * 10.0;
                margin = RoundTo4((m + 0.01) / 10.0);
                stored = m;
                changed = true;
            }
            if (stored && write)
                write->*column = stored;
        };
        adjust(g.offsetY, g.deviceDpiY, page.topMargin, &MarginWrite::topMm);
        adjust(g.offsetX, g.deviceDpiX, page.leftMargin, &MarginWrite::leftMm);
    }
    return !changed;
}

}  // namespace tovana::print
