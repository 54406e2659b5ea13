/*
 * Draws the program's pictures with QPainter at run time and shows the splash in a frameless
 * window. DrawParcel paints a fixed 128×104 design scaled into any box; SplashPicture and
 * ParcelPicture both use it, and TfrmLoading paints the finished splash pixmap as it is.
 */
#include "app/shell/loading_window.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "app/shell/application.h"
#include "app/ui/window_ops.h"
#include "common/app_paths.h"

namespace tovana::app {

namespace {

// A parcel with a waybill on it, drawn into the rectangle: the program's picture.
void DrawParcel(QPainter& p, const QRectF& box) {
    // save() and restore() keep the translate and scale from leaking into the caller's painter.
    p.save();
    p.translate(box.topLeft());
    // Maps the 128×104 design onto the box; the 92×75 box of ParcelPicture gives a scale of about
    // 0.72 in each direction.
    p.scale(box.width() / 128.0, box.height() / 104.0);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x7a, 0x4a, 0x1c), 2));
    p.setBrush(QColor(0xd9, 0xa4, 0x65));
    p.drawRoundedRect(QRectF(0, 0, 128, 104), 6, 6);
    p.setBrush(QColor(0xc4, 0x8b, 0x4b));
    p.drawRect(QRectF(54, 0, 20, 104));
    p.setPen(QPen(QColor(0x55, 0x55, 0x55), 1));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(80, 58, 40, 36));
    for (int i = 0; i < 4; ++i)
        p.drawLine(QPointF(85, 66 + i * 7), QPointF(115, 66 + i * 7));
    p.restore();
}

}  // namespace

QPixmap ParcelPicture() {
    QPixmap pixmap(96, 80);
    // Transparent so that only the parcel shows on the about dialog.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    // Leaves a 2-pixel margin at the left and top.
    DrawParcel(p, QRectF(2, 2, 92, 75));
    return pixmap;
}

QPixmap SplashPicture() {
    // Not filled first because the gradient below covers the whole rectangle.
    QPixmap pixmap(500, 320);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 320);
    sky.setColorAt(0, QColor(0x1f, 0x6f, 0xb2));
    sky.setColorAt(1, QColor(0x0b, 0x3a, 0x66));
    p.fillRect(pixmap.rect(), sky);

    // The box has the design's own size, so the parcel is drawn at scale 1.
    DrawParcel(p, QRectF(46, 92, 128, 104));

    p.setPen(Qt::white);
    QFont title(QStringLiteral("黑体"));
    title.setPixelSize(26);
    title.setBold(true);
    p.setFont(title);
    p.drawText(QRectF(190, 88, 300, 40), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("青禾快递单发货单"));
    p.drawText(QRectF(190, 126, 300, 40), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("打印软件(畅行版)"));
    QFont small(QStringLiteral("宋体"));
    small.setPixelSize(14);
    p.setFont(small);
    p.setPen(QColor(0xd6, 0xe8, 0xf7));
    p.drawText(QRectF(190, 172, 300, 24), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("版本 ") + AppVersionMajorMinor() + u'.' + AppVersionReleaseBuild());
    p.drawText(QRectF(0, 262, 500, 24), Qt::AlignCenter, QStringLiteral("正在加载数据，请稍候……"));
    p.setPen(QPen(QColor(0xff, 0xff, 0xff, 90), 1));
    p.drawLine(QPointF(30, 250), QPointF(470, 250));
    p.setPen(QColor(0xa9, 0xc9, 0xe6));
    p.drawText(QRectF(0, 288, 500, 20), Qt::AlignCenter, QStringLiteral("青禾软件系列"));
    return pixmap;
}

TfrmLoading::TfrmLoading(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint), picture_(SplashPicture()) {
    setObjectName(QStringLiteral("TfrmLoading"));
    setFixedSize(picture_.size());
    ui::CentreOnScreen(this);
}

// Copies the stored pixmap; nothing is laid out.
void TfrmLoading::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawPixmap(0, 0, picture_);
}

}  // namespace tovana::app
