#pragma once
// The footer row under a grid: texts per column (sums, counts), kept aligned with the
// grid's columns as they are resized, moved and scrolled.
#include <QTableView>
#include <QTableWidget>

namespace tovana::ui {

class GridFooter : public QTableWidget {
  public:
    GridFooter(QTableView* grid, QWidget* parent);
    // Takes the grid's columns (count, widths, hidden, order); the texts are cleared.
    void sync();
    void setText(int column, const QString& text, bool right = true);
    QString text(int column) const;

  private:
    QTableView* grid_;
};

}  // namespace tovana::ui
