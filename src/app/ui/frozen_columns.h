#pragma once
// Frozen columns: the first shown columns of a grid stay in place while the others scroll
// sideways. A second view over the same model, selection and delegate lies over the grid's
// left edge and follows its widths, row heights, hidden columns and vertical scrolling.
#include <QObject>
#include <QPointer>

class QTableView;

namespace tovana::ui {

class FrozenColumns : public QObject {
    Q_OBJECT
  public:
    // Attaches to the grid (owned by it). Nothing is frozen until setCount.
    explicit FrozenColumns(QTableView* grid);

    // Freezes the first `count` shown columns (in their shown order); 0 frees them.
    void setCount(int count);
    int count() const { return count_; }
    // The overlay view (hidden while nothing is frozen).
    QTableView* view() const { return frozen_; }
    // Device-independent width of the frozen part, 0 while nothing is frozen.
    int frozenWidth() const;

    // The frozen columns of a grid, or nullptr when none were attached.
    static FrozenColumns* of(const QTableView* grid);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void attachModel();
    // Stops following the grid: it is being destroyed.
    void detach();
    void update();
    void updateGeometry();
    // Scrolls the grid so that a current cell right of the frozen part is not hidden under it.
    void revealCurrent();

    QTableView* grid_;
    QTableView* frozen_;
    QPointer<QObject> model_;
    int count_ = 0;
    bool updating_ = false;
    bool detached_ = false;
};

}  // namespace tovana::ui
