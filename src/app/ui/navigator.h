#pragma once
// The navigator bar of the book and library windows: first, prior, next, last, add,
// delete, edit, save, cancel. Moving acts on the attached grid; the editing buttons are
// signals for the window, which does its own questions (the bar asks nothing itself).
#include <QHash>
#include <QTableView>
#include <QToolButton>
#include <QWidget>

#include <functional>

namespace tovana::ui {

class NavigatorBar : public QWidget {
    Q_OBJECT
  public:
    enum Button { First, Prior, Next, Last, Add, Delete, Edit, Save, Cancel };
    Q_ENUM(Button)

    explicit NavigatorBar(QWidget* parent = nullptr);

    // Only these buttons are shown (all by default).
    void setVisibleButtons(const QList<Button>& buttons);
    QToolButton* button(Button b) const { return buttons_.value(b); }
    static QString hint(Button b);

    // The grid whose current row the moving buttons change.
    void attach(QTableView* grid);
    // While editing only save and cancel are enabled; while browsing the rest, with the
    // moving and deleting buttons following the grid's rows.
    void setEditing(bool editing);
    bool editing() const { return editing_; }
    void updateButtons();

    // What the editing buttons run in a window; a command left empty does nothing.
    struct EditCommands {
        std::function<void()> add, remove, edit, save, cancel;
    };
    // Runs the commands on the clicks of their buttons (through the error reporter, as
    // every click of the bar) for as long as `context` lives.
    void setEditCommands(QObject* context, EditCommands commands);

  signals:
    void clicked(tovana::ui::NavigatorBar::Button button);

  private:
    void Move(Button b);
    QHash<Button, QToolButton*> buttons_;
    QTableView* grid_ = nullptr;
    bool editing_ = false;
};

}  // namespace tovana::ui
