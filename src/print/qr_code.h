#pragma once
// QR codes through libzint: the module matrix of a text at an error-correction level, and
// drawing it with every module a whole number of device pixels.
#include <QRect>
#include <QString>

#include <optional>
#include <vector>

class QPainter;

namespace tovana::print {

struct QrSymbol {
    int size = 0;            // modules per side
    std::vector<bool> dark;  // row by row, size * size

    bool At(int row, int column) const { return dark[std::size_t(row) * size + column]; }
};

// Encodes `data` (UTF-8; text beyond ASCII is marked as UTF-8 for the reader) at `level`
// (templates::QrLevel, 1 L to 4 H). Nothing for blank data or data too long for a QR code.
std::optional<QrSymbol> EncodeQrCode(const QString& data, int level);

// Draws the symbol as large as fits into `rect` (device pixels), centred, each module the
// same whole number of the printer's dots (`pixelsPerDot` device pixels each, at least one).
void DrawQrCode(QPainter& painter, const QRect& rect, const QrSymbol& symbol, double pixelsPerDot = 1);

}  // namespace tovana::print
