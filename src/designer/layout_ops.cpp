/*
 * Computes the designer's editing operations on template elements: aligning, spacing, resizing and
 * moving lists of elements, hit-testing and dragging a data grid, picking labels inside an
 * ellipse, and making new elements with default sizes. Align, Distribute and Moved take the list
 * by value and return the edited copy; positions are read through BoxOf, which uses each element's
 * bounds, and written through setters that reach every element kind. Grids are never given a width
 * or height here, since theirs follow from their columns and rows.
 */
#include "designer/layout_ops.h"

#include <QImageReader>
#include <QRandomGenerator>
#include <QRectF>

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace tovana::designer {

using templates::DataGrid;
using templates::Element;
using templates::TextLabel;

namespace {

// Geometry of a selectable element (label, barcode, picture); grids report their derived size.
struct Box {
    int left, top, width, height;
};

Box BoxOf(const Element& e) {
    const QRect r = templates::ElementBounds(e);
    return {r.left(), r.top(), r.width(), r.height()};
}

void SetLeft(Element& e, int v) {
    std::visit([v](auto& x) { x.left = v; }, e);
}
void SetTop(Element& e, int v) {
    std::visit([v](auto& x) { x.top = v; }, e);
}
void SetWidth(Element& e, int v) {
    std::visit(
        [v](auto& x) {
            if constexpr (!std::is_same_v<std::decay_t<decltype(x)>, DataGrid>)
                x.width = v;
        },
        e);
}
void SetHeight(Element& e, int v) {
    std::visit(
        [v](auto& x) {
            if constexpr (!std::is_same_v<std::decay_t<decltype(x)>, DataGrid>)
                x.height = v;
        },
        e);
}

// Positions of the elements sorted by a key, ties in their given order.
QList<qsizetype> SortedBy(const QList<Element>& els, int (*key)(const Box&)) {
    QList<qsizetype> order;
    for (qsizetype i = 0; i < els.size(); ++i)
        order << i;
    // Sorts positions, not elements, so callers can move elements in place; stable_sort keeps
    // equal keys in list order.
    std::stable_sort(order.begin(), order.end(),
                     [&](qsizetype a, qsizetype b) { return key(BoxOf(els[a])) < key(BoxOf(els[b])); });
    return order;
}

int LeftKey(const Box& b) {
    return b.left;
}
int TopKey(const Box& b) {
    return b.top;
}

// 平均分布 along one axis: the first and last keep their places, each one in between is one
// step after the one before it.
void Even(QList<Element>& els, bool horizontal) {
    if (els.size() < 3)
        return;
    const QList<qsizetype> order = SortedBy(els, horizontal ? LeftKey : TopKey);
    auto pos = [&](qsizetype i) { return horizontal ? BoxOf(els[i]).left : BoxOf(els[i]).top; };
    // Integer step from first to last: lefts 10 and 101 over four elements give a step of 30, so
    // the middle two go to 40 and 70 while the last stays at 101.
    const int step = (pos(order.last()) - pos(order.first())) / int(order.size() - 1);
    for (qsizetype k = 1; k + 1 < order.size(); ++k) {
        // Built on the previous element's already moved position, so the steps chain on from the
        // first.
        const int v = step + pos(order[k - 1]);
        horizontal ? SetLeft(els[order[k]], v) : SetTop(els[order[k]], v);
    }
}

}  // namespace

QList<Element> Align(QList<Element> els, HAlign h, VAlign v) {
    if (els.size() < 2)
        return els;
    // The first element is the reference and never moves for edge alignment; for right alignment a
    // reference at 100 with width 50 puts an element 30 wide at 120.
    const Box ref = BoxOf(els.first());
    for (qsizetype i = 1; i < els.size(); ++i) {
        const Box b = BoxOf(els[i]);
        if (h == HAlign::Left)
            SetLeft(els[i], ref.left);
        else if (h == HAlign::Right)
            SetLeft(els[i], ref.left + ref.width - b.width);
        if (v == VAlign::Top)
            SetTop(els[i], ref.top);
        else if (v == VAlign::Bottom)
            SetTop(els[i], ref.top + ref.height - b.height);
    }
    // Even spacing runs after the edge alignment and sorts all elements, the first included.
    if (h == HAlign::Even)
        Even(els, true);
    if (v == VAlign::Even)
        Even(els, false);
    return els;
}

QList<Element> Distribute(QList<Element> els, Scale height, Scale width, Chain chain) {
    if (els.isEmpty())
        return els;
    auto scale = [&els](Scale s, bool heights) {
        if (s == Scale::None)
            return;
        int target = heights ? BoxOf(els.first()).height : BoxOf(els.first()).width;
        for (const Element& e : els) {
            const int v = heights ? BoxOf(e).height : BoxOf(e).width;
            // The target is the smallest or largest size among all elements; grids count toward it
            // though they are not resized.
            target = s == Scale::ToSmallest ? std::min(target, v) : std::max(target, v);
        }
        for (Element& e : els)
            heights ? SetHeight(e, target) : SetWidth(e, target);
    };
    scale(height, true);
    scale(width, false);
    if (chain != Chain::None) {
        const bool horizontal = chain == Chain::Horizontal;
        // The order is taken once, before any move, then each element is placed from its
        // predecessor's new box.
        const QList<qsizetype> order = SortedBy(els, horizontal ? LeftKey : TopKey);
        for (qsizetype k = 1; k < order.size(); ++k) {
            const Box prev = BoxOf(els[order[k - 1]]);
            // The next element starts on the previous one's last pixel, so neighbours share a
            // border line: a box at 10 with width 50 puts the next at 59.
            if (horizontal)
                SetLeft(els[order[k]], prev.left + prev.width - 1);
            else
                SetTop(els[order[k]], prev.top + prev.height - 1);
        }
    }
    return els;
}

QList<Element> Moved(QList<Element> els, int dx, int dy) {
    for (Element& e : els) {
        const Box b = BoxOf(e);
        SetLeft(e, b.left + dx);
        SetTop(e, b.top + dy);
    }
    return els;
}

GridHit HitGrid(const DataGrid& g, QPoint pos) {
    GridHit hit;
    const int x = pos.x(), y = pos.y();
    const int width = g.Width(), height = g.Height();
    const bool inside = x >= g.left && x < g.left + width && y >= g.top && y < g.top + height;
    // Header height: two title rows plus 3 pixels, or one title row plus 2.
    const int headerBottom = g.HeaderRows() == 2 ? 2 * g.titleRowHeight + 3 : g.titleRowHeight + 2;
    if (inside && y < g.top + headerBottom) {
        int sum = 0;
        for (qsizetype i = 0; i < g.columns.size(); ++i) {
            sum += g.columns[i].width;
            const int border = g.left + sum;
            // Borders are running sums of column widths; the scan stops at the first border more
            // than 3 pixels right of x.
            if (border - 3 > x)
                break;
            // A border within 3 pixels either side of x hits; when several do, the last one wins,
            // and zero-width columns never hit.
            if (g.columns[i].width > 0 && x <= border + 3)
                hit.column = int(i);
        }
        if (hit.column >= 0) {
            hit.mode = 2;
            return hit;
        }
    }
    // The grab area is the grid grown by 3 pixels on each side; the 6 pixels at each edge of it (3
    // outside the grid, 3 inside) are zones 0 and 2, the rest zone 1.
    const int gl = g.left - 3, gt = g.top - 3, gr = g.left + width + 3, gb = g.top + height + 3;
    if (x >= gl && x < gr && y >= gt && y < gb) {
        hit.mode = 1;
        hit.zoneX = x < gl + 6 ? 0 : (x < gr - 6 ? 1 : 2);
        hit.zoneY = y < gt + 6 ? 0 : (y < gb - 6 ? 1 : 2);
    }
    return hit;
}

bool DragGrid(DataGrid& g, const GridHit& hit, int dx, int dy, bool* heightTaken) {
    *heightTaken = false;
    if (hit.zoneX == 1 && hit.zoneY == 1) {
        g.left += dx;
        g.top += dy;
        *heightTaken = true;
        return true;
    }
    int left = g.left, top = g.top, width = g.Width(), height = g.Height();
    if (hit.zoneX == 0) {
        left += dx;
        width -= dx;
    } else if (hit.zoneX == 2) {
        width += dx;
    }
    if (hit.zoneY == 0) {
        top += dy;
        height -= dy;
    } else if (hit.zoneY == 2) {
        height += dy;
    }
    if (width <= 0 || height <= 0)
        return false;

    // Width: the last column takes what the others leave. A grid without columns has no
    // width of its own (it is 120 pixels wide), so its width stays.
    if (hit.zoneX != 1 && !g.columns.isEmpty()) {
        int others = 0;
        for (qsizetype i = 0; i + 1 < g.columns.size(); ++i)
            others += std::max(0, g.columns[i].width);
        // With other columns summing 40, a new width of 121 makes the last column 80; a last
        // column of 1 or less refuses the width change and keeps the left edge.
        const int last = width - others - 1;
        if (last > 1) {
            g.columns.last().width = last;
            g.left = left;
        }
    }
    // Height: whole body rows (or header rows when there is no body row).
    if (hit.zoneY != 1) {
        const int f = g.HeaderRows();
        if (g.bodyRowCount > 0) {
            const int body = height - f * g.titleRowHeight;
            // Only whole rows are accepted: one title row of 20, three body rows and a new height
            // of 110 give body rows of 30; 111 changes nothing.
            if (body > 0 && body % g.bodyRowCount == 0) {
                g.bodyRowHeight = body / g.bodyRowCount;
                *heightTaken = true;
            }
        } else if (height % f == 0) {
            g.titleRowHeight = height / f;
            *heightTaken = true;
        }
        // The top moves only with an accepted height, so a refused drag on the top edge leaves the
        // grid where it was.
        if (*heightTaken)
            g.top = top;
    }
    // True even when neither size was accepted; *heightTaken tells the caller whether the height
    // was.
    return true;
}

bool DragColumnBorder(DataGrid& g, int column, int newWidth) {
    if (column < 0 || column >= g.columns.size() || newWidth <= 1)
        return false;
    g.columns[column].width = newWidth;
    return true;
}

bool RectMeetsEllipse(const QRectF& rect, const QRectF& band) {
    // band is the bounding box of the ellipse; an empty one meets nothing.
    const double rx = band.width() / 2, ry = band.height() / 2;
    if (rx <= 0 || ry <= 0)
        return false;
    const QPointF c = band.center();
    // In units of the radii the ellipse is the unit circle and the rectangle stays a
    // rectangle: they meet when the rectangle's point nearest the centre lies within 1.
    const double nx = (std::clamp(c.x(), rect.left(), rect.right()) - c.x()) / rx;
    const double ny = (std::clamp(c.y(), rect.top(), rect.bottom()) - c.y()) / ry;
    // For band (0, 0, 100, 50): rect (80, 0, 20, 10) has nearest point (80, 10), nx = 0.6, ny =
    // -0.6, sum 0.72, so they meet; rect (95, 0, 20, 10) gives 0.81 + 0.36 = 1.17 and does not.
    return nx * nx + ny * ny <= 1.0;
}

QList<int> LabelsInEllipse(const templates::Template& tpl, const QRect& band) {
    QList<int> ids;
    // Normalized so that a band dragged up or left works the same; only text labels are tested.
    const QRectF b = QRectF(band.normalized());
    for (const Element& e : tpl.elements)
        if (const auto* l = std::get_if<TextLabel>(&e))
            if (RectMeetsEllipse(QRectF(l->left, l->top, l->width, l->height), b))
                ids << l->id;
    return ids;
}

QPoint RandomNewPosition(QSize canvas) {
    auto pick = [](int extent) {
        // Up to 35% of each side: an 800-pixel width gives an x from 10 to 279; a side too small
        // for that range gives 10.
        const int high = int(std::lround(0.35 * extent));
        return high > 10 ? int(QRandomGenerator::global()->bounded(10, high)) : 10;
    };
    return {pick(canvas.width()), pick(canvas.height())};
}

TextLabel NewLabel(QPoint pos) {
    TextLabel l;
    l.left = pos.x();
    l.top = pos.y();
    l.width = 150;
    l.height = 20;
    l.font.name = QStringLiteral("宋体");
    l.font.height = -15;  // 11 points at 96 per inch
    return l;
}

templates::Barcode NewBarcode(QPoint pos) {
    templates::Barcode b;
    b.left = pos.x();
    b.top = pos.y();
    b.width = 200;
    b.height = 75;
    return b;
}

templates::Barcode NewQrCode(QPoint pos) {
    templates::Barcode b;
    b.barCodeType = templates::kQrCode;
    b.left = pos.x();
    b.top = pos.y();
    b.width = b.height = 100;
    return b;
}

DataGrid NewGrid(QPoint pos, const QString& name) {
    DataGrid g;
    g.name = name;
    g.left = pos.x();
    g.top = pos.y();
    return g;
}

templates::Picture NewPicture(const QString& fileName) {
    templates::Picture p;
    p.fileName = fileName;
    p.width = 105;
    p.height = 105;
    QImageReader reader(fileName);
    // A file that cannot be read leaves a null image while the file name is still kept.
    p.image = reader.read();
    return p;
}

TextLabel PastedCopy(const TextLabel& source) {
    TextLabel l = source;
    // Id 0 so the copy does not carry its source's id; the 20-pixel offset keeps it from covering
    // the source, and it no longer follows a grid.
    l.id = 0;
    l.left += 20;
    l.top += 20;
    l.followGrid = false;
    return l;
}

QSize CanvasSize(int paperWidth, int paperLength) {
    // Paper sizes are taken as hundredths of a centimetre: 2100 is 21 cm, 793.7 pixels at 96 per
    // inch, so 794.
    return {int(std::lround(paperWidth / 100.0 * 96 / 2.54)),
            int(std::lround(paperLength / 100.0 * 96 / 2.54))};
}

}  // namespace tovana::designer
