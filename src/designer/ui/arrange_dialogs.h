#pragma once
// The alignment (TAlignFrm, "对齐") and distribution (TFenBuFrm, "分布") dialogs: they only
// ask what to do with the selected elements; designer/layout_ops does the arithmetic.
#include <QDialog>

#include <optional>

#include "designer/layout_ops.h"

class QRadioButton;

namespace tovana::designer::ui {

struct AlignmentChoice {
    HAlign horizontal = HAlign::None;  // group "垂直": by the elements' left edges
    VAlign vertical = VAlign::None;    // group "水平": by the elements' top edges
};

struct DistributionChoice {
    Scale height = Scale::None;  // 高度缩放
    Scale width = Scale::None;   // 宽度缩放
    Chain chain = Chain::None;   // 相连
};

class AlignmentDialog : public QDialog {
    Q_OBJECT
  public:
    explicit AlignmentDialog(QWidget* parent = nullptr);
    AlignmentChoice choice() const;

  private:
    QRadioButton* horizontal_[4] = {};
    QRadioButton* vertical_[4] = {};
};

class DistributionDialog : public QDialog {
    Q_OBJECT
  public:
    explicit DistributionDialog(QWidget* parent = nullptr);
    DistributionChoice choice() const;

  private:
    QRadioButton* join_[3] = {};
    QRadioButton* height_[3] = {};
    QRadioButton* width_[3] = {};
};

// Show the dialogs; the choice, or nothing on cancel.
std::optional<AlignmentChoice> ChooseAlignment(QWidget* parent);
std::optional<DistributionChoice> ChooseDistribution(QWidget* parent);

}  // namespace tovana::designer::ui
