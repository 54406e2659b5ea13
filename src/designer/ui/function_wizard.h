#pragma once
// The function wizard (TFuncWizFrm, "函数向导"): builds one call of a formula function from
// a list of twelve functions and up to three argument fields (表达式, 值一, 值二).
#include <QDialog>

#include "designer/ui/dialog_context.h"

class QLabel;
class QLineEdit;
class QListWidget;

namespace tovana::designer::ui {

class ItemEdit;

class FunctionWizard : public QDialog {
    Q_OBJECT
  public:
    explicit FunctionWizard(const DataItems& items, QWidget* parent = nullptr);

    void accept() override;

    // The assembled call of the selected function from the fields as typed; empty when
    // no function is selected.
    QString assembledCall() const;

    QListWidget* functionList() const { return functions_; }
    ItemEdit* expressionEdit() const { return expression_; }
    ItemEdit* value1Edit() const { return value1_; }
    ItemEdit* value2Edit() const { return value2_; }
    QLabel* descriptionLabel() const { return description_; }

  private:
    void showFunction(int row);
    void pickInto(ItemEdit* edit);

    DataItems items_;
    QListWidget* functions_;
    QLabel* description_;
    ItemEdit* expression_;
    ItemEdit* value1_;
    ItemEdit* value2_;
    QWidget* expressionRow_;
    QWidget* value1Row_;
    QWidget* value2Row_;
};

// Shows the wizard modally; the assembled call, or the empty text when it was closed.
QString RunFunctionWizard(QWidget* parent, const DataItems& items);

}  // namespace tovana::designer::ui
