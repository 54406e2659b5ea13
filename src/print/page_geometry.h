#pragma once
// Page geometry of a print job: resolution and printable area of the device, the scale from
// design pixels (96 per inch) to device pixels, the margin rectangle and the pen width.
// Device pixels are pixels of the printable area, origin at its top-left corner.
#include <optional>

#include "templates/template_model.h"

namespace tovana::print {

// What a target reports about its device.
struct DeviceInfo {
    int dpiX = 600, dpiY = 600;
    // The resolution the printer itself puts its dots at, when it differs from the one the
    // job draws at (a queue that takes the job as a PDF and rasterises it); 0: dpiX.
    int dotsPerInch = 0;
    int printableWidth = 0, printableHeight = 0;  // PW, PH
    int fullWidth = 0, fullHeight = 0;            // printable size plus twice the physical offset
};

// The page margins of the engine, in centimetres with four decimals.
struct PageParams {
    double leftMargin = 2, topMargin = 2, rightMargin = 2, bottomMargin = 2;
    bool autoPageMargin = false;
};

struct PageGeometry {
    int offsetX = 0, offsetY = 0;
    int pw = 0, ph = 0;
    int deviceDpiX = 600, deviceDpiY = 600;
    int logPelsX = 96, logPelsY = 96;  // design pixels per inch
    double scaleX = 1, scaleY = 1;
    int marginLeft = 0, marginTop = 0, marginBottom = 0;
    int originX = 0;
    int penWidth = 1;
    int dotsPerInch = 0;  // the device's own dots (DeviceInfo::dotsPerInch)
};

// Margins that automatic margins store into the template's page row, in millimetres; a
// missing value leaves that margin as it is stored.
struct MarginWrite {
    std::optional<double> topMm, leftMm;
    bool empty() const { return !topMm && !leftMm; }
};

// Design pixels are fixed at 96 per inch.
inline constexpr int kDesignDpi = 96;

// Margins from the template (millimetres to centimetres) and its automatic-margin setting.
PageParams LoadPageParams(const templates::Template& tpl);

// Fills `geometry`. With automatic margins the top and left margins are taken from the
// device's physical offsets; what the template's page row must then hold is added to
// `write` (the caller stores it). Returns false when that changed a margin (the caller
// then runs it once more).
bool CalcPageGeometry(PageParams& page, const DeviceInfo& device, PageGeometry& geometry,
                      MarginWrite* write = nullptr);

}  // namespace tovana::print
