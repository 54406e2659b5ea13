/*
 * Turns text into a QR module matrix with libzint and paints that matrix with QPainter.
 * EncodeQrCode hands the UTF-8 bytes to zint and copies its bit-packed rows into a QrSymbol, one
 * flag per module. DrawQrCode then paints the QrSymbol into a rectangle, so the two are called in
 * that order.
 */
#include "print/qr_code.h"

#include <zint.h>

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <memory>

#include "print/barcode.h"

namespace tovana::print {

namespace {

// Lets the unique_ptr free the zint symbol on every return path, failures included.
struct SymbolDeleter {
    void operator()(zint_symbol* s) const { ZBarcode_Delete(s); }
};

constexpr int kEciUtf8 = 26;

}  // namespace

std::optional<QrSymbol> EncodeQrCode(const QString& data, int level) {
    // Empty or whitespace-only text gives no symbol.
    if (data.trimmed().isEmpty())
        return std::nullopt;
    std::unique_ptr<zint_symbol, SymbolDeleter> s(ZBarcode_Create());
    if (!s)
        return std::nullopt;
    s->symbology = BARCODE_QRCODE;
    s->input_mode = UNICODE_MODE;
    // Out-of-range levels are pulled to the nearest end, e.g. 0 becomes 1 and 7 becomes 4.
    s->option_1 = std::clamp(level, 1, 4);
    const QByteArray bytes = data.toUtf8();
    // Plain ASCII needs no character set mark; anything else is declared as UTF-8 so that a
    // reader does not take it for Latin-1 or Shift JIS.
    if (std::any_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) > 0x7f; }))
        s->eci = kEciUtf8;
    const int rc = ZBarcode_Encode(s.get(), reinterpret_cast<const unsigned char*>(bytes.constData()),
                                   static_cast<int>(bytes.size()));
    // Only codes below ZINT_ERROR, which are warnings, go on. A QR symbol must come back square,
    // or it is refused.
    if (rc >= ZINT_ERROR || s->rows < 1 || s->width != s->rows)
        return std::nullopt;
    QrSymbol q;
    q.size = s->width;
    q.dark.resize(std::size_t(q.size) * q.size);
    for (int r = 0; r < q.size; ++r)
        for (int c = 0; c < q.size; ++c)
            q.dark[std::size_t(r) * q.size + c] = (s->encoded_data[r][c / 8] >> (c % 8)) & 1;
    return q;
}

void DrawQrCode(QPainter& painter, const QRect& rect, const QrSymbol& symbol, double pixelsPerDot) {
    if (symbol.size <= 0 || rect.width() <= 0 || rect.height() <= 0)
        return;
    // A zero or negative dot size counts as one device pixel.
    const double dot = pixelsPerDot > 0 ? pixelsPerDot : 1;
    const double module = ModuleWidth(std::min(rect.width(), rect.height()), symbol.size, dot);
    const double side = module * symbol.size;
    // The centring margin is cut down to whole dots, so the symbol starts on a dot boundary. For
    // example, width 100, side 84 and dot 3 give 8/3, cut to 2, so the margin is 6 pixels.
    const double x0 = rect.left() + std::trunc((rect.width() - side) / 2 / dot) * dot;
    const double y0 = rect.top() + std::trunc((rect.height() - side) / 2 / dot) * dot;
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    // Antialiasing is off so that module edges stay sharp.
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (int r = 0; r < symbol.size; ++r)
        for (int c = 0; c < symbol.size;) {
            if (!symbol.At(r, c)) {
                ++c;
                continue;
            }
            // Each run of adjacent dark modules in a row becomes one rectangle. Dark columns 2 to
            // 4 give one rectangle three modules wide, with no seams between them.
            int e = c;
            while (e < symbol.size && symbol.At(r, e))
                ++e;
            painter.drawRect(QRectF(x0 + c * module, y0 + r * module, (e - c) * module, module));
            c = e;
        }
    painter.restore();
}

}  // namespace tovana::print
