/*
 * Builds the alignment and distribution dialogs from groups of radio buttons. The index of each
 * group's checked button is cast straight onto the layout_ops enumerations. ChooseAlignment and
 * ChooseDistribution run a dialog modally and return its choice only when it is accepted.
 */
#include "designer/ui/arrange_dialogs.h"

#include "designer/ui/dialog_context.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace tovana::designer::ui {

namespace {

// A group of choices, the first one checked; the buttons are named PREFIX0, PREFIX1, ...
template <size_t N>
QGroupBox* ChoiceGroup(const QString& caption, const QString (&texts)[N], QRadioButton* (&buttons)[N],
                       const char* prefix, QWidget* parent) {
    auto* group = new QGroupBox(caption, parent);
    auto* layout = new QVBoxLayout(group);
    for (size_t i = 0; i < N; ++i) {
        buttons[i] = new QRadioButton(texts[i], group);
        buttons[i]->setObjectName(QString::fromLatin1(prefix) + QString::number(i));
        layout->addWidget(buttons[i]);
    }
    // Checking the first button gives each group a checked choice from the start. Buttons sharing
    // the group box as parent are exclusive, so only one stays checked.
    buttons[0]->setChecked(true);
    return group;
}

template <size_t N>
int Checked(QRadioButton* const (&buttons)[N]) {
    for (size_t i = 0; i < N; ++i)
        if (buttons[i]->isChecked())
            return static_cast<int>(i);
    // With no button checked, index 0, the "unchanged" choice, is the result.
    return 0;
}

}  // namespace

AlignmentDialog::AlignmentDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TAlignFrm"));
    setWindowTitle(QStringLiteral("对齐"));
    const QString horizontal[] = {QStringLiteral("不改变"), QStringLiteral("左对齐"),
                                  QStringLiteral("右对齐"), QStringLiteral("平均分布")};
    const QString vertical[] = {QStringLiteral("不改变"), QStringLiteral("上对齐"), QStringLiteral("下对齐"),
                                QStringLiteral("平均分布")};
    auto* groups = new QHBoxLayout;
    // The HAlign choices sit in the group captioned 垂直 and the VAlign choices in 水平, each listing
    // its texts in enumeration order. The object names run rbHorz0 to rbHorz3 and rbVert0 to
    // rbVert3.
    groups->addWidget(ChoiceGroup(QStringLiteral("垂直"), horizontal, horizontal_, "rbHorz", this));
    groups->addWidget(ChoiceGroup(QStringLiteral("水平"), vertical, vertical_, "rbVert", this));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(groups);
    layout->addWidget(OkCancelButtons(this));
}

AlignmentChoice AlignmentDialog::choice() const {
    // The choices are listed in the order of the enumerations.
    return {static_cast<HAlign>(Checked(horizontal_)), static_cast<VAlign>(Checked(vertical_))};
}

DistributionDialog::DistributionDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TFenBuFrm"));
    setWindowTitle(QStringLiteral("分布"));
    const QString join[] = {QStringLiteral("不改变"), QStringLiteral("水平首尾相连"),
                            QStringLiteral("垂直首尾相连")};
    const QString height[] = {QStringLiteral("不改变"), QStringLiteral("缩放高度到最小"),
                              QStringLiteral("缩放高度到最大")};
    const QString width[] = {QStringLiteral("不改变"), QStringLiteral("缩放宽度到最小"),
                             QStringLiteral("缩放宽度到最大")};
    auto* groups = new QHBoxLayout;
    // Each array lists its texts in the order of Chain or Scale, None first, which the casts in
    // choice() depend on.
    groups->addWidget(ChoiceGroup(QStringLiteral("相连"), join, join_, "rbJoin", this));
    groups->addWidget(ChoiceGroup(QStringLiteral("高度缩放"), height, height_, "rbHeight", this));
    groups->addWidget(ChoiceGroup(QStringLiteral("宽度缩放"), width, width_, "rbWidth", this));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(groups);
    layout->addWidget(OkCancelButtons(this));
}

DistributionChoice DistributionDialog::choice() const {
    DistributionChoice c;
    // Indexes 0, 1 and 2 become Scale None, ToSmallest and ToLargest; the join group's indexes
    // become Chain None, Horizontal and Vertical.
    c.height = static_cast<Scale>(Checked(height_));
    c.width = static_cast<Scale>(Checked(width_));
    c.chain = static_cast<Chain>(Checked(join_));
    return c;
}

std::optional<AlignmentChoice> ChooseAlignment(QWidget* parent) {
    AlignmentDialog dialog(parent);
    // The dialog lives on the stack, so its choice is read before it is destroyed on return.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.choice();
}

std::optional<DistributionChoice> ChooseDistribution(QWidget* parent) {
    DistributionDialog dialog(parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.choice();
}

}  // namespace tovana::designer::ui
