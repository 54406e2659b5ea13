#pragma once
// The find bar of the bill list ("pnlFind", Ctrl+F): the next row after the current one
// (wrapping) that holds the text in a shown column becomes current.
#include <QWidget>

class QLineEdit;
class QTableView;

namespace tovana::bills::ui {

class ListFindBar : public QWidget {
    Q_OBJECT
  public:
    // The shortcut is added to `shortcutHost`.
    ListFindBar(QTableView* grid, QWidget* shortcutHost, QWidget* parent);
    // false when no row holds the text.
    bool findNextRow(const QString& text);

  private:
    QTableView* grid_;
    QLineEdit* edtFind_;
};

}  // namespace tovana::bills::ui
