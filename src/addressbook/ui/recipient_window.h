#pragma once
// The recipient book "常用收件人列表" with its categories, and the category dialog.
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include <optional>

#include "addressbook/address_book.h"
#include "addressbook/ui/book_grid.h"
#include "app/ui/navigator.h"
#include "app/ui/window_ops.h"

namespace tovana::addressbook::ui {

// The category dialog: an editable list of the categories (at most 50 characters).
class TfrmAddTotoInfo : public tovana::ui::TfrmBase {
    Q_OBJECT
  public:
    TfrmAddTotoInfo(const QString& caption, QWidget* parent = nullptr);
    QComboBox* categoryBox() const { return box_; }
    QString category() const { return box_->currentText(); }
    // OK with a blank category is refused with its message and the dialog stays.
    void accept() override;

  private:
    QComboBox* box_;
};

// Asks for a category with the dialog; nothing when cancelled.
std::optional<QString> ChooseRecipientCategory(QWidget* parent, const QString& caption);

class TfrmtoInfo : public tovana::ui::TfrmBase {
    Q_OBJECT
  public:
    explicit TfrmtoInfo(QWidget* parent = nullptr);

    QListWidget* categories() const { return categories_; }
    BookGrid* grid() const { return grid_; }
    tovana::ui::NavigatorBar* navigator() const { return navigator_; }
    QAction* moveAction() const { return moveAction_; }

    // The picked recipient (the current row) after OK.
    RecipientFields picked() const;

    // Shows the rows of the selected category (the first when none is selected).
    void showCategory();
    // "移动/设置分类" for the current row, with the category the dialog returns.
    void moveCurrentTo(const QString& category);
    void add();
    void save();
    void remove();
    // Keeps only the rows that hold the text in any shown column (empty: all rows).
    void findText(const QString& text);

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void loadCategories();
    void updateButtons();

    QListWidget* categories_;
    BookGrid* grid_;
    tovana::ui::NavigatorBar* navigator_;
    QLabel* footer_;
    QAction* moveAction_;
};

// Opens the book to pick a recipient; nothing when cancelled.
std::optional<RecipientFields> PickRecipient(QWidget* parent);

// "把当前保存常用收件人": stores the bill's recipient in the book with the category the
// user chooses, asking once when the name is already there; tells the user when done.
// Errors go to the caller.
bool AddBillRecipientToBook(QWidget* parent, const RecipientFields& fields);

}  // namespace tovana::addressbook::ui
