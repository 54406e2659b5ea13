/*
 * Draws template elements onto a QPainter through a DeviceMapping that turns design pixels into
 * device pixels. Labels, barcodes and pictures take their box from Box, shrunk by Inset. Text is
 * laid out in kTextUnitsPerInch units worked out from design widths, so line breaks do not depend
 * on the device's resolution. A grid is drawn by three calls the caller combines: header captions,
 * one call per body line and column set, and the ruling. The only state kept between calls is the
 * font cache.
 */
#include "print/element_painter.h"

#include <QFileInfo>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "print/barcode.h"
#include "print/box_text.h"
#include "print/fonts.h"
#include "print/qr_code.h"

namespace tovana::print {

using namespace templates;

namespace {

// Width and height are r - l and b - t, so the QRect's own right() is r - 1. Callers that need the
// edge at r add the width to left themselves.
QRect RectLTRB(int l, int t, int r, int b) {
    return QRect(l, t, r - l, b - t);
}

// Takes 5 pixels off each side and 1 off top and bottom: a box at (0, 0) of 100×20 becomes x 5 to
// 95, y 1 to 19, 90×18.
QRect Inset(const QRect& r) {
    return RectLTRB(r.left() + 5, r.top() + 1, r.left() + r.width() - 5, r.top() + r.height() - 1);
}

// std::lround rounds halves away from zero: 7.5 gives 8 and -2.5 gives -3.
int Round(double v) {
    return static_cast<int>(std::lround(v));
}

// Width available to a text of `designWidth` pixels inside its 5-pixel insets, in text
// units; measured at the design resolution so that every device breaks the same lines.
double LayoutWidth(double designWidth) {
    // A 106-pixel box leaves 96 pixels, one design inch, which is kTextUnitsPerInch units. The
    // floor of 1 keeps a box narrower than its insets from giving a zero or negative width.
    return std::max(1.0, (designWidth - 10.0) * kTextUnitsPerInch / kDesignDpi);
}

// A group member with no open group before it opens a group itself, so it still gets an upper
// caption and its line.
bool ActsAsGroupStart(int kind, bool groupOpen) {
    return kind == kGroupStart || (kind == kGroupMember && !groupOpen);
}

// Draws with the colour of a stored font and puts the pen back afterwards.
class TextPen {
  public:
    // Saves the painter's pen on construction and restores it on destruction, so the StartSheet
    // pen used for border and ruling lines survives coloured text.
    TextPen(QPainter& p, int storedColor) : p_(p), pen_(p.pen()) { p.setPen(StoredColor(storedColor)); }
    ~TextPen() { p_.setPen(pen_); }
    TextPen(const TextPen&) = delete;
    TextPen& operator=(const TextPen&) = delete;

  private:
    QPainter& p_;
    QPen pen_;
};

}  // namespace

// Two passes keep the template's order within each class: for [label, grid, barcode, grid] the
// order is 1, 3, 0, 2.
QList<qsizetype> DrawOrder(const QList<Element>& elements) {
    QList<qsizetype> order;
    order.reserve(elements.size());
    for (qsizetype i = 0; i < elements.size(); ++i)
        if (std::holds_alternative<DataGrid>(elements[i]))
            order << i;
    for (qsizetype i = 0; i < elements.size(); ++i)
        if (!std::holds_alternative<DataGrid>(elements[i]))
            order << i;
    return order;
}

// Scales first, rounds, then adds the whole-pixel origin: with scale 2.5 and origin 10, design 3
// gives round(7.5) = 8, then 18.
int DeviceMapping::X(double designX) const {
    return Round(designX * scaleX) + originX;
}

int DeviceMapping::Y(double designY) const {
    return Round(designY * scaleY) + originY;
}

// The far corner is the element's last design pixel. At scale 2, left 10 and width 50 run from
// X(10) = 20 to X(59) = 118, a QRect 98 wide.
QRect DeviceMapping::Box(int left, int top, int width, int height) const {
    return RectLTRB(X(left), Y(top), X(left + width - 1), Y(top + height - 1));
}

DeviceMapping DeviceMapping::ForZoom(double zoom) {
    DeviceMapping m;
    m.scaleX = m.scaleY = zoom;
    // dpi follows the zoom so that text laid out in inches is drawn at the zoomed size. The
    // origins and pixelsPerDot keep their defaults.
    m.dpiX = m.dpiY = kDesignDpi * zoom;
    m.penWidth = 1;
    return m;
}

QString LabelDesignText(const TextLabel& label) {
    return label.prefix + label.fml + label.suffix;
}

void ElementPainter::StartSheet(QPainter& p, const DeviceMapping& map) {
    QPen pen(Qt::black);
    pen.setWidth(map.penWidth);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.setBackground(Qt::white);
}

const QFont& ElementPainter::Font(const FontSpec& spec, double unitsPerInch) {
    // The colour is not in the key; TextPen applies it. The same spec at text units and at a
    // device's dpi (barcode digits) gives two entries.
    const QString key =
        QStringLiteral("%1|%2|%3|%4").arg(spec.name).arg(spec.height).arg(spec.style).arg(unitsPerInch);
    auto it = fonts_.find(key);
    if (it == fonts_.end())
        it = fonts_.insert(key, TemplateFont(spec, unitsPerInch));
    return *it;
}

namespace {

QSize AutoSizeOf(const QSizeF& textSize) {
    const double unitsPerPixel = kTextUnitsPerInch / kDesignDpi;
    // Turns a measured size in text units back into design pixels, rounding up, then adds the 4
    // and 2 pixels of margin.
    return {static_cast<int>(std::ceil(textSize.width() / unitsPerPixel)) + 4,
            static_cast<int>(std::ceil(textSize.height() / unitsPerPixel)) + 2};
}

// Height available to a text of `designHeight` pixels inside its 1-pixel insets, in text units.
double LayoutHeight(double designHeight) {
    // Like LayoutWidth, but with the 1-pixel top and bottom insets: 2 pixels come off the height.
    return std::max(1.0, (designHeight - 2.0) * kTextUnitsPerInch / kDesignDpi);
}

// The font a label of fixed size prints `text` with: its own, or smaller (down to 6 pt) so
// that the broken lines fit the box instead of being cut off at its edge.
QFont FittedFont(const TextLabel& l, const QString& text, const QFont& font, bool* fits = nullptr) {
    // An automatically sized label takes its text's size, and empty text needs no fitting, so both
    // report a fit with the font unchanged.
    if (l.autoSize || text.isEmpty()) {
        if (fits)
            *fits = true;
        return font;
    }
    const std::optional<int> pixels =
        FittingPixelSize(text, font, LayoutWidth(l.width - 1), LayoutHeight(l.height - 1));
    if (fits)
        *fits = pixels.has_value();
    QFont fitted = font;
    // When no size fits, it falls back to kMinimumFitUnits rounded up, or to the font's own size
    // if that is smaller, and reports no fit.
    fitted.setPixelSize(pixels ? *pixels
                               : std::min(font.pixelSize(), static_cast<int>(std::ceil(kMinimumFitUnits))));
    return fitted;
}

}  // namespace

bool LabelTextFits(const TextLabel& label, const QString& text) {
    bool fits = true;
    // Uses a freshly built font at text units instead of a painter's cache, so the check needs no
    // ElementPainter.
    FittedFont(label, text, TemplateFont(label.font, kTextUnitsPerInch), &fits);
    return fits;
}

QSize LabelAutoSize(const TextLabel& label, const QString& text) {
    return AutoSizeOf(MeasureText(text, TemplateFont(label.font, kTextUnitsPerInch)));
}

QRect ElementPainter::DrawLabel(QPainter& p, const DeviceMapping& map, const TextLabel& l,
                                const QString& text, std::optional<int> followTop) {
    // Label text is always laid out in text units; the device's dpi reaches DrawBoxText separately
    // to map those units to pixels.
    const QFont& font = Font(l.font, kTextUnitsPerInch);
    int left = l.left, width = l.width, height = l.height;
    const QSizeF size = l.autoSize ? MeasureText(text, font) : QSizeF();
    if (l.autoSize) {
        // The label takes the size of the text it prints (one line per explicit line break,
        // width + 4 and height + 2 design pixels); a right-aligned label keeps its right edge.
        const QSize autoSize = AutoSizeOf(size);
        width = autoSize.width();
        height = autoSize.height();
        if (l.alignment == 1)
            left = l.left + l.width - width;
    }
    QRect box = map.Box(left, l.top, width, height);
    if (l.autoSize) {
        // On a coarse device the 5-pixel insets could eat into the text: widen the box so
        // the text always fits whole inside them.
        const int needed = static_cast<int>(std::ceil(size.width() * map.dpiX / kTextUnitsPerInch)) + 11;
        if (box.width() < needed) {
            // A right-aligned label grows to the left, so its right edge stays put.
            if (l.alignment == 1)
                box.setLeft(box.left() + box.width() - needed);
            else
                box.setWidth(needed);
        }
    }
    if (l.followGrid && followTop) {
        const int top = *followTop;
        // Keeps the left and width from Box but starts at followTop, with the design height minus
        // 1 scaled to device rows.
        box = RectLTRB(box.left(), top, box.left() + box.width(), top + Round((height - 1) * map.scaleY));
    }
    // right and bottom lie one past QRect's right() and bottom(), so the borders fall on the edges
    // of the rect that is returned.
    const int right = box.left() + box.width(), bottom = box.top() + box.height();
    if (!l.transparent)
        p.fillRect(box, Qt::white);
    if (l.drawTop)
        p.drawLine(box.left(), box.top(), right, box.top());
    if (l.drawRight)
        p.drawLine(right, box.top(), right, bottom);
    if (l.drawBottom)
        p.drawLine(box.left(), bottom, right, bottom);
    if (l.drawLeft)
        p.drawLine(box.left(), box.top(), box.left(), bottom);
    // The colour lasts until the function returns, covering only the text drawn below.
    const TextPen pen(p, l.font.color);
    // An automatically sized label holds its text on the lines it was measured with; one of
    // fixed size shrinks its text to fit.
    DrawBoxText(p, Inset(box), text, FittedFont(l, text, font), l.autoSize ? 1e9 : LayoutWidth(width - 1),
                {!l.autoSize, l.layout, l.alignment}, map.dpiX, map.dpiY);
    return QRect(QPoint(box.left(), box.top()), QPoint(right, bottom));
}

bool ElementPainter::DrawBarcode(QPainter& p, const DeviceMapping& map, const Barcode& b, const QString& data,
                                 NoData noData) {
    const bool blank = data.trimmed().isEmpty();
    const bool sample = noData == NoData::ShowsSample;
    const QRect box = Inset(map.Box(b.left, b.top, b.width, b.height));
    if (b.IsQrCode()) {
        std::optional<QrSymbol> symbol = blank ? std::nullopt : EncodeQrCode(data, b.qrLevel);
        // true when the data encoded or there was none, so only refused data that is not blank
        // yields false, sample or not.
        const bool held = symbol.has_value() || blank;
        // The sample is encoded only when the data gave no symbol.
        if (!symbol && sample)
            symbol = EncodeQrCode(QStringLiteral("123456789012"), b.qrLevel);
        if (symbol)
            DrawQrCode(p, box, *symbol, map.pixelsPerDot);
        return held;
    }
    const BarcodeOptions options{b.barCodeType, b.addCheckChar, b.showCode, b.tallGuardBars};
    bool used = false;
    // With a sample, the flag EncodeOrFallback sets through `used` becomes the return value.
    // Otherwise blank data encodes nothing and other data must encode.
    const std::optional<BarcodeSymbol> symbol = sample  ? EncodeOrFallback(data, options, &used)
                                                : blank ? std::nullopt
                                                        : EncodeBarcode(data, options);
    if (symbol) {
        QFont font = Font(b.font, map.dpiY);
        // A page scaled more across than down (a printer's calibration) scales the digits
        // alike, as it does the labels' text.
        if (std::abs(map.dpiX - map.dpiY) > 1e-6 && map.dpiY > 0)
            font.setStretch(std::clamp(Round(100 * map.dpiX / map.dpiY), 1, 4000));
        print::DrawBarcode(p, box, *symbol, options, font, map.pixelsPerDot);
    }
    return blank || (sample ? used : symbol.has_value());
}

void ElementPainter::DrawPicture(QPainter& p, const DeviceMapping& map, const Picture& pic) {
    const QString file = pic.fileName.trimmed();
    // Draws nothing when the file name is blank, no image is loaded, or the file is no longer a
    // regular file, even if an image is held.
    if (file.isEmpty() || pic.image.isNull() || !QFileInfo(file).isFile())
        return;
    // Scaled to fit its box with its proportions kept, from the box's top-left corner: the
    // designer shows it so, and paper must show what the designer showed.
    const QRect box = Inset(map.Box(pic.left, pic.top, pic.width, pic.height));
    if (box.width() <= 0 || box.height() <= 0)
        return;
    // A 200×100 image in a 50×50 box is drawn 50×25 from the box's top-left corner.
    const QSizeF size = QSizeF(pic.image.size()).scaled(QSizeF(box.size()), Qt::KeepAspectRatio);
    p.drawImage(QRectF(QPointF(box.topLeft()), size), pic.image);
}

int ElementPainter::GridLineTop(const DeviceMapping& map, const DataGrid& g, int line) {
    return map.Y(g.top + g.HeaderRows() * g.titleRowHeight + static_cast<double>(line) * g.bodyRowHeight);
}

void ElementPainter::DrawGridLine(QPainter& p, const DeviceMapping& map, const DataGrid& g, int set,
                                  int lineTop, int lineBottom, const QStringList& cells) {
    // The column list repeats once per column set, each column taking width / cs. The floor of 1
    // avoids division by zero.
    const double cs = std::max(1, g.columnsCount);
    const double sx = map.scaleX;
    // A width sum of 600 with cs 2 at scale 1 shifts set 1 by 300 device pixels.
    const int offset = set * Round(g.ColumnWidthSum() / cs * sx);
    const QFont& font = Font(g.font, kTextUnitsPerInch);
    const TextPen pen(p, g.font.color);
    double before = 0;
    for (qsizetype i = 0; i < g.columns.size(); ++i) {
        const GridColumn& c = g.columns[i];
        // Hidden columns (width 0) and columns without a cell text draw nothing, but their width
        // still moves `before` on.
        if (c.width > 0 && i < cells.size()) {
            const int x1 = Round((before / cs + g.left) * sx) + map.originX + offset;
            const int x2 = Round((c.width / cs + before / cs + g.left) * sx) + map.originX + offset;
            DrawBoxText(p, Inset(RectLTRB(x1, lineTop, x2, lineBottom)), cells[i], font,
                        LayoutWidth(c.width / cs), {true, 1, c.align}, map.dpiX, map.dpiY);
        }
        before += c.width;
    }
}

void ElementPainter::DrawGridHeader(QPainter& p, const DeviceMapping& map, const DataGrid& g) {
    const int cs = std::max(1, g.columnsCount);
    const int hr = g.HeaderRows();
    const double sx = map.scaleX;
    const int y0 = map.Y(g.top);
    const int rowH = Round(g.titleRowHeight * map.scaleY);
    const int hh = rowH * hr;
    // ym divides the upper caption row from the lower one when there are two header rows.
    const int ym = y0 + rowH;
    const QFont& font = Font(g.titleFont, kTextUnitsPerInch);
    const TextPen pen(p, g.titleFont.color);
    auto caption = [&](int x, int top, int w, int bottom, const QString& text, int align) {
        DrawBoxText(p, Inset(RectLTRB(x, top, x + w, bottom)), text, font, 1e9, {false, 1, align}, map.dpiX,
                    map.dpiY);
    };
    for (int s = 0; s < cs; ++s) {
        // Each column set repeats the header, shifted right by one set's width.
        int x = map.X(g.left) + s * Round(g.ColumnWidthSum() / static_cast<double>(cs) * sx);
        struct Group {
            int x = 0, w = 0;
            QString aux;
        };
        std::optional<Group> group;
        auto closeGroup = [&] {
            if (group)
                caption(group->x, y0, group->w, ym, group->aux, 2);
            group.reset();
        };
        for (const GridColumn& c : g.columns) {
            if (c.width <= 0)
                continue;
            if (hr == 1) {
                // With one header row every caption spans the full header height.
                const int cw = Round(c.width / static_cast<double>(cs) * sx);
                caption(x, y0, cw, y0 + hh, c.caption, c.capAlign);
                x += cw;
                continue;
            }
            const int cw = Round(c.width * sx / cs);
            // A member joins the open group: its lower caption is drawn now, and its width widens
            // the group's shared upper caption, which closeGroup draws.
            if (c.clmFlag == kGroupMember && group) {
                group->w += cw;
                caption(x, ym, cw, y0 + hh, c.caption, c.capAlign);
            } else {
                closeGroup();
                // A single title takes both rows; a double title has its own upper and lower
                // caption.
                if (c.clmFlag == kSingleTitle) {
                    caption(x, y0, cw, y0 + hh, c.caption, c.capAlign);
                } else if (c.clmFlag == kDoubleTitle) {
                    caption(x, y0, cw, ym, c.auxCap, c.capAlign);
                    caption(x, ym, cw, y0 + hh, c.caption, c.capAlign);
                } else {
                    caption(x, ym, cw, y0 + hh, c.caption, c.capAlign);
                    group = Group{x, cw, c.auxCap};
                }
            }
            x += cw;
        }
        // Closes a group still open at the last column of this set.
        closeGroup();
    }
}

void ElementPainter::DrawGridRuling(QPainter& p, const DeviceMapping& map, const DataGrid& g, int bodyRows) {
    if (!g.printGridLine)
        return;
    const double cs = std::max(1, g.columnsCount);
    const int hr = g.HeaderRows();
    const double sx = map.scaleX;
    const int sw = g.ColumnWidthSum();
    const int xl = map.X(g.left);
    const int xr = map.X(g.left + sw);
    const int yt = map.Y(g.top);
    const int yb = map.Y(g.top + hr * g.titleRowHeight + bodyRows * g.bodyRowHeight);
    const int ym = map.Y(g.top) + Round(g.titleRowHeight * map.scaleY);
    // One outer rectangle spans every column set and every body row; it also draws the right edge
    // of the last column.
    p.drawRect(RectLTRB(xl, yt, xr, yb));

    // Lines under the groups' upper captions (first column set).
    if (hr == 2) {
        double before = 0;
        std::optional<std::pair<double, double>> group;  // start, width in design pixels
        auto close = [&] {
            if (group) {
                const int y = map.Y(g.top + g.titleRowHeight);
                p.drawLine(map.X(group->first / cs + g.left), y,
                           map.X((group->first + group->second) / cs + g.left), y);
            }
            group.reset();
        };
        for (const GridColumn& c : g.columns) {
            // Zero-width columns are not skipped here, so they widen a group by nothing.
            if (c.clmFlag == kGroupMember && group)
                group->second += c.width;
            else {
                close();
                // Passing false makes a member that reaches this branch start a group, as it does
                // in the header.
                if (ActsAsGroupStart(c.clmFlag, false))
                    group = std::make_pair(before, static_cast<double>(c.width));
            }
            before += c.width;
        }
        close();
    }

    // Drawn at the top of each body row, across all sets plus one pixel; row 0's line is the
    // bottom of the header.
    const int lineWidth = Round(sw * sx) + 1;
    for (int r = 0; r < bodyRows; ++r) {
        const int y = map.Y(g.top + hr * g.titleRowHeight + r * g.bodyRowHeight);
        p.drawLine(xl, y, xl + lineWidth, y);
    }

    const int sets = static_cast<int>(cs);
    for (int s = 0; s < sets; ++s) {
        const int offset = s * Round(sw / cs * sx);
        double before = 0;
        bool groupOpen = false;
        for (int i = 0; i < g.columns.size(); ++i) {
            const GridColumn& c = g.columns[i];
            // groupOpen stays true through a group start and its members and turns false at any
            // other column.
            const bool start = ActsAsGroupStart(c.clmFlag, groupOpen);
            const bool member = c.clmFlag == kGroupMember && groupOpen;
            groupOpen = start || member;
            const bool nextIsMember = i + 1 < g.columns.size() && g.columns[i + 1].clmFlag == kGroupMember;
            before += c.width;
            // The last column of the last set has no divider, because the outer rectangle already
            // draws that edge.
            if (c.width <= 0 || (s == sets - 1 && i == g.columns.size() - 1))
                continue;
            const int x = Round((before / cs + g.left) * sx) + map.originX + offset;
            // Inside a group with more members to follow, the divider starts at ym, below the
            // group's shared upper caption, instead of at the top.
            const bool inside = hr == 2 && (start || member) && nextIsMember;
            p.drawLine(x, inside ? ym : yt, x, yb);
        }
    }
}

}  // namespace tovana::print
