/*
 * Encodes text with zint into a BarcodeSymbol, a list of bar runs plus the human-readable text,
 * and draws that symbol with QPainter. The symbology comes from an index 0–9, and any index out of
 * that range becomes Code 128. Drawing fits each module to a whole number of printer dots so bars
 * keep equal widths. EncodeOrFallback swaps in a sample number when the data cannot be encoded; a
 * caller can use `usedData` with BarcodeFallbackWarning to report that.
 */
#include "print/barcode.h"

#include <zint.h>

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <memory>

namespace tovana::print {

namespace {

// EAN-8 and EAN-13 (indexes 2 and 3) share BARCODE_EANX, and only the digit count told apart by
// the length checks in EncodeBarcode selects which one zint makes.
constexpr int kSymbologies[10] = {BARCODE_UPCA,     BARCODE_UPCE,    BARCODE_EANX,   BARCODE_EANX,
                                  BARCODE_C25INTER, BARCODE_CODABAR, BARCODE_CODE11, BARCODE_CODE39,
                                  BARCODE_CODE93,   BARCODE_CODE128};

// Lets unique_ptr free the zint symbol on every early return.
struct SymbolDeleter {
    void operator()(zint_symbol* s) const { ZBarcode_Delete(s); }
};

// Each row holds one bit per module, eight per byte, lowest bit first: column 10 is bit 2 of byte
// 1.
bool ModuleSet(const zint_symbol* s, int row, int col) {
    return (s->encoded_data[row][col / 8] >> (col % 8)) & 1;
}

// Guard bar module ranges of the EAN/UPC symbols.
bool IsGuardModule(int type, int modules, int m) {
    // Ranges are half-open. The module count must match as well, so a symbol of any other width
    // gets no tall guards.
    auto in = [m](int a, int b) { return m >= a && m < b; };
    switch (type) {
        case 0:  // UPC-A: guards plus the first and last digit
            return modules == 95 && (in(0, 10) || in(45, 50) || in(85, 95));
        case 3:
            return modules == 95 && (in(0, 3) || in(45, 50) || in(92, 95));
        case 2:
            return modules == 67 && (in(0, 3) || in(31, 36) || in(64, 67));
        case 1:
            return modules == 51 && (in(0, 3) || in(45, 51));
        default:
            return false;
    }
}

}  // namespace

std::optional<BarcodeSymbol> EncodeBarcode(const QString& data, const BarcodeOptions& options) {
    // The same clamp as SymbologyName, so the encoded type and its name agree.
    const int type = options.type >= 0 && options.type <= 9 ? options.type : 9;
    std::unique_ptr<zint_symbol, SymbolDeleter> s(ZBarcode_Create());
    if (!s)
        return std::nullopt;
    s->symbology = kSymbologies[type];
    s->show_hrt = 1;
    switch (type) {
        case 4:  // Interleaved 2 of 5, Codabar, Code 39: check character on request
        case 5:
        case 7:
            s->option_2 = options.checkChar ? 1 : 0;
            break;
        case 6:  // Code 11: one check digit on request, none otherwise
            s->option_2 = options.checkChar ? 1 : 2;
            break;
        default:
            break;
    }
    // Rejects every non-ASCII character before toLatin1, which would otherwise replace it
    // silently.
    for (const QChar c : data)
        if (c.unicode() > 0x7F)
            return std::nullopt;
    const QByteArray bytes = data.toLatin1();
    if (type == 2 && bytes.size() > 7)  // EAN-8 takes 7 digits (+ check)
        return std::nullopt;
    if (type == 3 && bytes.size() < 12)  // EAN-13 needs 12 digits (+ check)
        return std::nullopt;
    if (bytes.isEmpty())
        return std::nullopt;
    const int rc = ZBarcode_Encode(s.get(), reinterpret_cast<const unsigned char*>(bytes.constData()),
                                   static_cast<int>(bytes.size()));
    // Results below ZINT_ERROR are only warnings, and such symbols are kept.
    if (rc >= ZINT_ERROR || s->rows < 1 || s->width < 1)
        return std::nullopt;

    BarcodeSymbol sym;
    sym.modules = s->width;
    sym.text = QString::fromLatin1(reinterpret_cast<const char*>(s->text));
    // Bars are read from the bottom row only.
    const int row = s->rows - 1;
    // Runs of set modules become bars, split where guard status changes so each part gets its own
    // height. In UPC-A, set modules 9 and 10 become a guard bar at 9 and a normal bar at 10.
    for (int m = 0; m < s->width;) {
        if (!ModuleSet(s.get(), row, m)) {
            ++m;
            continue;
        }
        const bool guard = IsGuardModule(type, s->width, m);
        int e = m;
        while (e < s->width && ModuleSet(s.get(), row, e) && IsGuardModule(type, s->width, e) == guard)
            ++e;
        sym.bars.append({m, e - m, guard});
        m = e;
    }
    return sym;
}

// Data that is blank after trimming goes straight to the sample. That sample has 12 digits, which
// the EAN-8 length check rejects, so for that type the result is nullopt.
std::optional<BarcodeSymbol> EncodeOrFallback(const QString& data, const BarcodeOptions& options,
                                              bool* usedData) {
    if (usedData)
        *usedData = false;
    if (!data.trimmed().isEmpty())
        if (auto sym = EncodeBarcode(data, options)) {
            if (usedData)
                *usedData = true;
            return sym;
        }
    return EncodeBarcode(QStringLiteral("123456789012"), options);
}

QString SymbologyName(int type) {
    static const char* const names[10] = {"UPC_A",   "UPC_E",  "EAN_8",  "EAN_13", "Interleaved2of5",
                                          "Codabar", "Code11", "Code39", "Code93", "Code128"};
    return QString::fromLatin1(names[type >= 0 && type <= 9 ? type : 9]);
}

QString BarcodeFallbackWarning(const QString& data, int type) {
    return QStringLiteral("条码数据“%1”不能用%2条码表示，此条码未打印，请核对。")
        .arg(data, SymbologyName(type));
}

// The box width is rounded down to whole dots and split evenly, with at least one dot per module.
// For width 200, 95 modules and 1 pixel per dot, this gives 2 dots, so 2 px modules and a 190 px
// symbol. For width 50, the result is still 1 dot, which is wider than the box.
double ModuleWidth(int width, int modules, double pixelsPerDot) {
    const double dot = pixelsPerDot > 0 ? pixelsPerDot : 1;
    // The small allowance keeps a width of exactly n dots from counting as n - 1.
    const int dots = static_cast<int>(std::floor(width / dot + 1e-6));
    return std::max(1, dots / std::max(1, modules)) * dot;
}

void DrawBarcode(QPainter& painter, const QRect& rect, const BarcodeSymbol& symbol,
                 const BarcodeOptions& options, const QFont& font, double pixelsPerDot) {
    if (symbol.modules <= 0 || rect.width() <= 0 || rect.height() <= 0)
        return;
    const double module = ModuleWidth(rect.width(), symbol.modules, pixelsPerDot);
    const double dot = pixelsPerDot > 0 ? pixelsPerDot : 1;
    // Centred, on the dot grid of the box's left edge.
    const double x0 = rect.left() + std::trunc((rect.width() - module * symbol.modules) / 2 / dot) * dot;
    int textHeight = 0;
    if (options.showCode && !symbol.text.isEmpty())
        textHeight = QFontMetrics(font).height();
    // The bars get the box height less one text line, but never less than 1.
    const int barHeight = std::max(1, rect.height() - textHeight);
    // Tall guard bars reach half a text line down into the text area, capped at the box height.
    const int guardHeight =
        options.tallGuardBars ? std::min(rect.height(), barHeight + textHeight / 2) : barHeight;
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    // On a screen that shows a coarser printer's dots, bars narrower than a pixel show grey
    // rather than vanish.
    painter.setRenderHint(QPainter::Antialiasing, dot < 1);
    for (const BarcodeSymbol::Bar& b : symbol.bars)
        painter.drawRect(
            QRectF(x0 + b.start * module, rect.top(), b.width * module, b.guard ? guardHeight : barHeight));
    if (textHeight > 0) {
        painter.setFont(font);
        painter.setPen(Qt::black);
        // The text spans the full box width directly under the normal bars, so the tall guards
        // overlap its top half.
        painter.drawText(QRect(rect.left(), rect.top() + barHeight, rect.width(), textHeight),
                         Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, symbol.text);
    }
    painter.restore();
}

}  // namespace tovana::print
