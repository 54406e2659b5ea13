#include "designer/ui/label_preview.h"

#include <QPainter>

namespace tovana::designer::ui {

LabelPreview::LabelPreview(QWidget* parent) : QWidget(parent) {}

void LabelPreview::setLabel(const templates::TextLabel& label, const QString& text) {
    label_ = label;
    text_ = text;
    setFixedSize(std::max(1, label.width), std::max(1, label.height));
    update();
}

void DrawLabelExtent(QPainter& p, const QRect& box, const templates::TextLabel& label) {
    const int l = box.left(), t = box.top(), r = box.right(), b = box.bottom();
    // Each dashed edge leaves out the corner pixels that a printed neighbour owns.
    const struct {
        bool printed;
        QLine line;
    } edges[] = {{label.drawTop, {l + label.drawLeft, t, r - label.drawRight, t}},
                 {label.drawRight, {r, t + label.drawTop, r, b - label.drawBottom}},
                 {label.drawBottom, {l + label.drawLeft, b, r - label.drawRight, b}},
                 {label.drawLeft, {l, t + label.drawTop, l, b - label.drawBottom}}};
    p.save();
    p.setPen(QPen(Qt::blue, 0, Qt::DashDotDotLine));
    for (const auto& e : edges)
        if (!e.printed)
            p.drawLine(e.line);
    p.restore();
}

void LabelPreview::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The preview is the label's box: an opaque label fills all of it (the printout leaves
    // the pixels under the right and bottom border lines to the lines).
    if (!label_.transparent)
        p.fillRect(rect(), Qt::white);
    // The label at the preview's corner, as the canvas draws it at 100 %.
    templates::TextLabel atCorner = label_;
    atCorner.left = atCorner.top = 0;
    atCorner.followGrid = false;
    const print::DeviceMapping map = print::DeviceMapping::ForZoom(1.0);
    print::ElementPainter::StartSheet(p, map);
    DrawLabelExtent(p, painter_.DrawLabel(p, map, atCorner, text_), label_);
}

}  // namespace tovana::designer::ui
