/*
 * Builds and runs the label properties dialog in two modes. The one-label constructor fills every
 * field from that label. The several-label constructor loads fixed defaults, hides the data and
 * position fields and leaves width and height blank. Each field change calls updatePreview, which
 * merges the fields into the preview's label through fromFields and, in single mode, recomputes
 * the text and the auto size. On OK, accept checks the formula, and labels() rebuilds copies from
 * originals_ and the fields, converting the 0.1 mm values to pixels with the context's dpi.
 */
#include "designer/ui/label_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "designer/ui/data_item_picker.h"
#include "designer/ui/font_choice.h"
#include "designer/ui/formula_check_label.h"
#include "designer/ui/function_wizard.h"
#include "designer/ui/item_edit.h"
#include "designer/ui/label_preview.h"
#include "designer/ui/length_edit.h"

namespace tovana::designer::ui {

using templates::TextLabel;

namespace {

// A label whose number format equals this string opens in the restricted form that
// applyRestrictedForm sets up.
const QString kOrganisationPic = QStringLiteral("SYSDWNAME");

QRadioButton* Radio(const QString& text, const char* name, QWidget* parent) {
    auto* r = new QRadioButton(text, parent);
    r->setObjectName(QString::fromLatin1(name));
    return r;
}

QCheckBox* Check(const QString& text, const char* name, QWidget* parent) {
    auto* c = new QCheckBox(text, parent);
    c->setObjectName(QString::fromLatin1(name));
    return c;
}

}  // namespace

LabelDialog::LabelDialog(const TextLabel& label, const DialogContext& context, QWidget* parent)
    : QDialog(parent), context_(context), originals_{label} {
    // build must run before load, which writes into the widgets build creates. The restricted form
    // comes last so its hidden fields and ranges override the loaded state.
    build();
    load(label);
    if (label.pic == kOrganisationPic)
        applyRestrictedForm();
}

LabelDialog::LabelDialog(const QList<TextLabel>& labels, const DialogContext& context, QWidget* parent)
    : QDialog(parent), context_(context), multi_(true), originals_(labels) {
    build();
    // The dialog's defaults: 宋体 -12, no borders, opaque, left and top, no size.
    TextLabel defaults;
    defaults.font = templates::FontSpec{};
    defaults.font.name = QStringLiteral("宋体");
    defaults.font.height = -12;
    load(defaults);
    // Hidden fields are never read back in multi mode. labels() keeps each original's data,
    // position and grid setting, and turns auto size off.
    dataGroup_->hide();
    leftCaption_->hide();
    left_->hide();
    topCaption_->hide();
    top_->hide();
    followGrid_->hide();
    autoSize_->hide();
    // Blank means each label keeps its own size, because labels() applies a width or height only
    // when its value is above zero.
    width_->setBlankAtZero(true);
    height_->setBlankAtZero(true);
    width_->setValue(0);
    height_->setValue(0);
    // The several labels share no one size, so the preview shows the defaults at a fixed 150 by 20
    // pixels. This replaces the preview that load just set.
    TextLabel shown = defaults;
    shown.width = 150;
    shown.height = 20;
    preview_->setLabel(shown, QStringLiteral("标签字体预览"));
    updatePreview();
}

void LabelDialog::build() {
    setObjectName(QStringLiteral("TfrmFmtLbl"));
    setWindowTitle(QStringLiteral("标签属性设置"));

    // 数据信息: prefix, data source with its two buttons and the formula check, format, suffix.
    dataGroup_ = new QGroupBox(QStringLiteral("数据信息"), this);
    dataGroup_->setObjectName(QStringLiteral("gbData"));
    prefix_ = new QLineEdit(dataGroup_);
    prefix_->setObjectName(QStringLiteral("edtPrefix"));
    fml_ = new ItemEdit(dataGroup_);
    fml_->setObjectName(QStringLiteral("edtFml"));
    pickButton_ = new QPushButton(QStringLiteral("选择数据来源项"), dataGroup_);
    pickButton_->setObjectName(QStringLiteral("btnSelectItem"));
    wizardButton_ = new QPushButton(QStringLiteral("函数向导"), dataGroup_);
    wizardButton_->setObjectName(QStringLiteral("btnFuncWizard"));
    pic_ = new QLineEdit(dataGroup_);
    pic_->setObjectName(QStringLiteral("edtPic"));
    // The check watches fml_ and pic_ against the names known from context_.items. context_ is
    // already set here because the initializer list fills it before build runs.
    fmlCheck_ = new FormulaCheckLabel(fml_, pic_, KnownItems(context_.items), dataGroup_);
    suffix_ = new QLineEdit(dataGroup_);
    suffix_->setObjectName(QStringLiteral("edtSuffix"));
    prefixCaption_ = new QLabel(QStringLiteral("前缀文本"), dataGroup_);
    picCaption_ = new QLabel(QStringLiteral("数字格式"), dataGroup_);
    auto* data = new QGridLayout(dataGroup_);
    data->addWidget(prefixCaption_, 0, 0);
    data->addWidget(prefix_, 0, 1, 1, 3);
    data->addWidget(new QLabel(QStringLiteral("数据来源"), dataGroup_), 1, 0);
    data->addWidget(fml_, 1, 1);
    data->addWidget(pickButton_, 1, 2);
    data->addWidget(wizardButton_, 1, 3);
    data->addWidget(fmlCheck_, 2, 1, 1, 3);
    data->addWidget(picCaption_, 3, 0);
    data->addWidget(pic_, 3, 1, 1, 3);
    data->addWidget(new QLabel(QStringLiteral("后缀文本"), dataGroup_), 4, 0);
    data->addWidget(suffix_, 4, 1, 1, 3);
    data->setColumnStretch(1, 1);

    // 位置尺寸 in 0.1 mm.
    auto* place = new QGroupBox(QStringLiteral("位置尺寸(单位：0.1毫米)"), this);
    left_ = new LengthEdit(place);
    left_->setObjectName(QStringLiteral("edtLeft"));
    top_ = new LengthEdit(place);
    top_->setObjectName(QStringLiteral("edtTop"));
    width_ = new LengthEdit(place);
    width_->setObjectName(QStringLiteral("edtWidth"));
    height_ = new LengthEdit(place);
    height_->setObjectName(QStringLiteral("edtHeight"));
    leftCaption_ = new QLabel(QStringLiteral("左"), place);
    topCaption_ = new QLabel(QStringLiteral("上"), place);
    followGrid_ = Check(QStringLiteral("紧随数据表格之后"), "chkFollowGrid", place);
    autoSize_ = Check(QStringLiteral("自动调整尺寸"), "chkAutoSize", place);
    auto* placeLayout = new QGridLayout(place);
    placeLayout->addWidget(leftCaption_, 0, 0);
    placeLayout->addWidget(left_, 0, 1);
    placeLayout->addWidget(topCaption_, 0, 2);
    placeLayout->addWidget(top_, 0, 3);
    placeLayout->addWidget(new QLabel(QStringLiteral("宽"), place), 1, 0);
    placeLayout->addWidget(width_, 1, 1);
    placeLayout->addWidget(new QLabel(QStringLiteral("高"), place), 1, 2);
    placeLayout->addWidget(height_, 1, 3);
    placeLayout->addWidget(followGrid_, 2, 0, 1, 2);
    placeLayout->addWidget(autoSize_, 2, 2, 1, 2);

    // Alignments, borders, transparency, font.
    auto* hGroup = new QGroupBox(QStringLiteral("水平对齐"), this);
    auto* hLayout = new QVBoxLayout(hGroup);
    // A button's array position is the stored alignment value read by load and fromFields, so
    // reordering these lines changes what saved values mean.
    align_[0] = Radio(QStringLiteral("左对齐"), "rbAlignLeft", hGroup);
    align_[1] = Radio(QStringLiteral("右对齐"), "rbAlignRight", hGroup);
    align_[2] = Radio(QStringLiteral("居中"), "rbAlignCenter", hGroup);
    for (QRadioButton* r : align_)
        hLayout->addWidget(r);
    // Radio buttons are exclusive per parent widget, so giving each set its own box keeps the two
    // sets of three independent.
    auto* vGroup = new QGroupBox(QStringLiteral("垂直对齐"), this);
    auto* vLayout = new QVBoxLayout(vGroup);
    layout_[0] = Radio(QStringLiteral("靠上"), "rbLayoutTop", vGroup);
    layout_[1] = Radio(QStringLiteral("居中"), "rbLayoutCenter", vGroup);
    layout_[2] = Radio(QStringLiteral("靠下"), "rbLayoutBottom", vGroup);
    for (QRadioButton* r : layout_)
        vLayout->addWidget(r);
    auto* lines = new QGroupBox(QStringLiteral("边框线"), this);
    auto* linesLayout = new QGridLayout(lines);
    lineTop_ = Check(QStringLiteral("上"), "chkLineTop", lines);
    lineBottom_ = Check(QStringLiteral("下"), "chkLineBottom", lines);
    lineLeft_ = Check(QStringLiteral("左"), "chkLineLeft", lines);
    lineRight_ = Check(QStringLiteral("右"), "chkLineRight", lines);
    linesLayout->addWidget(lineTop_, 0, 0);
    linesLayout->addWidget(lineBottom_, 0, 1);
    linesLayout->addWidget(lineLeft_, 1, 0);
    linesLayout->addWidget(lineRight_, 1, 1);
    transparent_ = Check(QStringLiteral("透明"), "chkTransparent", this);
    auto* fontButton = new QPushButton(QStringLiteral("字体"), this);
    fontButton->setObjectName(QStringLiteral("btnFont"));
    fontText_ = new QLabel(this);
    fontText_->setObjectName(QStringLiteral("lblFont"));
    auto* other = new QVBoxLayout;
    other->addWidget(transparent_);
    other->addWidget(fontButton);
    other->addWidget(fontText_);
    other->addStretch(1);
    auto* format = new QHBoxLayout;
    format->addWidget(hGroup);
    format->addWidget(vGroup);
    format->addWidget(lines);
    format->addLayout(other);

    // The preview at the bottom, clipped to its frame.
    auto* previewFrame = new QFrame(this);
    previewFrame->setObjectName(QStringLiteral("pnlPreview"));
    previewFrame->setFrameShape(QFrame::StyledPanel);
    previewFrame->setMinimumHeight(70);
    previewFrame->setStyleSheet(QStringLiteral("#pnlPreview { background: #e8e8e8; }"));
    // The preview sits in the frame without a layout, so it keeps the fixed size setLabel gives
    // it, and the frame clips whatever extends past its edge.
    preview_ = new LabelPreview(previewFrame);
    preview_->setObjectName(QStringLiteral("lblPreview"));
    preview_->move(10, 10);

    auto* buttons = OkCancelButtons(this);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(dataGroup_);
    layout->addWidget(place);
    layout->addLayout(format);
    layout->addWidget(previewFrame, 1);
    layout->addWidget(buttons);
    resize(560, 0);

    // fml_ is cast so that all three edits fit one initializer list type.
    for (QLineEdit* e : {prefix_, static_cast<QLineEdit*>(fml_), suffix_})
        connect(e, &QLineEdit::textChanged, this, &LabelDialog::updatePreview);
    for (QRadioButton* r : align_)
        connect(r, &QRadioButton::toggled, this, &LabelDialog::updatePreview);
    for (QRadioButton* r : layout_)
        connect(r, &QRadioButton::toggled, this, &LabelDialog::updatePreview);
    for (QCheckBox* c : {lineTop_, lineBottom_, lineLeft_, lineRight_, transparent_})
        connect(c, &QCheckBox::toggled, this, &LabelDialog::updatePreview);
    connect(followGrid_, &QCheckBox::toggled, top_, &QWidget::setDisabled);
    connect(autoSize_, &QCheckBox::toggled, this, &LabelDialog::autoSizeToggled);
    connect(fontButton, &QPushButton::clicked, this, &LabelDialog::chooseFont);
    // The field's double-click or F2 and the button both open the same picker.
    connect(fml_, &ItemEdit::pickRequested, this, &LabelDialog::pickItems);
    connect(pickButton_, &QPushButton::clicked, this, &LabelDialog::pickItems);
    connect(wizardButton_, &QPushButton::clicked, this, &LabelDialog::runWizard);
}

void LabelDialog::load(const TextLabel& label) {
    font_ = label.font;
    prefix_->setText(label.prefix);
    fml_->setText(label.fml);
    pic_->setText(label.pic);
    suffix_->setText(label.suffix);
    left_->setPixels(label.left, context_.dpiX);
    top_->setPixels(label.top, context_.dpiY);
    width_->setPixels(label.width, context_.dpiX);
    height_->setPixels(label.height, context_.dpiY);
    followGrid_->setChecked(label.followGrid);
    // setChecked emits toggled only when the state changes, so the disabled state is set directly
    // as well.
    top_->setDisabled(label.followGrid);
    // Out-of-range values are clamped into 0 to 2. For example, alignment 5 checks 居中 at index 2.
    align_[std::clamp(label.alignment, 0, 2)]->setChecked(true);
    layout_[std::clamp(label.layout, 0, 2)]->setChecked(true);
    lineTop_->setChecked(label.drawTop);
    lineBottom_->setChecked(label.drawBottom);
    lineLeft_->setChecked(label.drawLeft);
    lineRight_->setChecked(label.drawRight);
    transparent_->setChecked(label.transparent);
    {
        // Blocking keeps autoSizeToggled from running on a half-loaded dialog. Its effect on the
        // width and height edits is applied just below.
        const QSignalBlocker block(autoSize_);
        autoSize_->setChecked(label.autoSize);
    }
    width_->setDisabled(label.autoSize);
    height_->setDisabled(label.autoSize);
    // The preview takes the size the label has when the dialog opens.
    preview_->setLabel(label, print::LabelDesignText(label));
    // updatePreview starts from the label just handed to the preview, so this order matters.
    updatePreview();
}

void LabelDialog::applyRestrictedForm() {
    prefixCaption_->hide();
    prefix_->hide();
    picCaption_->hide();
    pic_->hide();
    fml_->setEnabled(false);
    pickButton_->setEnabled(false);
    wizardButton_->setEnabled(false);
    suffix_->setEnabled(false);
    // The limits are in 0.1 mm: the width must be at least 200 (20 mm) and the height at least 10
    // (1 mm). setRange pulls a loaded size into these bounds.
    width_->setRange(200, 10000);
    height_->setRange(10, 10000);
}

TextLabel LabelDialog::fromFields(const TextLabel& base) const {
    // Only the format fields shared by both modes are copied onto base. Data, position and size
    // stay as base has them, so callers add those themselves.
    TextLabel l = base;
    l.font = font_;
    l.drawTop = lineTop_->isChecked();
    l.drawBottom = lineBottom_->isChecked();
    l.drawLeft = lineLeft_->isChecked();
    l.drawRight = lineRight_->isChecked();
    l.transparent = transparent_->isChecked();
    // If no button of a set is checked, base's value stays.
    for (int i = 0; i < 3; ++i) {
        if (align_[i]->isChecked())
            l.alignment = i;
        if (layout_[i]->isChecked())
            l.layout = i;
    }
    return l;
}

void LabelDialog::updatePreview() {
    // Starting from the preview's own label keeps its size between calls. In multi mode the text
    // also stays as the constructor set it.
    TextLabel shown = fromFields(preview_->label());
    QString text = preview_->text();
    if (!multi_) {
        shown.prefix = prefix_->text();
        shown.fml = fml_->text();
        shown.suffix = suffix_->text();
        text = print::LabelDesignText(shown);
        shown.autoSize = autoSize_->isChecked();
        // With auto size on, the size follows the text and is written back into the disabled width
        // and height edits. For example, a longer prefix widens both the preview and the fields.
        if (shown.autoSize) {
            const QSize size = print::LabelAutoSize(shown, text);
            shown.width = size.width();
            shown.height = size.height();
            width_->setPixels(size.width(), context_.dpiX);
            height_->setPixels(size.height(), context_.dpiY);
        }
    }
    preview_->setLabel(shown, text);
    // The font caption is refreshed on every call, which also covers chooseFont.
    fontText_->setText(FontDescription(font_));
}

void LabelDialog::autoSizeToggled(bool on) {
    width_->setDisabled(on);
    height_->setDisabled(on);
    if (!on) {
        // Back to a fixed size: the preview keeps the size now shown in the fields.
        TextLabel shown = preview_->label();
        shown.autoSize = false;
        shown.width = width_->pixels(context_.dpiX);
        shown.height = height_->pixels(context_.dpiY);
        preview_->setLabel(shown, preview_->text());
    }
    // When auto size is turned on, this call computes the text's size at once and fills the
    // fields.
    updatePreview();
}

// Returns empty in multi mode, where the data group is hidden and its formula is not used.
QString LabelDialog::formulaCheckText() const {
    return multi_ ? QString() : fmlCheck_->text();
}

void LabelDialog::chooseFont() {
    // If the font dialog returns nothing, font_ and the preview stay as they were.
    if (const auto font = ChooseFont(this, font_)) {
        font_ = *font;
        updatePreview();
    }
}

// Any change the picker makes to fml_ reaches the preview through its textChanged connection.
void LabelDialog::pickItems() {
    PickDataItems(this, QStringLiteral("标签数据项"), context_.items, fml_);
}

void LabelDialog::runWizard() {
    const QString call = RunFunctionWizard(this, context_.items);
    // A blank or whitespace-only result leaves the data source unchanged.
    if (!call.trimmed().isEmpty())
        fml_->setText(call);
}

void LabelDialog::accept() {
    // Multi mode skips the formula check. In single mode, a refused confirmation keeps the dialog
    // open.
    if (!multi_ && !fmlCheck_->confirmSave(this))
        return;
    QDialog::accept();
}

TextLabel LabelDialog::label() const {
    // If labels() is empty, value(0) gives a default-constructed label.
    return labels().value(0);
}

QList<TextLabel> LabelDialog::labels() const {
    QList<TextLabel> result;
    if (multi_) {
        // A blank or zero field keeps each label's own width or height. For example, width 300 (30
        // mm) with a blank height makes every label 30 mm wide and leaves each height as it was.
        const int width = width_->value() > 0 ? width_->pixels(context_.dpiX) : 0;
        const int height = height_->value() > 0 ? height_->pixels(context_.dpiY) : 0;
        for (const TextLabel& original : originals_) {
            TextLabel l = fromFields(original);
            if (width > 0)
                l.width = width;
            if (height > 0)
                l.height = height;
            // Auto size is cleared for every label, whether or not a size was entered.
            l.autoSize = false;
            result << l;
        }
        return result;
    }
    // Starting from the label the dialog opened with keeps any properties the dialog does not
    // show.
    TextLabel l = fromFields(originals_.value(0));
    l.prefix = prefix_->text();
    l.fml = fml_->text();
    l.pic = pic_->text();
    l.suffix = suffix_->text();
    l.left = left_->pixels(context_.dpiX);
    l.top = top_->pixels(context_.dpiY);
    l.width = width_->pixels(context_.dpiX);
    l.height = height_->pixels(context_.dpiY);
    l.autoSize = autoSize_->isChecked();
    l.followGrid = followGrid_->isChecked();
    if (l.autoSize) {
        // The label takes the size of its text; a right-aligned one keeps the right edge
        // it had when the dialog opened (the shown width already follows the text).
        const QSize size = print::LabelAutoSize(l, print::LabelDesignText(l));
        // For alignment 1, if the label opened 400 px wide and the text now needs 250, left grows
        // by 150, so the right edge stays where it was.
        if (l.alignment == 1)
            l.left += originals_.value(0).width - size.width();
        l.width = size.width();
        l.height = size.height();
    }
    result << l;
    return result;
}

std::optional<TextLabel> EditLabel(QWidget* parent, const TextLabel& label, const DialogContext& context) {
    // The dialog lives on the stack, so its result is read before it is destroyed.
    LabelDialog dialog(label, context, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.label();
}

std::optional<QList<TextLabel>> EditLabels(QWidget* parent, const QList<TextLabel>& labels,
                                           const DialogContext& context) {
    LabelDialog dialog(labels, context, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.labels();
}

}  // namespace tovana::designer::ui
