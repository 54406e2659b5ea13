#pragma once
// The arithmetic of the designer's editing operations, on element values: align, distribute,
// nudge, the grid's drag zones and its edge and column-border drags, band selection, new
// elements and pasted copies. Pure functions; the window turns their results into one
// document step each.
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

#include "templates/template_model.h"

namespace tovana::designer {

// 对齐: the first element is the reference.
enum class HAlign { None, Left, Right, Even };  // group "垂直": 不改变 / 左对齐 / 右对齐 / 平均分布
enum class VAlign { None, Top, Bottom, Even };  // group "水平": 不改变 / 上对齐 / 下对齐 / 平均分布
QList<templates::Element> Align(QList<templates::Element> selection, HAlign h, VAlign v);

// 分布: height scaling, width scaling, then chaining edge to edge.
enum class Scale { None, ToSmallest, ToLargest };
enum class Chain { None, Horizontal, Vertical };
QList<templates::Element> Distribute(QList<templates::Element> selection, Scale height, Scale width,
                                     Chain chain);

// Moves the elements by (dx, dy).
QList<templates::Element> Moved(QList<templates::Element> elements, int dx, int dy);

// Where a press hits the selected grid.
struct GridHit {
    int mode = 0;     // 0 outside, 1 moving or resizing the grid, 2 a column border
    int zoneX = 1;    // 0 left edge, 1 inner part, 2 right edge
    int zoneY = 1;    // 0 top edge, 1 inner part, 2 bottom edge
    int column = -1;  // mode 2: the column whose width is dragged
};
GridHit HitGrid(const templates::DataGrid& grid, QPoint pos);

// One step of dragging the grid by (dx, dy) in the zones of `hit`. Returns false when the
// step is refused (size not positive); `heightTaken` tells whether the height part was
// accepted (only then does the drag's reference point move vertically).
bool DragGrid(templates::DataGrid& grid, const GridHit& hit, int dx, int dy, bool* heightTaken);

// Gives the column the new width when it exceeds 1; false when refused.
bool DragColumnBorder(templates::DataGrid& grid, int column, int newWidth);

// The ids of the text labels whose bounds intersect the ellipse inscribed in `band`.
QList<int> LabelsInEllipse(const templates::Template& tpl, const QRect& band);

// True when the rectangle meets the ellipse inscribed in `band`.
bool RectMeetsEllipse(const QRectF& rect, const QRectF& band);

// Where the new-element menu places an element on a canvas of this size: left in
// [10, 0.35 x width), top in [10, 0.35 x height), at random.
QPoint RandomNewPosition(QSize canvas);

// New elements of the new-element menu at `pos`. A new picture has a null image when its
// file cannot be read.
templates::TextLabel NewLabel(QPoint pos);
templates::Barcode NewBarcode(QPoint pos);
// A new QR code: 100 x 100 pixels at level M.
templates::Barcode NewQrCode(QPoint pos);
templates::DataGrid NewGrid(QPoint pos, const QString& name);
templates::Picture NewPicture(const QString& fileName);

// The copy of a label that paste places 20 pixels right of and below its source.
templates::TextLabel PastedCopy(const templates::TextLabel& source);

// The canvas size in design pixels of a paper in 0.1 mm (96 per inch).
QSize CanvasSize(int paperWidth, int paperLength);

}  // namespace tovana::designer
