#include "designer/ui/canvas_painter.h"

#include <QPainter>

#include "print/element_painter.h"

namespace tovana::designer::ui {

using templates::Barcode;
using templates::DataGrid;
using templates::Picture;
using templates::TextLabel;

// The print engine's element painter, fed with the texts of design mode.
struct CanvasPainter::State {
    print::ElementPainter painter;
    print::DeviceMapping map;
};

CanvasPainter::CanvasPainter() : d_(std::make_unique<State>()) {}
CanvasPainter::~CanvasPainter() = default;

void CanvasPainter::begin(QPainter& p, double zoom) {
    d_->map = print::DeviceMapping::ForZoom(zoom);
    print::ElementPainter::StartSheet(p, d_->map);
}

void CanvasPainter::paint(QPainter& p, const templates::Element& element) {
    print::ElementPainter& painter = d_->painter;
    const print::DeviceMapping& map = d_->map;
    if (const auto* l = std::get_if<TextLabel>(&element)) {
        painter.DrawLabel(p, map, *l, print::LabelDesignText(*l));
    } else if (const auto* b = std::get_if<Barcode>(&element)) {
        painter.DrawBarcode(p, map, *b, QString());  // a sample code: the formula is no data
    } else if (const auto* pic = std::get_if<Picture>(&element)) {
        painter.DrawPicture(p, map, *pic);
    } else if (const auto* g = std::get_if<DataGrid>(&element)) {
        painter.DrawGridHeader(p, map, *g);
        if (g->bodyRowCount > 0) {
            // The first body line shows each column's data source.
            QStringList cells;
            for (const auto& c : g->columns)
                cells << c.fml;
            painter.DrawGridLine(p, map, *g, 0, print::ElementPainter::GridLineTop(map, *g, 0),
                                 print::ElementPainter::GridLineTop(map, *g, 1), cells);
        }
        painter.DrawGridRuling(p, map, *g, g->bodyRowCount);
        if (!g->printGridLine) {
            // A grid that prints no lines still shows where it lies.
            p.save();
            p.setPen(QPen(Qt::gray, 0, Qt::DotLine));
            p.setBrush(Qt::NoBrush);
            p.drawRect(map.Box(g->left, g->top, g->Width(), g->Height()));
            p.restore();
        }
    }
}

}  // namespace tovana::designer::ui
