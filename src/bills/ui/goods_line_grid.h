#pragma once
// The goods-line grid of the entry tab ("gridEhDetail"): the lines of the bill document with
// their footer (count and sums), the context menu (add, delete, copy as new, copy text,
// export) and the keys that start a new line (Insert, Down below the last line, Enter in the
// last cell).
#include <QWidget>

#include "bills/bill_document.h"
#include "bills/ui/goods_line_model.h"

class QAction;
class QKeyEvent;
class QMenu;
class QTableView;

namespace tovana::ui {
class GridFooter;
}

namespace tovana::bills::ui {

class GoodsLineGrid : public QWidget {
    Q_OBJECT
  public:
    GoodsLineGrid(BillDocument* document, QWidget* parent);

    GoodsLineModel* model() const { return model_; }
    QTableView* view() const { return view_; }
    // Commits an open cell editor (before a save, a print or a new line).
    void commitEditor();
    // Appends a blank line and puts the cursor in its first text cell.
    void addLine();
    QString footerText(int column) const;
    // The keys of the grid; true when the key was handled here. Enter elsewhere in the grid
    // is left to the window (the next cell).
    bool handleKey(QWidget* receiver, QKeyEvent* key);

  signals:
    // Lines were added, removed or replaced.
    void lineCountChanged(int count);

  private:
    void buildMenu();
    void connectMenu(QAction* addLine, QAction* deleteLine, QAction* copyText);
    void updateFooter();
    bool lastLineIsBlank() const;

    GoodsLineModel* model_;
    QTableView* view_;
    tovana::ui::GridFooter* footer_;
    QMenu* menu_ = nullptr;
    QAction* copyAndNew_ = nullptr;
    QAction* export_ = nullptr;
};

}  // namespace tovana::bills::ui
