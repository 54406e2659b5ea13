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

class ItemEdit;
class LengthEdit;

class ColumnDialog : public QDialog {
    Q_OBJECT
  public:
    // `allowSum`: the grid lets columns be summed (the 合计 box is shown only then).
    ColumnDialog(const templates::GridColumn& column, const DialogContext& context, bool allowSum = false,
                 QWidget* parent = nullptr);

    // A new column as the dialog starts it: kind `kind`, caption centred, contents left,
    // 200 (0.1 mm) wide.
    static templates::GridColumn NewColumn(int kind, double dpiX);

    // The edited copy.
    templates::GridColumn column() const;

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
};

// Shows the dialog; the edited column, or nothing on cancel.
std::optional<templates::GridColumn> EditColumn(QWidget* parent, const templates::GridColumn& column,
                                                const DialogContext& context, bool allowSum = false);

}  // namespace tovana::designer::ui
