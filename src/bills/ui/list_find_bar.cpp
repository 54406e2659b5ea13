/*
 * Hidden search bar for the bill list. The Find action (Ctrl+F) is added to the shortcut host and
 * shows the bar, focuses the text and selects it. "Find next" or Enter runs findNextRow with the
 * typed text, and Close hides the bar and returns focus to the grid. The search walks the grid's
 * model row by row from the row after the current one, skipping hidden columns.
 */
#include "bills/ui/list_find_bar.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include "app/ui/grid.h"
#include "bills/ui/form_helpers.h"

namespace tovana::bills::ui {

ListFindBar::ListFindBar(QTableView* grid, QWidget* shortcutHost, QWidget* parent)
    : QWidget(parent), grid_(grid) {
    setObjectName(QStringLiteral("pnlFind"));
    edtFind_ = new QLineEdit(this);
    edtFind_->setObjectName(QStringLiteral("edtFind"));
    auto* next = MakeButton(this, "btnFindNext", QStringLiteral("查找下一个"));
    auto* close = MakeButton(this, "btnFindClose", QStringLiteral("关闭"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new QLabel(QStringLiteral("查找")));
    row->addWidget(edtFind_, 1);
    row->addWidget(next);
    row->addWidget(close);
    hide();
    // The action is owned by the grid but added to the host, so its shortcut depends on where
    // focus is, not on the grid.
    auto* find = new QAction(QStringLiteral("查找"), grid_);
    find->setObjectName(QStringLiteral("nFind"));
    find->setShortcut(QKeySequence::Find);
    // The shortcut fires only while focus is inside the host or one of its children.
    find->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    shortcutHost->addAction(find);
    connect(find, &QAction::triggered, this, [this] {
        show();
        edtFind_->setFocus();
        edtFind_->selectAll();
    });
    connect(next, &QPushButton::clicked, this, [this] { findNextRow(edtFind_->text()); });
    connect(edtFind_, &QLineEdit::returnPressed, this, [this] { findNextRow(edtFind_->text()); });
    connect(close, &QPushButton::clicked, this, [this] {
        hide();
        grid_->setFocus();
    });
}

bool ListFindBar::findNextRow(const QString& text) {
    QAbstractItemModel* model = grid_->model();
    if (text.isEmpty() || model->rowCount() == 0)
        return false;
    // The search goes over every row of the list: the rows not read yet come in one go.
    if (auto* list = dynamic_cast<tovana::ui::ListGridModel*>(model))
        list->readAllRows();
    const int rows = model->rowCount();
    // With no current row, start is -1 and the first row checked is 0. With 5 rows and row 3
    // current, rows 4, 0, 1, 2 and 3 are checked, so the current row comes last.
    const int start = grid_->currentIndex().isValid() ? grid_->currentIndex().row() : -1;
    for (int step = 1; step <= rows; ++step) {
        const int r = (start + step) % rows;
        for (int c = 0; c < model->columnCount(); ++c) {
            if (grid_->isColumnHidden(c))
                continue;
            const QModelIndex i = model->index(r, c);
            // Within a row, cells are checked left to right and the first case-insensitive match
            // becomes current.
            if (i.data().toString().contains(text, Qt::CaseInsensitive)) {
                grid_->setCurrentIndex(i);
                grid_->scrollTo(i);
                return true;
            }
        }
    }
    return false;
}

}  // namespace tovana::bills::ui
