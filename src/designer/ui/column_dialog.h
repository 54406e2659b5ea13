#pragma once
// The column properties dialog (TfrmFmtClm, "栏目属性设置") for one column of a data grid.
#include <QDialog>

#include <optional>

#include "designer/ui/dialog_context.h"
#include "templates/template_model.h"

class QCheckBox;
class QLineEdit;
class QRadioButton;

namespace tovana::designer::ui {

class FormulaCheckLabel;
class ItemEdit;
class LengthEdit;

class ColumnDialog : public QDialog {
    Q_OBJECT
  public:
    // `allowSum`: the grid lets columns be summed (the 合计 box is shown only then).
    ColumnDialog(const templates::GridColumn& column, const DialogContext& context, bool allowSum = false,
                 QWidget* parent = nullptr);

    // The width a new column starts with, in 0.1 mm.
    static constexpr double kNewColumnWidth = 200;
    // A new column as the dialog starts it: kind `kind`, caption centred, contents left,
    // kNewColumnWidth wide.
    static templates::GridColumn NewColumn(int kind, double dpiX);

    // Shows the width as `tenthMm` instead of the column's pixels converted back: a new column
    // shows the 200 it starts with, not the 201.08 that its 76 pixels are at 96 per inch.
    void showWidth(double tenthMm);

    // The edited copy.
    templates::GridColumn column() const;

    // A data source that fails to evaluate is kept only when the user confirms it.
    void accept() override;

  private:
    void kindChanged();
    void pickCaption(ItemEdit* field);

    DialogContext context_;
    templates::GridColumn original_;
    QRadioButton* kind_[4] = {};
    ItemEdit* auxCap_;
    ItemEdit* caption_;
    QRadioButton* capAlign_[3] = {};
    ItemEdit* fml_;
    QLineEdit* pic_;
    QRadioButton* align_[3] = {};
    QCheckBox* reqSum_;
    LengthEdit* width_;
    FormulaCheckLabel* fmlCheck_ = nullptr;
};

// Shows the dialog; the edited column, or nothing on cancel.
std::optional<templates::GridColumn> EditColumn(QWidget* parent, const templates::GridColumn& column,
                                                const DialogContext& context, bool allowSum = false);
// The same for a new column of kind `kind` (NewColumn), showing its width as entered.
std::optional<templates::GridColumn> EditNewColumn(QWidget* parent, int kind, const DialogContext& context,
                                                   bool allowSum = false);

}  // namespace tovana::designer::ui
