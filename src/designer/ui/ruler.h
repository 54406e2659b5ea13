#pragma once
// A ruler in millimetres beside the canvas: a short tick every 2 mm, a long tick with the
// centimetre number every 10 mm. It follows the canvas's scroll position and zoom.
#include <QWidget>

namespace tovana::designer::ui {

class Ruler : public QWidget {
    Q_OBJECT
  public:
    Ruler(Qt::Orientation orientation, QWidget* parent = nullptr);

    // Widget pixels between the ruler's start and the paper's edge (the paper may sit
    // further in, or be scrolled out: then negative), and the zoom (1.0 = 96 pixels per inch).
    void setOrigin(int offset);
    void setZoom(double zoom);
    int origin() const { return origin_; }

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    Qt::Orientation orientation_;
    int origin_ = 0;
    double zoom_ = 1.0;
};

}  // namespace tovana::designer::ui
