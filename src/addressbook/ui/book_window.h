#pragma once
// The frame shared by the editable book windows: a button bar ("关闭", "设为默认", the
// navigator) above a BookGrid, the editing cycle and the changed flag. A window supplies
// its rows, how a row is saved and deleted, and how the default is set.
#include <QLabel>
#include <QPushButton>

#include "addressbook/ui/book_grid.h"
#include "app/ui/navigator.h"
#include "app/ui/window_ops.h"

namespace tovana::addressbook::ui {

class BookWindow : public tovana::ui::TfrmBase {
    Q_OBJECT
  public:
    explicit BookWindow(QWidget* parent = nullptr);

    // Set by every saved edit, deletion or change of the default.
    bool changed() const { return changed_; }

    BookGrid* grid() const { return grid_; }
    tovana::ui::NavigatorBar* navigator() const { return navigator_; }
    QPushButton* btnSetDefault() const { return btnSetDefault_; }

    // The commands of the navigator and of "设为默认". They raise errors to the caller;
    // the buttons run them through the error reporter.
    void add();
    void edit();
    void save();
    void cancel();
    void remove();
    void setDefault();

  protected:
    // Called by the window's constructor once its fields are set.
    void reload(const QVariant& key = {});

    virtual storage::DataSet rows() const = 0;
    // Stores the edited row (`isNew` for a new one) and returns its key.
    virtual QVariant saveRecord(const QVariantMap& record, bool isNew) = 0;
    // Asks before deleting; false keeps the row.
    virtual bool confirmRemove() = 0;
    virtual void removeRecord(const QVariant& key) = 0;
    virtual void setDefaultRecord(const QVariant& key) = 0;
    virtual QVariantMap newRecord() const { return {}; }
    virtual QString focusField() const = 0;

    void keyPressEvent(QKeyEvent* event) override;

  private:
    void updateButtons();

    BookGrid* grid_;
    tovana::ui::NavigatorBar* navigator_;
    QPushButton* btnSetDefault_;
    QLabel* footer_;
    bool changed_ = false;
};

}  // namespace tovana::addressbook::ui
