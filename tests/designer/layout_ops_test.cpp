#include <gtest/gtest.h>

#include "designer/layout_ops.h"

namespace tovana::designer {
namespace {

using templates::DataGrid;
using templates::Element;
using templates::GridColumn;
using templates::TextLabel;

TextLabel Label(int left, int top, int width = 65, int height = 17) {
    TextLabel l;
    l.left = left, l.top = top, l.width = width, l.height = height;
    return l;
}

QList<QRect> Rects(const QList<Element>& els) {
    QList<QRect> r;
    for (const Element& e : els)
        r << templates::ElementBounds(e);
    return r;
}

TEST(LayoutOps, AlignAndDistributeArithmetic) {
    templates::Barcode wide;
    wide.left = 30, wide.top = 5, wide.width = 200, wide.height = 50;
    const struct {
        const char* what;
        QList<Element> in;
        std::function<QList<Element>(QList<Element>)> op;
        QList<QRect> out;
    } cases[] = {
        {"平均分布 horizontal: step (101-10)/2 = 45",
         {Label(10, 0), Label(50, 0), Label(101, 0)},
         [](auto e) { return Align(e, HAlign::Even, VAlign::None); },
         {{10, 0, 65, 17}, {55, 0, 65, 17}, {101, 0, 65, 17}}},
        {"平均分布 sorts by position, ties in selection order, step truncates",
         {Label(100, 0), Label(0, 0), Label(0, 9), Label(50, 0)},
         [](auto e) { return Align(e, HAlign::Even, VAlign::None); },
         {{100, 0, 65, 17}, {0, 0, 65, 17}, {33, 9, 65, 17}, {66, 0, 65, 17}}},
        {"平均分布 vertical",
         {Label(0, 90), Label(0, 0), Label(0, 10)},
         [](auto e) { return Align(e, HAlign::None, VAlign::Even); },
         {{0, 90, 65, 17}, {0, 0, 65, 17}, {0, 45, 65, 17}}},
        {"左对齐 and 下对齐 against the first selected",
         {Label(40, 100, 65, 20), Label(10, 0, 30, 10), Element(wide)},
         [](auto e) { return Align(e, HAlign::Left, VAlign::Bottom); },
         {{40, 100, 65, 20}, {40, 110, 30, 10}, {40, 70, 200, 50}}},
        {"右对齐 and 上对齐",
         {Label(40, 100, 65, 20), Label(10, 0, 30, 10)},
         [](auto e) { return Align(e, HAlign::Right, VAlign::Top); },
         {{40, 100, 65, 20}, {75, 100, 30, 10}}},
        {"水平首尾相连: neighbours share one pixel column",
         {Label(300, 0, 100), Label(0, 0, 100)},
         [](auto e) { return Distribute(e, Scale::None, Scale::None, Chain::Horizontal); },
         {{99, 0, 100, 17}, {0, 0, 100, 17}}},
        {"scale to the largest height and smallest width, then 垂直首尾相连",
         {Label(0, 50, 80, 10), Label(0, 0, 40, 30)},
         [](auto e) { return Distribute(e, Scale::ToLargest, Scale::ToSmallest, Chain::Vertical); },
         {{0, 29, 40, 30}, {0, 0, 40, 30}}},
        {"one element: nothing to align",
         {Label(5, 5)},
         [](auto e) { return Align(e, HAlign::Even, VAlign::Bottom); },
         {{5, 5, 65, 17}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Rects(c.op(c.in)), c.out) << c.what;
}

DataGrid Grid(QList<int> widths, int bodyRows = 5, int rowHeight = 16) {
    DataGrid g;
    g.name = QStringLiteral("grid_1");
    g.left = 100, g.top = 100;
    g.bodyRowCount = bodyRows;
    g.bodyRowHeight = rowHeight;
    for (int w : widths) {
        GridColumn c;
        c.width = w;
        g.columns << c;
    }
    return g;
}

TEST(LayoutOps, GridZonesAndColumnBorders) {
    const DataGrid g = Grid({50, 60});  // 100..211 wide, 100..196 high, header 16
    const struct {
        QPoint at;
        int mode, zoneX, zoneY, column;
    } cases[] = {
        {{150, 105}, 2, 1, 1, 0},                            // first column border in the header
        {{153, 117}, 2, 1, 1, 0},                            // header band reaches TitleRowHeight + 2
        {{150, 118}, 1, 1, 1, -1},                           // below the header band: the grid's inner part
        {{210, 105}, 2, 1, 1, 1},                            // last border (the grid is 111 wide)
        {{140, 150}, 1, 1, 1, -1}, {{98, 98}, 1, 0, 0, -1},  // top-left corner, 3 pixels outside counted
        {{212, 197}, 1, 2, 2, -1},                           // bottom-right corner
        {{150, 197}, 1, 1, 2, -1},                           // bottom edge
        {{96, 150}, 0, 1, 1, -1},                            // beyond the grown rectangle
    };
    for (const auto& c : cases) {
        const GridHit hit = HitGrid(g, c.at);
        EXPECT_EQ(hit.mode, c.mode) << c.at.x() << "," << c.at.y();
        if (c.mode == 1) {
            EXPECT_EQ(hit.zoneX, c.zoneX) << c.at.x() << "," << c.at.y();
            EXPECT_EQ(hit.zoneY, c.zoneY) << c.at.x() << "," << c.at.y();
        }
        if (c.mode == 2) {
            EXPECT_EQ(hit.column, c.column) << c.at.x() << "," << c.at.y();
        }
    }

    DataGrid d = g;
    EXPECT_FALSE(DragColumnBorder(d, 0, 1));  // 1 pixel or less is refused
    EXPECT_FALSE(DragColumnBorder(d, 0, 0));
    EXPECT_EQ(d, g);
    EXPECT_TRUE(DragColumnBorder(d, 0, 2));
    EXPECT_EQ(d.columns[0].width, 2);
    EXPECT_EQ(d.Width(), 63);
}

TEST(LayoutOps, GridEdgeDragsSnapToRowsAndWidenTheLastColumn) {
    // Bottom edge: the pointer moves one pixel at a time; the reference row only moves
    // when a height is accepted, so the drag accumulates to a whole row step.
    DataGrid g = Grid({50, 60});
    const GridHit bottom{1, 1, 2, -1};
    int dragY = 196;
    QList<int> heights;
    for (int y = 197; y <= 207; ++y) {
        bool taken = false;
        ASSERT_TRUE(DragGrid(g, bottom, 0, y - dragY, &taken));
        if (taken)
            dragY = y;
        heights << g.bodyRowHeight;
    }
    EXPECT_EQ(heights, (QList<int>{16, 16, 16, 16, 17, 17, 17, 17, 17, 18, 18}));
    EXPECT_EQ(g.top, 100);

    // Top edge upwards by 5: one more pixel per row, and the top follows.
    bool taken = false;
    ASSERT_TRUE(DragGrid(g, GridHit{1, 1, 0, -1}, 0, -5, &taken));
    EXPECT_TRUE(taken);
    EXPECT_EQ(g.bodyRowHeight, 19);
    EXPECT_EQ(g.top, 95);

    // Right edge: only the last column widens; a remainder of 1 or less is refused.
    DataGrid r = Grid({50, 60});
    ASSERT_TRUE(DragGrid(r, GridHit{1, 2, 1, -1}, 25, 0, &taken));
    EXPECT_EQ(r.columns[0].width, 50);
    EXPECT_EQ(r.columns[1].width, 85);
    EXPECT_EQ(r.Width(), 136);
    ASSERT_TRUE(DragGrid(r, GridHit{1, 2, 1, -1}, -84, 0, &taken));
    EXPECT_EQ(r.columns[1].width, 85);
    // Left edge: the left moves with the width.
    ASSERT_TRUE(DragGrid(r, GridHit{1, 0, 1, -1}, 10, 0, &taken));
    EXPECT_EQ(r.left, 110);
    EXPECT_EQ(r.columns[1].width, 75);
    // A size that is not positive is refused as a whole.
    EXPECT_FALSE(DragGrid(r, GridHit{1, 2, 1, -1}, -500, 0, &taken));

    // Without body rows the header rows take the height.
    DataGrid h = Grid({50}, 0);
    ASSERT_TRUE(DragGrid(h, GridHit{1, 1, 2, -1}, 0, 4, &taken));
    EXPECT_EQ(h.titleRowHeight, 20);
}

TEST(LayoutOps, BandSelectsLabelsMeetingTheInscribedEllipse) {
    templates::Template t;
    auto add = [&t](Element e) {
        templates::SetElementId(e, t.NextElementId());
        t.elements << e;
    };
    add(Label(90, 40, 20, 20));  // 1: at the centre
    add(Label(2, 2, 10, 10));    // 2: in the band's corner, outside the ellipse
    add(Label(0, 45, 8, 10));    // 3: touches the ellipse's left end
    templates::Barcode b;
    b.left = 80, b.top = 40, b.width = 20, b.height = 20;
    add(b);                        // 4: never band-selected
    add(Label(300, 300, 10, 10));  // 5: outside the band
    EXPECT_EQ(LabelsInEllipse(t, QRect(0, 0, 200, 100)), (QList<int>{1, 3}));
    EXPECT_TRUE(LabelsInEllipse(t, QRect(10, 10, 0, 0)).isEmpty());
}

TEST(LayoutOps, NewElementsAndPastedCopies) {
    for (int i = 0; i < 50; ++i) {
        const QPoint p = RandomNewPosition(QSize(794, 1123));
        EXPECT_GE(p.x(), 10);
        EXPECT_LT(p.x(), 278);
        EXPECT_GE(p.y(), 10);
        EXPECT_LT(p.y(), 393);
    }
    EXPECT_EQ(CanvasSize(2100, 2970), QSize(794, 1123));
    TextLabel src = Label(10, 20, 70, 18);
    src.id = 7;
    src.fml = QStringLiteral("收件人姓名");
    src.followGrid = true;
    const TextLabel copy = PastedCopy(src);
    EXPECT_EQ(copy.id, 0);
    EXPECT_EQ(QRect(copy.left, copy.top, copy.width, copy.height), QRect(30, 40, 70, 18));
    EXPECT_EQ(copy.fml, src.fml);
    EXPECT_FALSE(copy.followGrid);
}

}  // namespace
}  // namespace tovana::designer
