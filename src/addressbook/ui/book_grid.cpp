/*
 * Implements BookGrid, a QTableView over its own QStandardItemModel in which each model row
 * mirrors one data-set row and each column one BookField. Every cell keeps its raw value under
 * UserRole+1. The first cell of a row also holds the row key under UserRole and its load position
 * under UserRole+2, which toggleSort uses to restore the original order. Editing is a small state
 * machine in mode_ and editRow_: beginEdit or beginInsert open one row, endEdit or cancelEdit
 * close it, and each change emits modeChanged. Leaving the open row emits postRequested, which
 * PostEditedRows turns into a queued save.
 */
#include "addressbook/ui/book_grid.h"

#include <QApplication>
#include <QHeaderView>

#include "app/ui/grid.h"
#include "app/ui/message_box.h"
#include "storage/table_defs.h"

namespace tovana::addressbook::ui {

BookGrid::BookGrid(QWidget* parent) : QTableView(parent) {
    setModel(&model_);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // AnyKeyPressed lets typing on a read-only cell reach the edit override, which opens the row
    // before the base class checks the cell's editable flag.
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    verticalHeader()->setDefaultSectionSize(22);
}

// Replaces the column definitions and empties the model, so load must run afterwards to fill rows.
// Each column's maximum length comes from storage::ColumnLength for its field in table; with no
// table every limit is 0.
void BookGrid::setFields(const QList<BookField>& fields, const QString& keyField, const QString& table) {
    fields_ = fields;
    keyField_ = keyField;
    // The new delegate is parented to the grid. The old one is scheduled for deletion only when
    // the grid owns it, and deleteLater defers that until control returns to the event loop.
    auto* limits = new tovana::ui::MaxLengthDelegate(this);
    for (int c = 0; c < fields_.size(); ++c)
        limits->setMaxLength(c, table.isEmpty() ? 0 : storage::ColumnLength(table, fields_[c].field));
    QAbstractItemDelegate* old = itemDelegate();
    setItemDelegate(limits);
    if (old && old->parent() == this)
        old->deleteLater();
    // clear() drops the header labels as well as the rows, so titles are set again in the same
    // order as fields_.
    model_.clear();
    QStringList titles;
    for (const BookField& f : fields_)
        titles << f.title;
    model_.setHorizontalHeaderLabels(titles);
}

// Linear, case-insensitive search, so "SHIPNAME" finds a field declared as "shipName"; text() and
// beginInsert's focus treat -1 as no column.
int BookGrid::fieldColumn(const QString& field) const {
    for (int i = 0; i < fields_.size(); ++i)
        if (fields_[i].field.compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Rebuilds every row from dataSet, dropping any open edit without restoring it, then puts the
// cursor on row 0 in the column that was current before.
void BookGrid::load(const storage::DataSet& dataSet) {
    // Read before removeRows invalidates the current index; qMax turns the -1 of no current cell
    // into column 0.
    const int oldColumn = qMax(0, currentIndex().column());
    // Browse is set before the rows are removed so the resulting currentChanged calls cannot emit
    // postRequested.
    mode_ = Mode::Browse;
    editRow_ = -1;
    model_.removeRows(0, model_.rowCount());
    for (int r = 0; r < dataSet.rowCount(); ++r) {
        QList<QStandardItem*> items;
        for (const BookField& f : fields_) {
            const QVariant v = dataSet.value(r, f.field);
            // display, when set, decides the shown text; the raw value stays in UserRole+1, where
            // record() reads it for read-only fields.
            auto* item = new QStandardItem(f.display ? f.display(v) : v.toString());
            item->setData(v, Qt::UserRole + 1);
            // Selectable and enabled but not editable: cells become editable only through
            // setRowEditable.
            item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
            items << item;
        }
        // Requires fields_ to be non-empty. The key and original position are stored only on
        // column 0, which key() and the restore-order sort read.
        items.first()->setData(dataSet.value(r, keyField_), Qt::UserRole);
        items.first()->setData(r, Qt::UserRole + 2);
        model_.appendRow(items);
    }
    // Rows arrive in data-set order, so the earlier sort state is dropped and every title loses
    // its ▲/▼ mark.
    sortColumn_ = -1;
    sortState_ = 0;
    for (int c = 0; c < fields_.size(); ++c)
        model_.setHeaderData(c, Qt::Horizontal, fields_[c].title);
    mode_ = Mode::Browse;
    editRow_ = -1;
    // The cursor moves to row 0 in Browse mode, so this move does not request a post.
    if (model_.rowCount() > 0)
        setCurrentIndex(model_.index(0, oldColumn));
    emit modeChanged();
}

void BookGrid::enableTitleSort() {
    // Each call adds another connection, so it is meant to be called once per grid.
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &BookGrid::toggleSort);
}

// Cycle: a newly clicked column starts at 1 (ascending), and the same column then goes 1→2→0→1.
// For example, clicking column 2 three times gives states 1, 2, 0, and then clicking column 3
// gives 1.
void BookGrid::toggleSort(int column) {
    // Refused while a row is open, because reordering would move the rows away from the index held
    // in editRow_.
    if (editing() || column < 0 || column >= fields_.size())
        return;
    sortState_ = column == sortColumn_ ? (sortState_ + 1) % 3 : 1;
    sortColumn_ = column;
    // The key is read before sorting so the cursor can follow the same record to its new position.
    const QVariant current = currentKey();
    if (sortState_ == 0) {
        // State 0 sorts by the UserRole+2 position each row got when it was loaded or inserted,
        // which restores the data-set order.
        model_.setSortRole(Qt::UserRole + 2);
        model_.sort(0, Qt::AscendingOrder);
    } else {
        // DisplayRole sorting compares the shown texts, so "10" comes before "9" rather than after
        // it.
        model_.setSortRole(Qt::DisplayRole);
        model_.sort(column, sortState_ == 1 ? Qt::AscendingOrder : Qt::DescendingOrder);
    }
    // Only the sorted column gets a mark; every other title is reset to its plain text.
    for (int c = 0; c < fields_.size(); ++c) {
        QString title = fields_[c].title;
        if (c == column && sortState_ == 1)
            title += QStringLiteral("▲");
        if (c == column && sortState_ == 2)
            title += QStringLiteral("▼");
        model_.setHeaderData(c, Qt::Horizontal, title);
    }
    if (current.isValid())
        locate(current);
}

// Keys are compared as strings, so an int 5 matches a stored "5" or a qint64 5. The first matching
// row wins, and the current column is kept.
bool BookGrid::locate(const QVariant& key) {
    for (int r = 0; r < model_.rowCount(); ++r) {
        if (this->key(r).toString() == key.toString()) {
            setCurrentIndex(model_.index(r, qMax(0, currentIndex().column())));
            return true;
        }
    }
    return false;
}

// Returns an invalid QVariant for an out-of-range row; this is what currentKey gives when there is
// no current cell (row -1).
QVariant BookGrid::key(int row) const {
    if (row < 0 || row >= model_.rowCount())
        return {};
    return model_.item(row, 0)->data(Qt::UserRole);
}

// Returns the shown text, i.e. the display result and not the raw value; it is empty for an
// unknown field or row.
QString BookGrid::text(int row, const QString& field) const {
    const int c = fieldColumn(field);
    if (row < 0 || row >= model_.rowCount() || c < 0)
        return {};
    return model_.item(row, c)->text();
}

// Rewrites the flags of every cell in the row. Read-only fields never get ItemIsEditable, and
// passing false removes editability from all of them.
void BookGrid::setRowEditable(int row, bool editable) {
    for (int c = 0; c < fields_.size(); ++c) {
        Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
        if (editable && !fields_[c].readOnly)
            flags |= Qt::ItemIsEditable;
        model_.item(row, c)->setFlags(flags);
    }
}

// Snapshots the current row's shown texts into savedRow_ so cancelEdit can put them back. Does
// nothing when a row is already open or there is no current row.
void BookGrid::beginEdit() {
    const int row = currentIndex().row();
    if (editing() || row < 0)
        return;
    savedRow_.clear();
    for (int c = 0; c < fields_.size(); ++c)
        savedRow_ << model_.item(row, c)->text();
    editRow_ = row;
    mode_ = Mode::Edit;
    setRowEditable(row, true);
    emit modeChanged();
}

// Builds a row as load does but sets no key, so currentKey on it is invalid until a save and
// reload. The flags stay at QStandardItem defaults until setRowEditable overwrites them.
void BookGrid::beginInsert(const QVariantMap& values, const QString& focusField) {
    if (editing())
        return;
    QList<QStandardItem*> items;
    for (const BookField& f : fields_) {
        const QVariant v = values.value(f.field);
        auto* item = new QStandardItem(f.display ? f.display(v) : v.toString());
        item->setData(v, Qt::UserRole + 1);
        items << item;
    }
    // The position is the old row count, so the new row sorts last when the order is restored; for
    // example, with 7 rows loaded it gets position 7 and index 7.
    items.first()->setData(model_.rowCount(), Qt::UserRole + 2);
    model_.appendRow(items);
    editRow_ = model_.rowCount() - 1;
    mode_ = Mode::Insert;
    setRowEditable(editRow_, true);
    // An unknown focusField (-1) falls back to column 0. The mode is already Insert and the new
    // row equals editRow_, so currentChanged does not post.
    setCurrentIndex(model_.index(editRow_, qMax(0, fieldColumn(focusField))));
    setFocus();
    emit modeChanged();
}

// Read-only fields give the raw stored value and editable ones give the current text, so a
// display-mapped editable field yields its shown text. The key field is added only for existing
// rows, because an inserted row has no key yet.
QVariantMap BookGrid::record() const {
    QVariantMap map;
    const int row = editing() ? editRow_ : currentIndex().row();
    if (row < 0 || row >= model_.rowCount())
        return map;
    for (int c = 0; c < fields_.size(); ++c) {
        const QStandardItem* item = model_.item(row, c);
        map.insert(fields_[c].field,
                   fields_[c].readOnly ? item->data(Qt::UserRole + 1) : QVariant(item->text()));
    }
    if (mode_ != Mode::Insert)
        map.insert(keyField_, key(row));
    return map;
}

// Commits only a focused editor inside this grid's viewport. commitData writes its text into the
// model before record() reads it, and NoHint keeps the cursor where it is.
void BookGrid::commitPending() {
    QWidget* editor = QApplication::focusWidget();
    if (state() == QAbstractItemView::EditingState && editor && viewport()->isAncestorOf(editor)) {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

// Commits first so an open editor's text is not lost, then locks the row; the rows themselves are
// neither restored nor reloaded.
void BookGrid::endEdit() {
    commitPending();
    if (editRow_ >= 0 && editRow_ < model_.rowCount())
        setRowEditable(editRow_, false);
    mode_ = Mode::Browse;
    editRow_ = -1;
    emit modeChanged();
}

void BookGrid::cancelEdit() {
    const Mode mode = mode_;
    const int row = editRow_;
    // Out of editing first: dropping the new row moves the cursor, which is no leave.
    mode_ = Mode::Browse;
    editRow_ = -1;
    // An inserted row is removed. An edited row gets back the texts beginEdit saved; only the text
    // changes, because editing never touches UserRole+1.
    if (mode == Mode::Insert && row >= 0) {
        model_.removeRow(row);
    } else if (mode == Mode::Edit && row >= 0) {
        // The loop stops at whichever is shorter, fields_ or savedRow_.
        for (int c = 0; c < fields_.size() && c < savedRow_.size(); ++c)
            model_.item(row, c)->setText(savedRow_[c].toString());
        setRowEditable(row, false);
    }
    emit modeChanged();
}

// Typing or F2 on the current, non-read-only cell while browsing opens its row first, so the base
// edit then finds the cell editable. Double-click is not among these triggers, so it opens an
// editor only on a row that is already open.
bool BookGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    if (!editing() && index.isValid() && index == currentIndex() &&
        (trigger == AnyKeyPressed || trigger == EditKeyPressed) && index.column() < fields_.size() &&
        !fields_[index.column()].readOnly)
        beginEdit();
    return QTableView::edit(index, trigger, event);
}

// The base class runs first. Moving to a different row while editing asks for the row to be
// stored; moving within the open row or to an invalid index does not.
void BookGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    if (editing() && current.isValid() && current.row() != editRow_)
        emit postRequested();
}

void BookGrid::enterPastLastCell() {
    if (editing())
        emit postRequested();
}

// Used after a refused save. The cursor goes back to editRow_ in the current column, and because
// the row is the same, currentChanged does not post again.
void BookGrid::returnToEditRow() {
    if (!editing() || editRow_ < 0)
        return;
    setCurrentIndex(model_.index(editRow_, qMax(0, currentIndex().column())));
}

void PostEditedRows(BookGrid* grid, QWidget* window, std::function<void()> save) {
    // Queued: the row is stored once the cursor has finished moving.
    QObject::connect(
        grid, &BookGrid::postRequested, window,
        [grid, window, save = std::move(save)] {
            // By the time the queued call runs, the row may already be closed (for example by
            // Esc), and then nothing is stored.
            if (!grid->editing())
                return;
            // The row the cursor went to (a stored row; a new row has no key yet).
            const QVariant targetKey = grid->currentKey();
            // Guarded runs save and reports any raised error against window. False means the row
            // was refused, so the cursor returns to it and editing continues.
            if (!tovana::ui::Guarded(save, window)) {
                grid->returnToEditRow();
                return;
            }
            // A successful save reloads the rows, so the cursor is put back on the stored row the
            // user moved to, found by its key.
            if (targetKey.isValid())
                grid->locate(targetKey);
        },
        Qt::QueuedConnection);
}

}  // namespace tovana::addressbook::ui
