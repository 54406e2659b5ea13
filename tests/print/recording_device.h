#pragma once
// A paint device that records what is drawn where, in device pixels: texts with their
// baseline positions, lines, rectangles and images. Tests check drawing with it instead
// of comparing pixels.
#include <QImage>
#include <QLineF>
#include <QList>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <memory>

namespace tovana::test {

struct DrawnText {
    QString text;
    QPointF pos;       // baseline start, device pixels
    double pixelSize;  // font pixel size on the device
    int sheet;
};
struct DrawnLine {
    QLineF line;
    int sheet;
};
struct DrawnRect {
    QRectF rect;
    bool filled;  // drawn with a brush (barcode bars)
    int sheet;
};
struct DrawnImage {
    QRectF rect;
    int sheet;
};

struct Recording {
    QList<DrawnText> texts;
    QList<DrawnLine> lines;
    QList<DrawnRect> rects;
    QList<DrawnImage> images;
    int sheet = 1;
    // Texts of one sheet, in drawing order.
    QStringList TextsOn(int sheet) const;
    const DrawnText* Find(const QString& text, int sheet = 0) const;
};

class RecordingDevice : public QPaintDevice {
  public:
    RecordingDevice(int dpi, int width, int height);
    ~RecordingDevice() override;
    QPaintEngine* paintEngine() const override;
    Recording& recording() { return rec_; }
    void NewSheet() { ++rec_.sheet; }

  protected:
    int metric(PaintDeviceMetric metric) const override;

  private:
    int dpi_, width_, height_;
    Recording rec_;
    std::unique_ptr<QPaintEngine> engine_;
};

}  // namespace tovana::test
