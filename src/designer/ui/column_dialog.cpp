/*
 * Edits one grid column in a modal dialog. The fields are its kind, the upper and own captions,
 * the data source with its number format, the alignments, the sum flag and the width in 0.1 mm.
 * The constructor loads the column into the widgets, and column() reads them back over a copy of
 * the original, so unshown fields survive. Each radio group is a plain array whose index is the
 * stored code. accept() lets FormulaCheckLabel hold back a formula the user does not confirm.
 * EditColumn and EditNewColumn run the dialog modally and return the column only on OK.
 */
#include "designer/ui/column_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "designer/ui/data_item_picker.h"
#include "designer/ui/formula_check_label.h"
#include "designer/ui/function_wizard.h"
#include "designer/ui/item_edit.h"
#include "designer/ui/length_edit.h"

namespace tovana::designer::ui {

using templates::GridColumn;

namespace {

// Three radio buttons 左对齐, 右对齐, 居中 (codes 0, 1, 2) in a row.
QWidget* AlignmentRow(QRadioButton* (&buttons)[3], const char* prefix, QWidget* parent) {
    // The array index is the stored alignment code, so names and texts must stay in the order
    // Left, Right, Center. Object names join the prefix and the English name, for example
    // rbCapAlignRight.
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    const char* names[] = {"Left", "Right", "Center"};
    const QString texts[] = {QStringLiteral("左对齐"), QStringLiteral("右对齐"), QStringLiteral("居中")};
    for (int i = 0; i < 3; ++i) {
        buttons[i] = new QRadioButton(texts[i], row);
        buttons[i]->setObjectName(QString::fromLatin1(prefix) + QString::fromLatin1(names[i]));
        layout->addWidget(buttons[i]);
    }
    layout->addStretch(1);
    return row;
}

// Index of the first checked button; a group with nothing checked reads as code 0.
int Checked(QRadioButton* const* buttons, int count) {
    for (int i = 0; i < count; ++i)
        if (buttons[i]->isChecked())
            return i;
    return 0;
}

}  // namespace

GridColumn ColumnDialog::NewColumn(int kind, double dpiX) {
    GridColumn c;
    c.clmFlag = kind;
    // New columns start with centred captions (code 2) and left-aligned contents (code 0).
    c.capAlign = 2;
    c.align = 0;
    // Stored in pixels at the given horizontal dpi.
    c.width = TenthMmToPixels(kNewColumnWidth, dpiX);
    return c;
}

void ColumnDialog::showWidth(double tenthMm) {
    width_->setValue(tenthMm);
}

ColumnDialog::ColumnDialog(const GridColumn& column, const DialogContext& context, bool allowSum,
                           QWidget* parent)
    : QDialog(parent), context_(context), original_(column) {
    setObjectName(QStringLiteral("TfrmFmtClm"));
    setWindowTitle(QStringLiteral("栏目属性设置"));

    auto* kindGroup = new QGroupBox(QStringLiteral("栏目类型"), this);
    auto* kindLayout = new QHBoxLayout(kindGroup);
    const QString kinds[] = {QStringLiteral("单标题栏目"), QStringLiteral("双标题栏目"),
                             QStringLiteral("起始栏目"), QStringLiteral("附属栏目")};
    for (int i = 0; i < 4; ++i) {
        kind_[i] = new QRadioButton(kinds[i], kindGroup);
        kind_[i]->setObjectName(QStringLiteral("rbKind%1").arg(i));
        kindLayout->addWidget(kind_[i]);
        // toggled fires for the button turned off as well as the one turned on; kindChanged reads
        // the checked index anew, so the second call changes nothing.
        connect(kind_[i], &QRadioButton::toggled, this, &ColumnDialog::kindChanged);
    }

    auto* titleGroup = new QGroupBox(QStringLiteral("栏目标题"), this);
    auxCap_ = new ItemEdit(titleGroup);
    auxCap_->setObjectName(QStringLiteral("edtAuxCap"));
    auxCap_->addPickButton(QStringLiteral("选择数据项"));
    caption_ = new ItemEdit(titleGroup);
    caption_->setObjectName(QStringLiteral("edtCaption"));
    caption_->addPickButton(QStringLiteral("选择数据项"));
    auto* titleLayout = new QGridLayout(titleGroup);
    titleLayout->addWidget(new QLabel(QStringLiteral("上层标题"), titleGroup), 0, 0);
    titleLayout->addWidget(auxCap_, 0, 1);
    titleLayout->addWidget(new QLabel(QStringLiteral("本栏标题"), titleGroup), 1, 0);
    titleLayout->addWidget(caption_, 1, 1);
    titleLayout->addWidget(new QLabel(QStringLiteral("对齐方式"), titleGroup), 2, 0);
    titleLayout->addWidget(AlignmentRow(capAlign_, "rbCapAlign", titleGroup), 2, 1);
    // Picking a caption also overwrites the data source; see pickCaption.
    connect(auxCap_, &ItemEdit::pickRequested, this, [this] { pickCaption(auxCap_); });
    connect(caption_, &ItemEdit::pickRequested, this, [this] { pickCaption(caption_); });

    auto* contentGroup = new QGroupBox(QStringLiteral("栏目内容"), this);
    fml_ = new ItemEdit(contentGroup);
    fml_->setObjectName(QStringLiteral("edtFml"));
    auto* pick = new QPushButton(QStringLiteral("设置数据来源"), contentGroup);
    pick->setObjectName(QStringLiteral("btnSelectItem"));
    auto* wizard = new QPushButton(QStringLiteral("函数向导"), contentGroup);
    wizard->setObjectName(QStringLiteral("btnFuncWizard"));
    pic_ = new QLineEdit(contentGroup);
    pic_->setObjectName(QStringLiteral("edtPic"));
    // The check label gets the formula and format fields and the known item names; accept() asks
    // it to confirm before closing.
    fmlCheck_ = new FormulaCheckLabel(fml_, pic_, KnownItems(context_.items), contentGroup);
    reqSum_ = new QCheckBox(QStringLiteral("合计"), contentGroup);
    reqSum_->setObjectName(QStringLiteral("chkReqSum"));
    auto* contentLayout = new QGridLayout(contentGroup);
    contentLayout->addWidget(new QLabel(QStringLiteral("数据来源"), contentGroup), 0, 0);
    contentLayout->addWidget(fml_, 0, 1);
    contentLayout->addWidget(pick, 0, 2);
    contentLayout->addWidget(wizard, 0, 3);
    contentLayout->addWidget(fmlCheck_, 1, 1, 1, 3);
    contentLayout->addWidget(new QLabel(QStringLiteral("数字格式"), contentGroup), 2, 0);
    contentLayout->addWidget(pic_, 2, 1, 1, 3);
    contentLayout->addWidget(new QLabel(QStringLiteral("对齐方式"), contentGroup), 3, 0);
    contentLayout->addWidget(AlignmentRow(align_, "rbAlign", contentGroup), 3, 1, 1, 3);
    contentLayout->addWidget(reqSum_, 4, 1);
    contentLayout->setColumnStretch(1, 1);
    // The box is only hidden, not disabled: column() still reads it, and since it was loaded from
    // the column, a hidden box returns the stored reqSum unchanged.
    reqSum_->setVisible(allowSum);
    auto pickFml = [this] { PickDataItems(this, QStringLiteral("栏目数据项"), context_.items, fml_); };
    connect(fml_, &ItemEdit::pickRequested, this, pickFml);
    connect(pick, &QPushButton::clicked, this, pickFml);
    connect(wizard, &QPushButton::clicked, this, [this] {
        const QString call = RunFunctionWizard(this, context_.items);
        // A cancelled or blank wizard result leaves the formula as it was; a non-empty one
        // replaces the whole field, not just the selection.
        if (!call.trimmed().isEmpty())
            fml_->setText(call);
    });

    width_ = new LengthEdit(this);
    width_->setObjectName(QStringLiteral("edtWidth"));
    auto* widthRow = new QHBoxLayout;
    widthRow->addWidget(new QLabel(QStringLiteral("宽度"), this));
    widthRow->addWidget(width_);
    widthRow->addWidget(new QLabel(QStringLiteral("度量单位：0.1毫米"), this));
    widthRow->addStretch(1);

    auto* buttons = OkCancelButtons(this);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(kindGroup);
    layout->addWidget(titleGroup);
    layout->addWidget(contentGroup);
    layout->addLayout(widthRow);
    layout->addWidget(buttons);
    resize(520, 0);

    // Stored codes are clamped to each group's range, so an out-of-range kind or alignment opens
    // as the nearest end instead of with nothing checked.
    kind_[std::clamp(column.clmFlag, 0, 3)]->setChecked(true);
    auxCap_->setText(column.auxCap);
    caption_->setText(column.caption);
    capAlign_[std::clamp(column.capAlign, 0, 2)]->setChecked(true);
    fml_->setText(column.fml);
    pic_->setText(column.pic);
    align_[std::clamp(column.align, 0, 2)]->setChecked(true);
    reqSum_->setChecked(column.reqSum);
    // The stored pixels are shown in 0.1 mm at the context's horizontal dpi; column() converts
    // back at the same dpi.
    width_->setPixels(column.width, context_.dpiX);
    kindChanged();
}

void ColumnDialog::kindChanged() {
    const int kind = Checked(kind_, 4);
    // The upper caption can be edited only for double-title and group-start columns.
    auxCap_->setEnabled(kind == templates::kDoubleTitle || kind == templates::kGroupStart);
}

void ColumnDialog::pickCaption(ItemEdit* field) {
    // The picker inserts into the caption field itself, at its caret.
    PickDataItems(this, QStringLiteral("栏目数据项"), context_.items, field);
    // The column shows what its caption names, also when the picker was cancelled.
    fml_->setText(field->text());
}

void ColumnDialog::accept() {
    // An unconfirmed formula keeps the dialog open, so exec does not return Accepted.
    if (!fmlCheck_->confirmSave(this))
        return;
    QDialog::accept();
}

GridColumn ColumnDialog::column() const {
    // Starting from the original keeps the column's other fields.
    GridColumn c = original_;
    c.clmFlag = Checked(kind_, 4);
    // Only double-title and group start columns carry an upper caption.
    const bool upper = c.clmFlag == templates::kDoubleTitle || c.clmFlag == templates::kGroupStart;
    // Text left in the disabled field is dropped, so other kinds always save an empty upper
    // caption.
    c.auxCap = upper ? auxCap_->text() : QString();
    c.caption = caption_->text();
    c.capAlign = Checked(capAlign_, 3);
    c.fml = fml_->text();
    c.pic = pic_->text();
    c.align = Checked(align_, 3);
    c.reqSum = reqSum_->isChecked();
    c.width = width_->pixels(context_.dpiX);
    return c;
}

std::optional<GridColumn> EditColumn(QWidget* parent, const GridColumn& column, const DialogContext& context,
                                     bool allowSum) {
    ColumnDialog dialog(column, context, allowSum, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.column();
}

std::optional<GridColumn> EditNewColumn(QWidget* parent, int kind, const DialogContext& context,
                                        bool allowSum) {
    // showWidth runs after the constructor, so it replaces the width the constructor showed from
    // the pixel value.
    ColumnDialog dialog(ColumnDialog::NewColumn(kind, context.dpiX), context, allowSum, parent);
    dialog.showWidth(ColumnDialog::kNewColumnWidth);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.column();
}

}  // namespace tovana::designer::ui
