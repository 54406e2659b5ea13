#pragma once
// Text in a box, laid out in device-independent units so that every target (preview,
// printer, PDF, PNG) breaks a text into the same lines.
#include <QFont>
#include <QRect>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <optional>

class QPainter;

namespace tovana::print {

// Text layout unit: 1/480 inch (five per design pixel).
inline constexpr double kTextUnitsPerInch = 480.0;

// Breaks `text` into lines of at most `width` text units (word wrapping, CJK between any
// two characters; explicit line breaks kept). `font` has its pixel size in text units.
QStringList BreakLines(const QString& text, const QFont& font, double width, bool wordBreak);

// Size of the text set without word breaking (explicit line breaks kept), in text units:
// the widest line and the height of all lines.
QSizeF MeasureText(const QString& text, const QFont& font);

// The smallest text a label shrinks to so that it fits its box: 6 pt, in text units.
inline constexpr double kMinimumFitUnits = 6.0 * kTextUnitsPerInch / 72.0;

// The largest pixel size, in text units, at most the font's own and at least
// kMinimumFitUnits, at which `text` broken at `width` text units fits `height` text units;
// nothing when it does not fit even at the smallest.
std::optional<int> FittingPixelSize(const QString& text, const QFont& font, double width, double height);

struct BoxTextStyle {
    bool wordBreak = false;
    int layout = 0;     // 0 top, 1 centre, 2 bottom
    int alignment = 0;  // 0 left, 1 right, 2 centre
};

// Draws the text in the device rectangle `rect` of a device with the given resolution,
// clipped to it. Lines are broken at `layoutWidth` text units (pass a width that does not
// depend on the device); the vertical placement follows the layout rule: centre moves the
// top to top + height div 2 - textHeight div 2, bottom to bottom - textHeight.
// Returns the lines drawn.
QStringList DrawBoxText(QPainter& painter, const QRect& rect, const QString& text, const QFont& font,
                        double layoutWidth, const BoxTextStyle& style, double dpiX, double dpiY);

}  // namespace tovana::print
