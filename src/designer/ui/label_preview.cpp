#include "designer/ui/label_preview.h"

#include <QPainter>

#include <cmath>

#include "print/box_text.h"
#include "print/fonts.h"

namespace tovana::designer::ui {

namespace {

constexpr double kDesignDpi = 96.0;

}  // namespace

QString DesignCaption(const templates::TextLabel& label) {
    return label.prefix + label.fml + label.suffix;
}

QSize AutoSizeOf(const templates::TextLabel& label, const QString& text) {
    const QSizeF size = print::MeasureText(text, print::TemplateFont(label.font, print::kTextUnitsPerInch));
    const double unitsPerPixel = print::kTextUnitsPerInch / kDesignDpi;
    return {static_cast<int>(std::ceil(size.width() / unitsPerPixel)) + 4,
            static_cast<int>(std::ceil(size.height() / unitsPerPixel)) + 2};
}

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
    const QRect box(0, 0, width(), height());
    if (!label_.transparent)
        p.fillRect(box, Qt::white);
    p.setPen(print::StoredColor(label_.font.color));
    // Set as the printout sets it: 5-pixel side insets, lines broken at the width the
    // printout uses (an automatically sized label keeps its measured lines).
    const QRect inner(box.left() + 5, box.top() + 1, box.width() - 10, box.height() - 2);
    const double layoutWidth =
        label_.autoSize ? 1e9 : std::max(1.0, (box.width() - 11) * print::kTextUnitsPerInch / kDesignDpi);
    print::DrawBoxText(p, inner, text_, print::TemplateFont(label_.font, print::kTextUnitsPerInch),
                       layoutWidth, {!label_.autoSize, label_.layout, label_.alignment},
                       static_cast<int>(kDesignDpi), static_cast<int>(kDesignDpi));
    p.setPen(QPen(Qt::black, 0));
    const int r = box.right(), b = box.bottom();
    if (label_.drawTop)
        p.drawLine(0, 0, r, 0);
    if (label_.drawRight)
        p.drawLine(r, 0, r, b);
    if (label_.drawBottom)
        p.drawLine(0, b, r, b);
    if (label_.drawLeft)
        p.drawLine(0, 0, 0, b);
    DrawLabelExtent(p, box, label_);
}

}  // namespace tovana::designer::ui
