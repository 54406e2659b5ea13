#include "designer/ui/canvas_painter.h"

#include <QPainter>

#include <cmath>

namespace tovana::designer::ui {

using templates::Barcode;
using templates::DataGrid;
using templates::Picture;
using templates::TextLabel;

struct CanvasPainter::State {
    double zoom = 1.0;
    QRect box(int left, int top, int width, int height) const {
        return QRect(
            QPoint(int(std::lround(left * zoom)), int(std::lround(top * zoom))),
            QPoint(int(std::lround((left + width) * zoom)) - 1, int(std::lround((top + height) * zoom)) - 1));
    }
    QFont font(const templates::FontSpec& spec) const {
        QFont f(spec.name);
        f.setPixelSize(std::max(1, int(std::lround(std::abs(spec.height) * zoom))));
        f.setBold(spec.style & 1);
        f.setItalic(spec.style & 2);
        f.setUnderline(spec.style & 4);
        f.setStrikeOut(spec.style & 8);
        return f;
    }
};

CanvasPainter::CanvasPainter() : d_(std::make_unique<State>()) {}
CanvasPainter::~CanvasPainter() = default;

void CanvasPainter::begin(QPainter& p, double zoom) {
    d_->zoom = zoom;
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::NoBrush);
}

void CanvasPainter::paint(QPainter& p, const templates::Element& element) {
    if (const auto* l = std::get_if<TextLabel>(&element)) {
        const QRect r = d_->box(l->left, l->top, l->width, l->height);
        if (!l->transparent)
            p.fillRect(r, Qt::white);
        if (l->drawTop)
            p.drawLine(r.topLeft(), r.topRight());
        if (l->drawBottom)
            p.drawLine(r.bottomLeft(), r.bottomRight());
        if (l->drawLeft)
            p.drawLine(r.topLeft(), r.bottomLeft());
        if (l->drawRight)
            p.drawLine(r.topRight(), r.bottomRight());
        p.setFont(d_->font(l->font));
        const int h = l->alignment == 1   ? Qt::AlignRight
                      : l->alignment == 2 ? Qt::AlignHCenter
                                          : Qt::AlignLeft;
        const int v = l->layout == 1 ? Qt::AlignVCenter : l->layout == 2 ? Qt::AlignBottom : Qt::AlignTop;
        p.drawText(r.adjusted(2, 1, -2, -1), h | v | Qt::TextWordWrap, l->prefix + l->fml + l->suffix);
    } else if (const auto* b = std::get_if<Barcode>(&element)) {
        const QRect r = d_->box(b->left, b->top, b->width, b->height);
        p.drawRect(r);
        p.setFont(d_->font(b->font));
        p.drawText(r, Qt::AlignCenter, QStringLiteral("|||| ") + b->fml + QStringLiteral(" ||||"));
    } else if (const auto* pic = std::get_if<Picture>(&element)) {
        const QRect r = d_->box(pic->left, pic->top, pic->width, pic->height);
        if (!pic->image.isNull()) {
            const QSize s = pic->image.size().scaled(r.size(), Qt::KeepAspectRatio);
            p.drawImage(QRect(r.topLeft(), s), pic->image);
        }
    } else if (const auto* g = std::get_if<DataGrid>(&element)) {
        const QRect r = d_->box(g->left, g->top, g->Width(), g->Height());
        p.drawRect(r);
        int x = g->left;
        p.setFont(d_->font(g->titleFont));
        const int header = g->titleRowHeight * g->HeaderRows();
        for (const auto& c : g->columns) {
            p.drawText(d_->box(x, g->top, c.width, header), Qt::AlignCenter, c.caption);
            if (g->bodyRowCount > 0)
                p.drawText(d_->box(x, g->top + header, c.width, g->bodyRowHeight), Qt::AlignCenter, c.fml);
            x += c.width;
            p.drawLine(d_->box(x, g->top, 1, g->Height()).topLeft(),
                       d_->box(x, g->top, 1, g->Height()).bottomLeft());
        }
        p.drawLine(d_->box(g->left, g->top + header, g->Width(), 1).topLeft(),
                   d_->box(g->left, g->top + header, g->Width(), 1).topRight());
    }
}

}  // namespace tovana::designer::ui
