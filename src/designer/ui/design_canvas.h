#pragma once
// The designer's canvas: the paper at the zoom, the background picture under everything,
// the elements drawn by the print engine's element painter in design mode and stacked as they
// print (print::DrawOrder), and the editor's
// chrome (move/resize grips, the red frame of the selected grid, red frames around barcodes
// that would not scan, the rubber band). The
// canvas does all hit testing itself and turns presses and drags into document steps.
#include <QHash>
#include <QImage>
#include <QWidget>

#include "designer/layout_ops.h"
#include "designer/template_document.h"
#include "print/element_painter.h"

namespace tovana::designer::ui {

class DesignCanvas : public QWidget {
    Q_OBJECT
  public:
    DesignCanvas(TemplateDocument* doc, QWidget* parent = nullptr);

    // The paper in design pixels.
    void setPaperSize(QSize size);
    QSize paperSize() const { return paper_; }
    // 1.0 is 100 %.
    void setZoom(double zoom);
    double zoom() const { return zoom_; }
    void setBackground(const QImage& picture);
    void setBackgroundVisible(bool visible);
    bool backgroundVisible() const { return showBackground_; }
    const QImage& background() const { return background_; }

    // Checks every barcode as it would print at `dpi` (0: no check) and frames in red those
    // that would not scan; the reason shows as the element's hint.
    void setBarcodeCheckDpi(int dpi);
    // Why the barcode `id` would not scan; empty when it scans or is no barcode.
    QString barcodeProblem(int id) const { return barcodeProblems_.value(id); }

    // Design pixels under a widget point.
    QPoint toDesign(QPointF widgetPos) const;
    // The id of the topmost element under a design point (the last one drawn), or 0.
    int elementAt(QPoint designPos) const;

  signals:
    void contextMenuWanted(QPoint globalPos);
    // Ctrl + wheel: +1 zoom in, -1 zoom out.
    void zoomStep(int direction);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool event(QEvent* event) override;

  private:
    enum class Drag { None, Move, Resize, Grid, Column, Band };
    void onChanged(Changes what, const QList<int>& ids);
    // Sizes the widget to the paper, or larger where elements reach past it.
    void updateExtent();
    // One element as it prints in design mode, through the print engine's element painter.
    void paintElement(QPainter& p, const print::DeviceMapping& map, const templates::Element& e);
    void paintChrome(QPainter& p);
    void checkBarcodes();
    // The grip under a design point: 0 none; 1..8 the handles of `gripOwner` clockwise
    // from the top-left corner.
    int gripAt(QPoint designPos, int* owner) const;
    QList<QRect> gripRects(const QRect& bounds) const;
    void dragSelection(QPoint pos);
    void resizeElement(QPoint pos);
    void dragGrid(QPoint pos);
    void updateGridCursor(QPoint pos);
    // The device box of design pixels at the zoom, as the element painter maps them.
    QRect widgetRect(const QRect& designRect) const;

    TemplateDocument* doc_;
    print::ElementPainter painter_;
    QSize paper_{794, 1123};
    QSize extent_{794, 1123};  // the paper and every element, design pixels
    double zoom_ = 1.0;
    QImage background_;
    QImage scaledBackground_;  // background_ at the zoom it was last drawn at
    bool showBackground_ = true;
    int checkDpi_ = 0;
    QHash<int, QString> barcodeProblems_;     // by element id
    QHash<QString, QString> checkedLayouts_;  // by what decides the check; empty: it scans

    Drag drag_ = Drag::None;
    int mergeKey_ = 0;
    QPoint pressPos_;                      // design point of the press
    QList<templates::Element> dragStart_;  // the dragged elements as they were
    int resizeGrip_ = 0;
    GridHit gridHit_;
    int dragX_ = 0, dragY_ = 0;  // last accepted point of a grid drag
    QPoint bandOrigin_, bandCorner_;
};

}  // namespace tovana::designer::ui
