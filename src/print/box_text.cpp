/*
 * Every function here rests on one layout step, Layout, which breaks text into lines with their
 * natural widths in text units. BreakLines returns the line texts, MeasureText lays the text at an
 * unbounded width with no wrapping, FittingPixelSize searches for a pixel size whose lines fit a
 * height, and DrawBoxText draws the lines. DrawBoxText lays out in text units and only then scales
 * to device pixels, so the line breaks never depend on the device.
 */
#include "print/box_text.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace tovana::print {

namespace {

struct Laid {
    QString text;
    double width = 0;
};

// "\r\n" is replaced before a lone '\r', so a Windows line end makes one break and not two; each
// paragraph is then laid out on its own.
QList<Laid> Layout(const QString& text, const QFont& font, double width, bool wordBreak) {
    QList<Laid> lines;
    QString normalized = text;
    normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normalized.replace(u'\r', u'\n');
    for (const QString& paragraph : normalized.split(u'\n')) {
        QTextLayout layout(paragraph, font);
        QTextOption option;
        option.setWrapMode(wordBreak ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            // A width of zero or less is laid out as one text unit.
            line.setLineWidth(std::max(1.0, width));
            // The natural width kept here drives right and centre alignment in DrawBoxText and the
            // widest line in MeasureText.
            lines.append({paragraph.mid(line.textStart(), line.textLength()), line.naturalTextWidth()});
        }
        layout.endLayout();
        // An empty paragraph still adds an empty line, so a blank line keeps its height.
        if (paragraph.isEmpty())
            lines.append({QString(), 0});
    }
    return lines;
}

}  // namespace

QStringList BreakLines(const QString& text, const QFont& font, double width, bool wordBreak) {
    QStringList out;
    for (const Laid& l : Layout(text, font, width, wordBreak))
        out << l.text;
    return out;
}

std::optional<int> FittingPixelSize(const QString& text, const QFont& font, double width, double height) {
    const auto fits = [&](int pixels) {
        QFont f = font;
        f.setPixelSize(pixels);
        return Layout(text, f, width, true).size() * QFontMetricsF(f).height() <= height;
    };
    const int largest = font.pixelSize();
    // kMinimumFitUnits is 6 * 480 / 72 = 40, so the floor is 40 units; a font already set at 30
    // units gets a floor of 30.
    const int smallest = std::min(largest, static_cast<int>(std::ceil(kMinimumFitUnits)));
    if (fits(largest))
        return largest;
    if (!fits(smallest))
        return std::nullopt;
    // A smaller font never needs more lines, and its lines are lower: halve the range.
    int low = smallest, high = largest;  // low fits, high does not
    // For example, with low 40 and high 100: 70 is tried; if it fits, low becomes 70 and 85 is
    // tried next. The loop ends when the two are adjacent.
    while (high - low > 1) {
        const int middle = (low + high) / 2;
        (fits(middle) ? low : high) = middle;
    }
    return low;
}

QSizeF MeasureText(const QString& text, const QFont& font) {
    // At a width of 1e9 with NoWrap, only explicit line breaks split the text.
    const QList<Laid> lines = Layout(text, font, 1e9, false);
    double width = 0;
    for (const Laid& l : lines)
        width = std::max(width, l.width);
    return {width, lines.size() * QFontMetricsF(font).height()};
}

QStringList DrawBoxText(QPainter& painter, const QRect& rect, const QString& text, const QFont& font,
                        double layoutWidth, const BoxTextStyle& style, double dpiX, double dpiY) {
    QStringList drawn;
    if (text.isEmpty() || rect.width() <= 0 || rect.height() <= 0)
        return drawn;
    const QList<Laid> lines = Layout(text, font, layoutWidth, style.wordBreak);
    const QFontMetricsF fm(font);
    const double lineHeight = fm.height();
    // At 203 dpi, sx is 203 / 480, about 0.42 device pixels per text unit.
    const double sx = dpiX / kTextUnitsPerInch, sy = dpiY / kTextUnitsPerInch;

    // Vertical placement in device pixels, integer arithmetic as the layout rule says.
    int top = rect.top();
    if (style.layout == 1 || style.layout == 2) {
        // For example, with rect top 100, height 50 and a text 21 pixels high: centre gives 100 +
        // 25 - 10 = 115, and bottom gives 100 + 50 - 21 = 129.
        const int h = static_cast<int>(std::lround(lines.size() * lineHeight * sy));
        top = style.layout == 1 ? rect.top() + rect.height() / 2 - h / 2 : rect.top() + rect.height() - h;
    }

    const QTransform saved = painter.worldTransform();
    painter.save();
    painter.setClipRect(rect, Qt::IntersectClip);
    painter.setFont(font);
    // The scale is applied before the saved transform, so the text is drawn in text units; left
    // and right are converted back into those units to match.
    painter.setWorldTransform(QTransform::fromScale(sx, sy) * saved);
    const double left = rect.left() / sx, right = (rect.left() + rect.width()) / sx;
    // y is a baseline, so the first line starts one ascent below the top.
    double y = top / sy + fm.ascent();
    for (const Laid& l : lines) {
        double x = left;
        if (style.alignment == 1)
            x = right - l.width;
        else if (style.alignment == 2)
            x = left + ((right - left) - l.width) / 2;
        // Empty lines are not drawn, but they are still returned and still move y down one line
        // height.
        if (!l.text.isEmpty())
            painter.drawText(QPointF(x, y), l.text);
        drawn << l.text;
        y += lineHeight;
    }
    painter.restore();
    return drawn;
}

}  // namespace tovana::print
