#pragma once
// One painter of template elements for every target. The page loop of a print job and the
// designer's canvas both draw labels, grids, barcodes and pictures through it, so the
// canvas shows what the printer prints, broken into the same lines at every zoom.
//
// The painter holds no job state: it takes an element, the texts to show (already
// evaluated by the caller) and a device mapping, and draws onto a QPainter. It only keeps
// the fonts it has built, because building them again for every element would load the
// font files' glyphs again and again.
#include <QFont>
#include <QHash>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>

#include "print/page_geometry.h"  // kDesignDpi
#include "templates/template_model.h"

class QPainter;

namespace tovana::print {

// How design pixels (96 per inch, origin at the paper's top-left corner) land on a device:
// the design point (x, y) is the device point (round(x * scaleX) + originX,
// round(y * scaleY) + originY).
struct DeviceMapping {
    double scaleX = 1, scaleY = 1;  // device pixels per design pixel
    int originX = 0;                // device x of design x = 0 (the left margin when printing)
    int originY = 0;                // device y of design y = 0 (the band's top when printing)
    double dpiX = 96, dpiY = 96;    // device pixels per inch
    int penWidth = 1;               // width of every printed line
    // Device pixels per dot of the printer: barcode modules are whole dots of it. 1 where the
    // device's pixels are the printer's dots; more where a queue rasterises the job at a
    // coarser resolution; less on a screen that shows what such a printer prints.
    double pixelsPerDot = 1;

    int X(double designX) const;
    int Y(double designY) const;
    // The device box of an element: from (X(left), Y(top)) to
    // (X(left + width - 1), Y(top + height - 1)).
    QRect Box(int left, int top, int width, int height) const;

    // A screen canvas at `zoom` (1.0 is 100 %): design pixel (0, 0) at device (0, 0).
    static DeviceMapping ForZoom(double zoom);
};

// The order in which the elements of a template stack on a page, bottom first, as indexes
// into `elements`: every data grid first (its body lines, header and ruling lie under
// everything else), then labels, barcodes and pictures in the template's order, later ones
// on top. The page loop of a print job and the designer's canvas both draw in this order, so
// what overlaps what on paper is what the designer shows; the canvas picks the topmost
// element under the pointer by it too.
QList<qsizetype> DrawOrder(const QList<templates::Element>& elements);

// Calls `draw` with each element in DrawOrder.
template <class Draw>
void ForEachElementInDrawOrder(const QList<templates::Element>& elements, Draw&& draw) {
    for (const qsizetype i : DrawOrder(elements))
        draw(elements[i]);
}

// The text a label shows in the designer: prefix + formula + suffix.
QString LabelDesignText(const templates::TextLabel& label);

// The size in design pixels that an automatically sized label takes for `text`: the text on
// one line (explicit line breaks kept), width + 4 and height + 2.
QSize LabelAutoSize(const templates::TextLabel& label, const QString& text);

// Whether the text of a label of fixed size fits its box, shrunk to 6 pt at the smallest
// (an automatically sized label always fits).
bool LabelTextFits(const templates::TextLabel& label, const QString& text);

class ElementPainter {
  public:
    // Pen of the mapping's width in black, no brush, white background: the state every
    // sheet starts with; all lines are drawn with this pen.
    static void StartSheet(QPainter& painter, const DeviceMapping& map);

    // A label showing `text` (prefix + value + suffix as it is printed). A label that is not
    // transparent is filled white; its border lines follow; the text is laid out in
    // device-independent units inside the box shrunk by 5 device pixels left and right and 1
    // top and bottom. An automatically sized label takes the size of `text` (a right-aligned
    // one keeps its right edge). `followTop`: the device y where a FollowGrid label starts
    // (the bottom of the last printed body line); without it every label stays at its top.
    // Returns the device box the label took: its border lines lie on the box's edges
    // (QRect::right() and bottom() included).
    QRect DrawLabel(QPainter& painter, const DeviceMapping& map, const templates::TextLabel& label,
                    const QString& text, std::optional<int> followTop = std::nullopt);

    // What a barcode without data of its own shows: the designer shows the sample code
    // "123456789012"; paper shows nothing, since a made-up number must never scan.
    enum class NoData { PrintsNothing, ShowsSample };

    // A barcode encoding `data`. Blank data, or data the symbology refuses, draws nothing or
    // the sample code as `noData` says. Returns false when data that is not blank was
    // refused.
    bool DrawBarcode(QPainter& painter, const DeviceMapping& map, const templates::Barcode& barcode,
                     const QString& data, NoData noData);

    // A picture scaled into its box with its proportions kept, at the box's top-left corner;
    // nothing when its file is gone or it holds no image.
    void DrawPicture(QPainter& painter, const DeviceMapping& map, const templates::Picture& picture);

    // One body line of column set `set` between the device rows `lineTop` and `lineBottom`;
    // `cells` holds the text of each column of the grid, in column order.
    void DrawGridLine(QPainter& painter, const DeviceMapping& map, const templates::DataGrid& grid, int set,
                      int lineTop, int lineBottom, const QStringList& cells);
    // The header captions of every column set.
    void DrawGridHeader(QPainter& painter, const DeviceMapping& map, const templates::DataGrid& grid);
    // The ruling of the grid over `bodyRows` body rows, when the grid prints its lines.
    void DrawGridRuling(QPainter& painter, const DeviceMapping& map, const templates::DataGrid& grid,
                        int bodyRows);

    // The device-y top of body line `line` (0-based) of a grid.
    static int GridLineTop(const DeviceMapping& map, const templates::DataGrid& grid, int line);

    // The font of an element with its pixel size in `unitsPerInch`, built once.
    const QFont& Font(const templates::FontSpec& spec, double unitsPerInch);

  private:
    QHash<QString, QFont> fonts_;
};

}  // namespace tovana::print
