#pragma once
// A red line under a data-source field that shows, while the user types, what a print would
// make of the formula: "#语法" for a formula that does not parse, the functions and data
// items it names that do not exist. Hidden while the formula is fine. It never stops the
// dialog: an unknown name prints as itself, which a template may mean.
#include <QLabel>
#include <QStringList>

class QLineEdit;

namespace tovana::designer::ui {

class FormulaCheckLabel : public QLabel {
    Q_OBJECT
  public:
    // Checks the formula of `formula` with the number format of `numberFormat` (may be null)
    // against `knownItems`, again at every change of either field.
    FormulaCheckLabel(QLineEdit* formula, QLineEdit* numberFormat, QStringList knownItems,
                      QWidget* parent = nullptr);

    void recheck();

  private:
    QLineEdit* formula_;
    QLineEdit* numberFormat_;
    QStringList knownItems_;
};

}  // namespace tovana::designer::ui
