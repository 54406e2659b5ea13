/*
 * A row of nine tool buttons, one per Button value, whose enabled states follow an attached grid
 * and the editing flag. Each click runs inside Guarded. The four moving buttons first change the
 * grid's current row through Move, and then every button emits clicked, which setEditCommands
 * turns into the window's own command. updateButtons runs again whenever the grid's current row
 * changes, its model is reset or gains or loses rows, after each move, and when editing starts or
 * stops.
 */
#include "app/ui/navigator.h"

#include <QHBoxLayout>

#include "app/ui/message_box.h"

namespace tovana::ui {

QString NavigatorBar::hint(Button b) {
    switch (b) {
        case First:
            return QStringLiteral("第一个");
        case Prior:
            return QStringLiteral("上一个");
        case Next:
            return QStringLiteral("下一个");
        case Last:
            return QStringLiteral("最后一个");
        case Add:
            return QStringLiteral("增加");
        case Delete:
            return QStringLiteral("删除");
        case Edit:
            return QStringLiteral("修改");
        case Save:
            return QStringLiteral("保存");
        case Cancel:
            return QStringLiteral("取消");
    }
    return {};
}

NavigatorBar::NavigatorBar(QWidget* parent) : QWidget(parent) {
    // The glyphs are indexed by Button value, so their order must match the enum from First to
    // Cancel.
    static const char16_t* glyphs[] = {u"|◀", u"◀", u"▶", u"▶|", u"+", u"−", u"▲", u"✔", u"✘"};
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    // The loop depends on First through Cancel being consecutive values starting at zero.
    for (int i = First; i <= Cancel; ++i) {
        const auto b = static_cast<Button>(i);
        auto* button = new QToolButton(this);
        button->setText(QString::fromUtf16(glyphs[i]));
        button->setToolTip(hint(b));
        button->setFixedSize(25, 25);
        button->setAutoRaise(true);
        layout->addWidget(button);
        buttons_.insert(b, button);
        // b is copied into the outer lambda. The inner lambda captures by reference, which is
        // sound because Guarded calls it before the outer lambda returns.
        connect(button, &QToolButton::clicked, this, [this, b] {
            Guarded(
                [&] {
                    // Only First, Prior, Next and Last come before Add in the enum, so this test
                    // selects the moving buttons.
                    if (b <= Last)
                        Move(b);
                    // The signal is emitted for the moving buttons as well, after the move has
                    // been made.
                    emit clicked(b);
                },
                this);
        });
    }
    layout->addStretch();
    // With no grid rows counts as 0, so only Add starts out enabled.
    updateButtons();
}

void NavigatorBar::setVisibleButtons(const QList<Button>& buttons) {
    // Buttons missing from the list are hidden; an empty list hides all nine.
    for (auto it = buttons_.begin(); it != buttons_.end(); ++it)
        it.value()->setVisible(buttons.contains(it.key()));
}

void NavigatorBar::attach(QTableView* grid) {
    grid_ = grid;
    // The connections use this bar as their context, so they end when the bar is destroyed; with
    // no model or selection model, only the final update runs.
    if (grid_ && grid_->selectionModel()) {
        connect(grid_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                [this] { updateButtons(); });
    }
    if (grid_ && grid_->model()) {
        connect(grid_->model(), &QAbstractItemModel::modelReset, this, [this] { updateButtons(); });
        connect(grid_->model(), &QAbstractItemModel::rowsInserted, this, [this] { updateButtons(); });
        connect(grid_->model(), &QAbstractItemModel::rowsRemoved, this, [this] { updateButtons(); });
    }
    updateButtons();
}

void NavigatorBar::setEditing(bool editing) {
    editing_ = editing;
    updateButtons();
}

void NavigatorBar::updateButtons() {
    const int rows = grid_ && grid_->model() ? grid_->model()->rowCount() : 0;
    // With no current cell row is -1, which is neither 0 nor the last row. For example, with 5
    // rows and row 4 current, Next and Last are disabled, while First and Prior stay enabled.
    const int row = grid_ ? grid_->currentIndex().row() : -1;
    const bool browse = !editing_;
    buttons_[First]->setEnabled(browse && rows > 0 && row != 0);
    buttons_[Prior]->setEnabled(browse && rows > 0 && row != 0);
    buttons_[Next]->setEnabled(browse && rows > 0 && row < rows - 1);
    buttons_[Last]->setEnabled(browse && rows > 0 && row < rows - 1);
    buttons_[Add]->setEnabled(browse);
    buttons_[Delete]->setEnabled(browse && rows > 0);
    buttons_[Edit]->setEnabled(browse && rows > 0);
    buttons_[Save]->setEnabled(editing_);
    buttons_[Cancel]->setEnabled(editing_);
}

void NavigatorBar::Move(Button b) {
    if (!grid_ || !grid_->model() || grid_->model()->rowCount() == 0)
        return;
    const int rows = grid_->model()->rowCount();
    const QModelIndex current = grid_->currentIndex();
    // Without a current cell the move starts from row 0 and column 0. Prior on row 0 stays at 0
    // because of qMax.
    const int column = current.isValid() ? current.column() : 0;
    int row = current.isValid() ? current.row() : 0;
    switch (b) {
        case First:
            row = 0;
            break;
        case Prior:
            row = qMax(0, row - 1);
            break;
        case Next:
            row = qMin(rows - 1, row + 1);
            break;
        case Last:
            row = rows - 1;
            break;
        // The editing buttons move nothing.
        default:
            return;
    }
    // setCurrentIndex emits currentRowChanged, which also updates the buttons; the direct call
    // covers the case where the row stays the same, such as First on row 0.
    grid_->setCurrentIndex(grid_->model()->index(row, column));
    updateButtons();
}

void NavigatorBar::setEditCommands(QObject* context, EditCommands commands) {
    // commands is moved into the lambda, which lasts as long as both the bar and context exist,
    // and each click picks the member that belongs to its button.
    connect(this, &NavigatorBar::clicked, context, [c = std::move(commands)](Button b) {
        const std::function<void()>* run = b == Add      ? &c.add
                                           : b == Delete ? &c.remove
                                           : b == Edit   ? &c.edit
                                           : b == Save   ? &c.save
                                           : b == Cancel ? &c.cancel
                                                         : nullptr;
        // Both the null pointer of the moving buttons and an empty std::function are skipped.
        if (run && *run)
            (*run)();
    });
}

}  // namespace tovana::ui
