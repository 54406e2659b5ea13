#pragma once
// A red line under a data-source field that shows, while the user types, what a print would
// make of the formula: "#语法" for a formula that does not parse, the functions and data
// items it names that do not exist. Hidden while the formula is fine. Unknown names never
// stop the dialog (an unknown name prints as itself, which a template may mean); a formula
// that gives the error result is saved only when the user confirms it.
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
    // The formula gives the error result: a print would show "#语法" instead of a value.
    bool failsToEvaluate() const { return fails_; }
    // Asks "数据来源有误，仍然保存吗？" (No by default) when the formula fails to evaluate;
    // true when the dialog may close.
    bool confirmSave(QWidget* parent) const;

  private:
    QLineEdit* formula_;
    QLineEdit* numberFormat_;
    QStringList knownItems_;
    bool fails_ = false;
};

}  // namespace tovana::designer::ui
