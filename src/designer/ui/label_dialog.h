#pragma once
// The label properties dialog (TfrmFmtLbl, "标签属性设置"). For one label it edits every
// property; for several labels at once (multi mode) only their format: font, size, borders,
// transparency and the two alignments. A label whose number format is "SYSDWNAME" (the
// user's organisation) is edited in a restricted form. The dialog edits copies and returns
// them; the element on the canvas is never touched.
#include <QDialog>
#include <QList>

#include <optional>

#include "designer/ui/dialog_context.h"
#include "templates/template_model.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace tovana::designer::ui {

class FormulaCheckLabel;
class ItemEdit;
class LabelPreview;
class LengthEdit;

class LabelDialog : public QDialog {
    Q_OBJECT
  public:
    // One label.
    LabelDialog(const templates::TextLabel& label, const DialogContext& context, QWidget* parent = nullptr);
    // Several labels (multi mode).
    LabelDialog(const QList<templates::TextLabel>& labels, const DialogContext& context,
                QWidget* parent = nullptr);

    bool multiMode() const { return multi_; }
    // The edited copy of the one label (single mode).
    templates::TextLabel label() const;
    // The edited copies of the labels (multi mode; in single mode the one label).
    QList<templates::TextLabel> labels() const;

    // The text of the formula check under 数据来源; empty when the formula is fine.
    QString formulaCheckText() const;

    // A data source that fails to evaluate is kept only when the user confirms it.
    void accept() override;

  private:
    void build();
    void load(const templates::TextLabel& label);
    void applyRestrictedForm();
    void updatePreview();
    void autoSizeToggled(bool on);
    void chooseFont();
    void pickItems();
    void runWizard();
    // The label as the fields describe it (lengths converted to pixels).
    templates::TextLabel fromFields(const templates::TextLabel& base) const;

    DialogContext context_;
    bool multi_ = false;
    QList<templates::TextLabel> originals_;
    templates::FontSpec font_;

    QGroupBox* dataGroup_ = nullptr;
    QLineEdit* prefix_ = nullptr;
    ItemEdit* fml_ = nullptr;
    QLineEdit* pic_ = nullptr;
    QLineEdit* suffix_ = nullptr;
    QLabel* prefixCaption_ = nullptr;
    QLabel* picCaption_ = nullptr;
    FormulaCheckLabel* fmlCheck_ = nullptr;
    QPushButton* pickButton_ = nullptr;
    QPushButton* wizardButton_ = nullptr;
    LengthEdit* left_ = nullptr;
    LengthEdit* top_ = nullptr;
    LengthEdit* width_ = nullptr;
    LengthEdit* height_ = nullptr;
    QLabel* leftCaption_ = nullptr;
    QLabel* topCaption_ = nullptr;
    QCheckBox* followGrid_ = nullptr;
    QCheckBox* autoSize_ = nullptr;
    QRadioButton* align_[3] = {};   // 左对齐 0, 右对齐 1, 居中 2
    QRadioButton* layout_[3] = {};  // 靠上 0, 居中 1, 靠下 2
    QCheckBox* lineTop_ = nullptr;
    QCheckBox* lineBottom_ = nullptr;
    QCheckBox* lineLeft_ = nullptr;
    QCheckBox* lineRight_ = nullptr;
    QCheckBox* transparent_ = nullptr;
    QLabel* fontText_ = nullptr;
    LabelPreview* preview_ = nullptr;
};

// Shows the dialog for one label; the edited copy, or nothing on cancel.
std::optional<templates::TextLabel> EditLabel(QWidget* parent, const templates::TextLabel& label,
                                              const DialogContext& context);
// Shows the dialog for several labels; the edited copies in the same order, or nothing.
std::optional<QList<templates::TextLabel>> EditLabels(QWidget* parent,
                                                      const QList<templates::TextLabel>& labels,
                                                      const DialogContext& context);

}  // namespace tovana::designer::ui
