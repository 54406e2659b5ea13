#pragma once
// A text label drawn as the designer shows it: as the printout draws it (through the print
// engine's element painter), with all four edges marked (blue dash-dot-dot where no border
// line prints).
#include <QSize>
#include <QWidget>

class QPainter;

#include "print/element_painter.h"
#include "templates/template_model.h"

namespace tovana::designer::ui {

// The designer's marks of a label's extent: every edge of `box` (device pixels) on which no
// border line prints, as a blue dash-dot-dot line. Draw them after the label (its fill
// would cover them); they stop short of the printed lines, whose corners stay solid.
void DrawLabelExtent(QPainter& painter, const QRect& box, const templates::TextLabel& label);

class LabelPreview : public QWidget {
    Q_OBJECT
  public:
    explicit LabelPreview(QWidget* parent = nullptr);

    // The label to draw, with the text to show; the widget takes the label's size.
    void setLabel(const templates::TextLabel& label, const QString& text);
    const templates::TextLabel& label() const { return label_; }
    const QString& text() const { return text_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    templates::TextLabel label_;
    QString text_;
    print::ElementPainter painter_;
};

}  // namespace tovana::designer::ui
