/*
 * Implements BookWindow, a dialog base that connects a NavigatorBar and a set-default button to a
 * BookGrid and runs the edit cycle through virtual hooks. The navigator's commands map to add,
 * remove, edit, save and cancel. save, remove and setDefault call the subclass hook, set changed_
 * and reload the grid from rows(), keeping the cursor on a key. The grid's modeChanged keeps the
 * buttons and the row-count footer in step, and PostEditedRows makes leaving an open row call
 * save.
 */
#include "addressbook/ui/book_window.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

#include "app/ui/message_box.h"

namespace tovana::addressbook::ui {

using tovana::ui::Guarded;
using tovana::ui::NavigatorBar;

BookWindow::BookWindow(QWidget* parent) : TfrmBase(parent) {
    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    btnSetDefault_ = new QPushButton(QStringLiteral("设为默认"), this);
    navigator_ = new NavigatorBar(this);
    navigator_->setVisibleButtons({NavigatorBar::Add, NavigatorBar::Delete, NavigatorBar::Edit,
                                   NavigatorBar::Save, NavigatorBar::Cancel});
    auto* bar = new QHBoxLayout;
    bar->addWidget(close);
    bar->addWidget(btnSetDefault_);
    bar->addWidget(navigator_);
    bar->addStretch();

    // No rows are loaded here; the subclass sets the fields first and then calls reload.
    grid_ = new BookGrid(this);
    navigator_->attach(grid_);
    footer_ = new QLabel(this);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(grid_);
    layout->addWidget(footer_);

    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // Guarded reports errors raised by setDefault against this window instead of letting them
    // leave the slot.
    connect(btnSetDefault_, &QPushButton::clicked, this, [this] { Guarded([this] { setDefault(); }, this); });
    navigator_->setEditCommands(this, {.add = [this] { add(); },
                                       .remove = [this] { remove(); },
                                       .edit = [this] { edit(); },
                                       .save = [this] { save(); },
                                       .cancel = [this] { cancel(); }});
    connect(grid_, &BookGrid::modeChanged, this, &BookWindow::updateButtons);
    PostEditedRows(grid_, this, [this] { save(); });
}

// Opens a fresh DataSet on each call. The cursor goes to key when one is given; otherwise the
// record current before the reload is found again by its key, since load resets the cursor to row
// 0.
void BookWindow::reload(const QVariant& key) {
    storage::DataSet ds = rows();
    ds.open();
    const QVariant current = key.isValid() ? key : grid_->currentKey();
    grid_->load(ds);
    if (current.isValid())
        grid_->locate(current);
    updateButtons();
}

void BookWindow::updateButtons() {
    navigator_->setEditing(grid_->editing());
    // setDefault needs a stored current row, so the button is off with no rows or while a row is
    // open.
    btnSetDefault_->setEnabled(grid_->rows() > 0 && !grid_->editing());
    footer_->setText(QStringLiteral("共 %1 条").arg(grid_->rows()));
}

void BookWindow::add() {
    grid_->beginInsert(newRecord(), focusField());
}

void BookWindow::edit() {
    grid_->beginEdit();
}

void BookWindow::save() {
    if (!grid_->editing())
        return;
    // Commits first so text still in an open editor reaches record(). isNew is read from the mode
    // before endEdit resets it to Browse.
    grid_->commitPending();
    // A refused row stays in editing.
    const QVariant key = saveRecord(grid_->record(), grid_->mode() == BookGrid::Mode::Insert);
    changed_ = true;
    grid_->endEdit();
    // Reloading with the returned key puts the cursor on the saved record, including a new row's
    // freshly returned key.
    reload(key);
}

void BookWindow::cancel() {
    grid_->cancelEdit();
}

// Ignored while a row is open or the grid is empty. After the reload the deleted key is gone, so
// locate finds nothing and the cursor stays on row 0.
void BookWindow::remove() {
    if (grid_->editing() || grid_->rows() == 0)
        return;
    if (!confirmRemove())
        return;
    removeRecord(grid_->currentKey());
    changed_ = true;
    reload();
}

void BookWindow::setDefault() {
    if (grid_->rows() == 0 || grid_->editing())
        return;
    const QVariant key = grid_->currentKey();
    setDefaultRecord(key);
    changed_ = true;
    reload(key);
}

void BookWindow::keyPressEvent(QKeyEvent* event) {
    // Esc leaves the editing of a row first, and closes the window otherwise.
    if (event->key() == Qt::Key_Escape && grid_->editing()) {
        grid_->cancelEdit();
        return;
    }
    TfrmBase::keyPressEvent(event);
}

}  // namespace tovana::addressbook::ui
