#pragma once
// Barcodes through libzint: the ten symbologies of the template's FType, with check
// character, human-readable text and tall guard bars.
#include <QFont>
#include <QList>
#include <QRect>
#include <QString>

#include <optional>

namespace tovana::print {

// One encoded linear symbol: the modules as runs of bars, guard bar marks, and the
// human-readable text.
struct BarcodeSymbol {
    struct Bar {
        int start = 0;  // first module
        int width = 0;  // modules
        bool guard = false;
    };
    int modules = 0;
    QList<Bar> bars;
    QString text;
};

struct BarcodeOptions {
    int type = 9;  // FType 0-9
    bool checkChar = false;
    bool showCode = true;
    bool tallGuardBars = false;
};

// Encodes `data` as the seller sees it; nothing when the symbology refuses it. None of the
// ten symbologies holds more than ASCII: any other character is refused (its bytes are never
// encoded one by one, which would print garbled text).
std::optional<BarcodeSymbol> EncodeBarcode(const QString& data, const BarcodeOptions& options);

// The code the designer shows for a barcode: `data` when the symbology takes it, else the
// sample "123456789012" (blank data also gives it). Nothing when even that is refused.
// `usedData` (when given) tells whether `data` itself was encoded.
std::optional<BarcodeSymbol> EncodeOrFallback(const QString& data, const BarcodeOptions& options,
                                              bool* usedData = nullptr);

// The name of a symbology (FType 0-9) as the barcode dialog lists it.
QString SymbologyName(int type);

// The warning of a print whose barcode could not hold its data: the data and the
// symbology; the barcode was left off the paper.
QString BarcodeFallbackWarning(const QString& data, int type);

}  // namespace tovana::print

class QPainter;

namespace tovana::print {

// Draws the symbol into `rect` (device pixels): module widths snapped to whole dots of the
// printer (`pixelsPerDot` device pixels each, at least one dot a module) and centred; with
// showCode the text in `font` (pixel size in device pixels) under the bars. A box narrower
// than one dot per module gets bars wider than the box, as the printer prints them.
void DrawBarcode(QPainter& painter, const QRect& rect, const BarcodeSymbol& symbol,
                 const BarcodeOptions& options, const QFont& font, double pixelsPerDot = 1);

// The width of one module in device pixels: whole dots of `pixelsPerDot` pixels, as many as
// `width` pixels hold for `modules` modules, at least one.
double ModuleWidth(int width, int modules, double pixelsPerDot);

}  // namespace tovana::print
