/*
 * Records drawing as data instead of pixels. A QPainter opened on RecordingDevice gets the
 * RecordingEngine. The engine maps each primitive through the painter's current transform into
 * device pixels and appends it to the device's Recording, tagged with the current sheet number.
 * The device's metric answers report a page of width by height pixels at dpi, so layout code
 * measures against that page. TextsOn and Find then read the collected texts back, filtered by
 * sheet.
 */
#include "recording_device.h"

#include <QPainterPath>
#include <QTextItem>

namespace tovana::test {

namespace {

class RecordingEngine : public QPaintEngine {
  public:
    explicit RecordingEngine(Recording& rec) : QPaintEngine(QPaintEngine::AllFeatures), rec_(rec) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }
    // Only the transform and whether a brush is set are tracked. Pen, font, clip and other state
    // changes are ignored, so recorded shapes carry no colour or clipping.
    void updateState(const QPaintEngineState& state) override {
        if (state.state() & DirtyTransform)
            transform_ = state.transform();
        if (state.state() & DirtyBrush)
            filled_ = state.brush().style() != Qt::NoBrush;
    }
    void drawLines(const QLineF* lines, int count) override {
        for (int i = 0; i < count; ++i)
            rec_.lines.append({transform_.map(lines[i]), rec_.sheet});
    }
    void drawLines(const QLine* lines, int count) override {
        for (int i = 0; i < count; ++i)
            rec_.lines.append({transform_.map(QLineF(lines[i])), rec_.sheet});
    }
    void drawRects(const QRectF* rects, int count) override {
        for (int i = 0; i < count; ++i)
            rec_.rects.append({transform_.mapRect(rects[i]), filled_, rec_.sheet});
    }
    void drawRects(const QRect* rects, int count) override {
        for (int i = 0; i < count; ++i)
            rec_.rects.append({transform_.mapRect(QRectF(rects[i])), filled_, rec_.sheet});
    }
    void drawTextItem(const QPointF& p, const QTextItem& item) override {
        // The recorded size is the font's pixel size times the vertical scale m22 alone. A font
        // set in points reports a pixelSize of -1, and that value is what gets scaled.
        rec_.texts.append(
            {item.text(), transform_.map(p), item.font().pixelSize() * transform_.m22(), rec_.sheet});
    }
    void drawPixmap(const QRectF& r, const QPixmap&, const QRectF&) override {
        rec_.images.append({transform_.mapRect(r), rec_.sheet});
    }
    void drawImage(const QRectF& r, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {
        rec_.images.append({transform_.mapRect(r), rec_.sheet});
    }
    // Polygons leave no trace in the recording.
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    // Any path is kept only as its bounding box in rects, together with the current fill flag.
    // Curves and their inner shape are lost.
    void drawPath(const QPainterPath& path) override {
        rec_.rects.append({transform_.mapRect(path.boundingRect()), filled_, rec_.sheet});
    }

  private:
    Recording& rec_;
    QTransform transform_;
    bool filled_ = false;
};

}  // namespace

QStringList Recording::TextsOn(int s) const {
    QStringList out;
    for (const DrawnText& t : texts)
        if (t.sheet == s)
            out << t.text;
    return out;
}

// A sheet of 0 searches every sheet. The first match in drawing order is returned, and the pointer
// stays valid only while texts is not modified.
const DrawnText* Recording::Find(const QString& text, int s) const {
    for (const DrawnText& t : texts)
        if (t.text == text && (s == 0 || t.sheet == s))
            return &t;
    return nullptr;
}

// rec_ is declared before engine_, so it is constructed first and the engine's reference is bound
// to a live Recording.
RecordingDevice::RecordingDevice(int dpi, int width, int height)
    : dpi_(dpi), width_(width), height_(height), engine_(std::make_unique<RecordingEngine>(rec_)) {}

RecordingDevice::~RecordingDevice() = default;

QPaintEngine* RecordingDevice::paintEngine() const {
    return engine_.get();
}

int RecordingDevice::metric(PaintDeviceMetric m) const {
    switch (m) {
        case PdmWidth:
            return width_;
        case PdmHeight:
            return height_;
        case PdmWidthMM:
            // The millimetre size is truncated. For example, 2480 pixels at 300 dpi gives 2480 *
            // 25.4 / 300 = 209.97, reported as 209.
            return static_cast<int>(width_ * 25.4 / dpi_);
        case PdmHeightMM:
            return static_cast<int>(height_ * 25.4 / dpi_);
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return dpi_;
        case PdmDepth:
            return 32;
        case PdmNumColors:
            return 0x7fffffff;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            // The scaled ratio is reported as the scale factor itself, which matches a device
            // pixel ratio of 1.
            return static_cast<int>(QPaintDevice::devicePixelRatioFScale());
        default:
            return 0;
    }
}

}  // namespace tovana::test
