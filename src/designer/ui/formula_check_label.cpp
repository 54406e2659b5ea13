/*
 * Re-runs CheckFormula on the formula and number-format fields each time either text changes, and
 * joins the complaints with "；". Only a parse error (check.error) sets fails_. Unknown functions
 * and items are shown but never block. confirmSave reads fails_ when the owning dialog is about to
 * accept.
 */
#include "designer/ui/formula_check_label.h"

#include <QLineEdit>

#include "app/ui/message_box.h"
#include "formula/formula_check.h"

namespace tovana::designer::ui {

FormulaCheckLabel::FormulaCheckLabel(QLineEdit* formula, QLineEdit* numberFormat, QStringList knownItems,
                                     QWidget* parent)
    : QLabel(parent), formula_(formula), numberFormat_(numberFormat), knownItems_(std::move(knownItems)) {
    setObjectName(QStringLiteral("lblFmlCheck"));
    setStyleSheet(QStringLiteral("color: red;"));
    setWordWrap(true);
    connect(formula_, &QLineEdit::textChanged, this, &FormulaCheckLabel::recheck);
    if (numberFormat_)
        connect(numberFormat_, &QLineEdit::textChanged, this, &FormulaCheckLabel::recheck);
    // The first check reflects the fields' starting text, so an existing bad formula is flagged
    // before any edit.
    recheck();
}

void FormulaCheckLabel::recheck() {
    const formula::FormulaCheck check = formula::CheckFormula(
        formula_->text(), numberFormat_ ? numberFormat_->text() : QString(), knownItems_);
    QStringList parts;
    if (!check.error.isEmpty())
        parts << QStringLiteral("数据来源有误：") + check.error;
    if (!check.unknownFunctions.isEmpty())
        parts << QStringLiteral("未知函数：") + check.unknownFunctions.join(QStringLiteral("、"));
    if (!check.unknownItems.isEmpty())
        parts << QStringLiteral("未知数据项：") + check.unknownItems.join(QStringLiteral("、"));
    // Unknown functions or items alone leave fails_ false, so confirmSave lets the dialog close
    // without asking.
    fails_ = !check.error.isEmpty();
    setText(parts.join(QStringLiteral("；")));
    setVisible(!parts.isEmpty());
}

bool FormulaCheckLabel::confirmSave(QWidget* parent) const {
    // A disabled formula field never triggers the question, even if its text fails.
    if (!fails_ || !formula_->isEnabled())
        return true;
    return tovana::ui::ShowBox(parent, QMessageBox::Question, QStringLiteral("询问"),
                               QStringLiteral("数据来源有误，仍然保存吗？"),
                               QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

}  // namespace tovana::designer::ui
