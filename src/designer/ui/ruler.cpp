/*
 * Paints a millimetre scale of fixed thickness along one edge of the canvas. setOrigin and setZoom
 * store where the paper's edge lies in widget pixels and how far the view is scaled, then schedule
 * a repaint. paintEvent turns millimetres into pixels at 96 per inch times the zoom and draws
 * ticks from the paper's edge onward.
 */
#include "designer/ui/ruler.h"

#include <QPainter>

#include <cmath>

namespace tovana::designer::ui {

namespace {
constexpr int kThickness = 20;
}

Ruler::Ruler(Qt::Orientation orientation, QWidget* parent) : QWidget(parent), orientation_(orientation) {
    setObjectName(orientation == Qt::Horizontal ? QStringLiteral("ruleH") : QStringLiteral("ruleV"));
    if (orientation == Qt::Horizontal)
        setFixedHeight(kThickness);
    else
        setFixedWidth(kThickness);
}

QSize Ruler::sizeHint() const {
    return orientation_ == Qt::Horizontal ? QSize(100, kThickness) : QSize(kThickness, 100);
}

void Ruler::setOrigin(int offset) {
    // An unchanged offset causes no repaint.
    if (offset != origin_) {
        origin_ = offset;
        update();
    }
}

void Ruler::setZoom(double zoom) {
    zoom_ = zoom;
    update();
}

void Ruler::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(0xF4, 0xF4, 0xF4));
    p.setPen(Qt::darkGray);
    const bool horizontal = orientation_ == Qt::Horizontal;
    const int length = horizontal ? width() : height();
    const double pxPerMm = 96.0 / 25.4 * zoom_;
    QFont f = font();
    f.setPixelSize(9);
    p.setFont(f);
    // Millimetres visible: from the ruler's start to its end, in whole 2 mm steps.
    const int firstMm = int(std::floor(-origin_ / pxPerMm / 2)) * 2;
    const int lastMm = int(std::ceil((length - origin_) / pxPerMm));
    // The first tick is never below 0 mm, so nothing is drawn before the paper's edge.
    for (int mm = std::max(0, firstMm); mm <= lastMm; mm += 2) {
        const int at = origin_ + int(std::lround(mm * pxPerMm));
        const bool cm = mm % 10 == 0;
        const int tick = cm ? kThickness - 2 : 5;
        if (horizontal) {
            p.drawLine(at, kThickness - tick, at, kThickness - 1);
            if (cm)
                p.drawText(at + 2, 9, QString::number(mm / 10));
        } else {
            p.drawLine(kThickness - tick, at, kThickness - 1, at);
            if (cm)
                p.drawText(1, at + 10, QString::number(mm / 10));
        }
    }
    p.drawLine(horizontal ? QLine(0, kThickness - 1, length, kThickness - 1)
                          : QLine(kThickness - 1, 0, kThickness - 1, length));
}

}  // namespace tovana::designer::ui
