#pragma once
// A text label drawn as the designer shows it: its fill unless transparent, its text in its
// font and alignments, and all four edges (solid black where a border line prints, blue
// dash-dot-dot where none does).
#include <QSize>
#include <QWidget>

class QPainter;

#include "templates/template_model.h"

namespace tovana::designer::ui {

// The label's text in the designer: prefix + data source + suffix.
QString DesignCaption(const templates::TextLabel& label);
// The size an automatically sized label takes for `text`: the text on one line (explicit
// line breaks kept), width + 4 and height + 2 design pixels.
QSize AutoSizeOf(const templates::TextLabel& label, const QString& text);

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
};

}  // namespace tovana::designer::ui
