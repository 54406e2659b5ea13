/*
 * Shows a one-row, non-editable table under a grid, with columns that mirror the grid's. The
 * constructor ties the footer to the grid's header and horizontal scroll bar, and sync copies the
 * column count, widths, hidden state and order. Column resizes are copied one at a time, but a
 * column move runs sync, which clears the texts, so the owner has to set them again.
 */
#include "app/ui/grid_footer.h"

#include <QHeaderView>
#include <QScrollBar>

namespace tovana::ui {

GridFooter::GridFooter(QTableView* grid, QWidget* parent) : QTableWidget(1, 0, parent), grid_(grid) {
    horizontalHeader()->hide();
    verticalHeader()->hide();
    // The footer has no scroll bars of its own; it follows the grid's horizontal scroll bar value,
    // in one direction only.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    // One default row high, plus the top and bottom frame.
    setFixedHeight(verticalHeader()->defaultSectionSize() + 2 * frameWidth());
    QPalette p = palette();
    p.setColor(QPalette::Base, QColor(0xF0, 0xF0, 0xE8));
    setPalette(p);
    QHeaderView* h = grid->horizontalHeader();
    connect(h, &QHeaderView::sectionResized, this, [this](int logical, int, int size) {
        // Ignores a resize signal for a column the footer does not have yet, such as before the
        // first sync.
        if (logical < columnCount())
            setColumnWidth(logical, size);
    });
    connect(h, &QHeaderView::sectionMoved, this, [this] { sync(); });
    connect(grid->horizontalScrollBar(), &QScrollBar::valueChanged, horizontalScrollBar(),
            &QScrollBar::setValue);
}

void GridFooter::sync() {
    const int n = grid_->model() ? grid_->model()->columnCount() : 0;
    clearContents();
    setColumnCount(n);
    QHeaderView* h = grid_->horizontalHeader();
    for (int c = 0; c < n; ++c) {
        setColumnWidth(c, h->sectionSize(c));
        setColumnHidden(c, h->isSectionHidden(c));
    }
    // Example: grid order logical [2,0,1]. Slot 0 needs logical 2, which sits at footer slot 2 and
    // moves to 0, giving [2,0,1]; the later slots already match.
    for (int visual = 0; visual < n; ++visual) {
        const int logical = h->logicalIndex(visual);
        const int from = horizontalHeader()->visualIndex(logical);
        if (from != visual)
            horizontalHeader()->moveSection(from, visual);
    }
    horizontalScrollBar()->setValue(grid_->horizontalScrollBar()->value());
}

void GridFooter::setText(int column, const QString& text, bool right) {
    if (column < 0 || column >= columnCount())
        return;
    // The table takes ownership of the item and replaces any previous item in that cell.
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment((right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    setItem(0, column, item);
}

QString GridFooter::text(int column) const {
    const QTableWidgetItem* i = item(0, column);
    return i ? i->text() : QString();
}

}  // namespace tovana::ui
