/*
 * Keeps a second QTableView over the grid's left edge that shows only the first count_ shown
 * columns, sharing the grid's model, selection model and delegate. The constructor wires header,
 * scroll-bar and model signals to update and updateGeometry. update copies column order, widths
 * and hidden state into the overlay. updateGeometry sizes the overlay to the frozen width. Clicks,
 * double-clicks and context menus on the overlay are forwarded to the grid. revealCurrent scrolls
 * the grid when the current cell would sit under the overlay. Once either grid header is
 * destroyed, detach sets detached_ and every handler then returns at once.
 */
#include "app/ui/frozen_columns.h"

#include <QAbstractItemModel>
#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QScrollBar>
#include <QTableView>

namespace tovana::ui {

FrozenColumns::FrozenColumns(QTableView* grid) : QObject(grid), grid_(grid) {
    setObjectName(QStringLiteral("frozenColumns"));
    // The overlay is a child of the grid, so it is destroyed with it and placed in the grid's
    // coordinates. It takes no focus and cannot edit, so keyboard work stays on the grid.
    frozen_ = new QTableView(grid);
    frozen_->setObjectName(grid->objectName() + QStringLiteral("Frozen"));
    frozen_->setFocusPolicy(Qt::NoFocus);
    frozen_->setFrameShape(QFrame::NoFrame);
    frozen_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    frozen_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    frozen_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Fixed resize modes stop the user from resizing sections on the overlay. Widths and row
    // heights are copied from the grid instead.
    frozen_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    frozen_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    frozen_->hide();
    // Stacking the grid's viewport under the overlay keeps the overlay painted on top of the
    // scrolled cells.
    grid->viewport()->stackUnder(frozen_);
    // The filter lets eventFilter recompute the overlay's geometry when the grid is resized or
    // shown.
    grid->installEventFilter(this);

    QHeaderView* h = grid->horizontalHeader();
    // A grid being destroyed deletes its headers before the rest of its children; a model
    // among those children may still announce a reset while it goes (a QTableWidget's own
    // model clears itself), and the grid must not be touched from then on.
    connect(h, &QObject::destroyed, this, &FrozenColumns::detach);
    connect(grid->verticalHeader(), &QObject::destroyed, this, &FrozenColumns::detach);
    connect(h, &QHeaderView::sectionResized, this, [this] { update(); });
    connect(h, &QHeaderView::sectionMoved, this, [this] { update(); });
    connect(h, &QHeaderView::sectionCountChanged, this, [this] { update(); });
    connect(h, &QHeaderView::geometriesChanged, this, [this] { updateGeometry(); });
    // Row heights are copied one section at a time, as each of the grid's rows is resized.
    connect(grid->verticalHeader(), &QHeaderView::sectionResized, this,
            [this](int logical, int, int size) { frozen_->setRowHeight(logical, size); });
    // The two vertical scroll bars drive each other. setValue emits valueChanged only when the
    // value actually changes, so the pair settles after one round.
    connect(grid->verticalScrollBar(), &QScrollBar::valueChanged, frozen_->verticalScrollBar(),
            &QScrollBar::setValue);
    connect(frozen_->verticalScrollBar(), &QScrollBar::valueChanged, grid->verticalScrollBar(),
            &QScrollBar::setValue);

    // What the user does on the frozen part reaches the grid as if done there.
    connect(frozen_->horizontalHeader(), &QHeaderView::sectionClicked, h, &QHeaderView::sectionClicked);
    connect(frozen_, &QTableView::clicked, grid, &QTableView::clicked);
    // The cell is made current in the grid first, so handlers of the grid's doubleClicked see the
    // same current index as on a direct double-click.
    connect(frozen_, &QTableView::doubleClicked, grid, [this](const QModelIndex& index) {
        grid_->setCurrentIndex(index);
        emit grid_->doubleClicked(index);
    });
    frozen_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(frozen_, &QWidget::customContextMenuRequested, grid, [this](const QPoint& pos) {
        // The position is mapped from the overlay's viewport to the grid's through global
        // coordinates. It is forwarded only when the grid itself uses a custom context menu.
        const QPoint global = frozen_->viewport()->mapToGlobal(pos);
        if (grid_->contextMenuPolicy() == Qt::CustomContextMenu)
            emit grid_->customContextMenuRequested(grid_->viewport()->mapFromGlobal(global));
    });
    attachModel();
}

// Finds the instance by its object name among the grid's direct children only. A null grid gives
// nullptr.
FrozenColumns* FrozenColumns::of(const QTableView* grid) {
    return grid ? grid->findChild<FrozenColumns*>(QStringLiteral("frozenColumns"), Qt::FindDirectChildrenOnly)
                : nullptr;
}

// Disconnecting from the model and the selection model stops their reset and currentChanged
// signals from reaching a grid being torn down.
void FrozenColumns::detach() {
    detached_ = true;
    if (model_)
        disconnect(model_, nullptr, this, nullptr);
    if (QItemSelectionModel* selection = frozen_->selectionModel())
        disconnect(selection, nullptr, this, nullptr);
}

void FrozenColumns::setCount(int count) {
    // Negative counts are clamped to 0, and update then hides the overlay.
    count_ = std::max(0, count);
    update();
}

// Runs again on each update, so the overlay follows a model, selection model or delegate the grid
// received later. Each one is replaced only when it differs.
void FrozenColumns::attachModel() {
    if (frozen_->model() != grid_->model())
        frozen_->setModel(grid_->model());
    if (grid_->selectionModel() && frozen_->selectionModel() != grid_->selectionModel())
        frozen_->setSelectionModel(grid_->selectionModel());
    if (frozen_->itemDelegate() != grid_->itemDelegate())
        frozen_->setItemDelegate(grid_->itemDelegate());
    if (model_ != grid_->model()) {
        if (model_)
            disconnect(model_, nullptr, this, nullptr);
        model_ = grid_->model();
        if (QAbstractItemModel* m = grid_->model()) {
            connect(m, &QAbstractItemModel::modelReset, this, [this] { update(); });
            connect(m, &QAbstractItemModel::layoutChanged, this, [this] { update(); });
        }
    }
    // Qt::UniqueConnection keeps repeated calls from connecting revealCurrent more than once.
    if (grid_->selectionModel())
        connect(grid_->selectionModel(), &QItemSelectionModel::currentChanged, this,
                &FrozenColumns::revealCurrent, Qt::UniqueConnection);
}

// Sums the sizes of the first count_ non-hidden sections in visual order. Example: with count_ 2
// and sections of 80, hidden, 60 and 100, the width is 80 + 60 = 140.
int FrozenColumns::frozenWidth() const {
    if (detached_ || count_ == 0 || frozen_->isHidden())
        return 0;
    int width = 0;
    QHeaderView* h = grid_->horizontalHeader();
    for (int visual = 0, taken = 0; visual < h->count() && taken < count_; ++visual) {
        const int logical = h->logicalIndex(visual);
        if (!h->isSectionHidden(logical)) {
            width += h->sectionSize(logical);
            ++taken;
        }
    }
    return width;
}

void FrozenColumns::update() {
    if (detached_)
        return;
    // The flag blocks a nested call that arrives while this one is still copying the grid's
    // layout.
    if (updating_)
        return;
    updating_ = true;
    attachModel();
    QHeaderView* h = grid_->horizontalHeader();
    QHeaderView* fh = frozen_->horizontalHeader();
    const int n = grid_->model() ? grid_->model()->columnCount() : 0;
    // With no columns, or nothing to freeze, the overlay is hidden. frozenWidth and updateGeometry
    // then treat the frozen part as absent.
    if (count_ == 0 || n == 0) {
        frozen_->hide();
        updating_ = false;
        return;
    }
    // The same shown order as the grid, then everything but the first `count_` shown
    // columns hidden.
    for (int visual = 0; visual < n && visual < fh->count(); ++visual) {
        const int logical = h->logicalIndex(visual);
        // Moves the logical column from where the overlay has it to where the grid shows it.
        // Positions before `visual` are already aligned, so each pass fixes one position.
        const int from = fh->visualIndex(logical);
        if (from != visual)
            fh->moveSection(from, visual);
    }
    int taken = 0;
    for (int visual = 0; visual < n; ++visual) {
        const int logical = h->logicalIndex(visual);
        // A column is kept only while fewer than count_ have been taken, and hidden grid columns
        // are skipped without counting. Example: count_ 2 with the grid's second column hidden
        // keeps its first and third columns.
        const bool shown = !h->isSectionHidden(logical) && taken < count_;
        if (shown) {
            ++taken;
            frozen_->setColumnWidth(logical, h->sectionSize(logical));
        }
        frozen_->setColumnHidden(logical, !shown);
    }
    frozen_->horizontalHeader()->setVisible(!h->isHidden());
    frozen_->verticalHeader()->setVisible(!grid_->verticalHeader()->isHidden());
    // Overlay rows start at the grid's default height. Rows the grid resizes later are copied
    // through the sectionResized connection.
    frozen_->verticalHeader()->setDefaultSectionSize(grid_->verticalHeader()->defaultSectionSize());
    frozen_->setVerticalScrollMode(grid_->verticalScrollMode());
    frozen_->show();
    // The flag is cleared before updateGeometry, which never calls back into update.
    updating_ = false;
    updateGeometry();
}

void FrozenColumns::updateGeometry() {
    if (detached_)
        return;
    if (frozen_->isHidden())
        return;
    QHeaderView* h = grid_->horizontalHeader();
    QHeaderView* v = grid_->verticalHeader();
    // Header sizes are mirrored so the overlay's rows line up with the grid's rows. A hidden grid
    // header counts as 0.
    const int headerHeight = h->isHidden() ? 0 : h->height();
    const int rowHeaderWidth = v->isHidden() ? 0 : v->width();
    frozen_->horizontalHeader()->setFixedHeight(headerHeight);
    frozen_->verticalHeader()->setFixedWidth(rowHeaderWidth);
    const int f = grid_->frameWidth();
    // The overlay starts inside the grid's frame. Its height is the viewport plus the header, and
    // its width is the row header plus the frozen columns.
    frozen_->setGeometry(f, f, rowHeaderWidth + frozenWidth(), grid_->viewport()->height() + headerHeight);
    // The vertical position is copied again after the resize, so both views show the same rows.
    frozen_->verticalScrollBar()->setValue(grid_->verticalScrollBar()->value());
}

void FrozenColumns::revealCurrent() {
    if (detached_)
        return;
    const QModelIndex current = grid_->currentIndex();
    const int width = frozenWidth();
    // Acts only when the current cell's column is hidden in the overlay, that is, when the cell
    // lies in the scrolling part.
    if (!current.isValid() || width == 0 || !frozen_->isColumnHidden(current.column()))
        return;
    QScrollBar* bar = grid_->horizontalScrollBar();
    // Scrolls left until the cell's left edge reaches the frozen width, or the bar reaches its
    // minimum, for at most 1000 steps. In pixel mode one step covers the whole gap (left 30 and
    // width 140 scroll by 110). Otherwise the bar moves one item per step.
    for (int guard = 0; guard < 1000 && bar->value() > bar->minimum(); ++guard) {
        const int left = grid_->visualRect(current).left();
        if (left >= width)
            break;
        const int step =
            grid_->horizontalScrollMode() == QAbstractItemView::ScrollPerPixel ? width - left : 1;
        bar->setValue(std::max(bar->minimum(), bar->value() - step));
    }
}

bool FrozenColumns::eventFilter(QObject* watched, QEvent* event) {
    // A resize or show of the grid changes its viewport height and header sizes, so the overlay's
    // geometry is recomputed. The event itself is passed on unchanged.
    if (!detached_ && watched == grid_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        updateGeometry();
    return QObject::eventFilter(watched, event);
}

}  // namespace tovana::ui
