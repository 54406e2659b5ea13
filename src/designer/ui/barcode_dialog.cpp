/*
 * Edits a template barcode in a modal dialog with a live preview. The constructor loads the
 * barcode into the widgets, then connects the type, level and option widgets to updatePreview.
 * updatePreview rebuilds a Barcode through barcode() and passes its options to BarcodePreview,
 * which encodes a fixed sample rather than the formula. barcode() starts from the original, so
 * fields the dialog does not show survive the edit. EditBarcode returns that copy only when the
 * dialog is accepted.
 */
#include "designer/ui/barcode_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "designer/ui/data_item_picker.h"
#include "designer/ui/item_edit.h"
#include "print/fonts.h"

namespace tovana::designer::ui {

using templates::Barcode;

namespace {

// The only data the preview ever encodes; the formula text is never drawn.
const QString kSample = QStringLiteral("123456789012");

}  // namespace

// The list position is the combo index that barCodeType stores, and "QR Code" must sit at index
// kQrCode, so reordering these names changes what saved templates mean.
QStringList BarcodeTypeNames() {
    return {QStringLiteral("UPC_A"),   QStringLiteral("UPC_E"),           QStringLiteral("EAN_8"),
            QStringLiteral("EAN_13"),  QStringLiteral("Interleaved2of5"), QStringLiteral("Codabar"),
            QStringLiteral("Code11"),  QStringLiteral("Code39"),          QStringLiteral("Code93"),
            QStringLiteral("Code128"), QStringLiteral("QR Code")};
}

BarcodePreview::BarcodePreview(QWidget* parent) : QWidget(parent) {
    setMinimumSize(260, 100);
}

void BarcodePreview::setBarcode(const print::BarcodeOptions& options, const templates::FontSpec& font,
                                int qrLevel) {
    options_ = options;
    font_ = font;
    // Both encodings are cleared first, so switching between QR and linear never leaves the old
    // symbol drawn.
    symbol_.reset();
    qr_.reset();
    if (options.type == templates::kQrCode) {
        qr_ = print::EncodeQrCode(kSample, qrLevel);
        update();
        return;
    }
    // Tries the whole sample, then ever shorter leading parts, and stops at the first that
    // encodes. A symbology that rejects 12 to 9 digits but accepts 8 ends on "12345678". If no
    // length encodes, symbol_ stays empty and nothing is drawn.
    for (qsizetype digits = kSample.size(); digits > 0 && !symbol_; --digits)
        symbol_ = print::EncodeBarcode(kSample.left(digits), options_);
    update();
}

QString BarcodePreview::shownText() const {
    // The linear symbol's own text wins, a QR code reports the full sample, and with neither the
    // result is empty.
    return symbol_ ? symbol_->text : qr_ ? kSample : QString();
}

void BarcodePreview::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    if (qr_)
        print::DrawQrCode(p, rect().adjusted(10, 8, -10, -8), *qr_);
    if (symbol_)
        print::DrawBarcode(p, rect().adjusted(10, 8, -10, -8), *symbol_, options_,
                           print::TemplateFont(font_, 96));
}

BarcodeDialog::BarcodeDialog(const Barcode& barcode, const DialogContext& context, QWidget* parent)
    : QDialog(parent), context_(context), original_(barcode) {
    setObjectName(QStringLiteral("TfrmBarCodeProp"));
    setWindowTitle(QStringLiteral("条码属性"));

    fml_ = new ItemEdit(this);
    fml_->setObjectName(QStringLiteral("edtFml"));
    auto* pick = new QPushButton(QStringLiteral("设置数据来源"), this);
    pick->setObjectName(QStringLiteral("btnSelectItem"));
    type_ = new QComboBox(this);
    type_->setObjectName(QStringLiteral("cbxType"));
    type_->addItems(BarcodeTypeNames());
    checkChar_ = new QCheckBox(QStringLiteral("检验和"), this);
    checkChar_->setObjectName(QStringLiteral("chkCheckChar"));
    showCode_ = new QCheckBox(QStringLiteral("目读数字"), this);
    showCode_->setObjectName(QStringLiteral("chkShowCode"));
    tallGuardBars_ = new QCheckBox(QStringLiteral("TallGuardBars"), this);
    tallGuardBars_->setObjectName(QStringLiteral("chkTallGuardBars"));
    qrLevel_ = new QComboBox(this);
    qrLevel_->setObjectName(QStringLiteral("cbxQrLevel"));
    qrLevel_->addItems({QStringLiteral("L（7%）"), QStringLiteral("M（15%）"), QStringLiteral("Q（25%）"),
                        QStringLiteral("H（30%）")});
    preview_ = new BarcodePreview(this);
    preview_->setObjectName(QStringLiteral("barPreview"));

    auto* buttons = OkCancelButtons(this);

    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel(QStringLiteral("数据来源"), this), 0, 0);
    fields->addWidget(fml_, 0, 1);
    fields->addWidget(pick, 0, 2);
    fields->addWidget(new QLabel(QStringLiteral("条码类型"), this), 1, 0);
    fields->addWidget(type_, 1, 1, 1, 2);
    auto* options = new QHBoxLayout;
    options->addWidget(checkChar_);
    options->addWidget(showCode_);
    options->addWidget(tallGuardBars_);
    options->addStretch(1);
    fields->addLayout(options, 2, 1, 1, 2);
    fields->addWidget(new QLabel(QStringLiteral("纠错级别"), this), 3, 0);
    fields->addWidget(qrLevel_, 3, 1, 1, 2);
    fields->setColumnStretch(1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(preview_, 1);
    layout->addWidget(buttons);
    resize(440, 300);

    fml_->setText(barcode.fml);
    // An out-of-range stored type is clamped onto the list, so it opens as UPC_A or QR Code rather
    // than as an empty combo.
    type_->setCurrentIndex(std::clamp(barcode.barCodeType, 0, int(templates::kQrCode)));
    // Stored levels run 1..4 and the combo runs 0..3; barcode() adds the 1 back. A stored 0 opens
    // as L, a stored 9 as H.
    qrLevel_->setCurrentIndex(std::clamp(barcode.qrLevel, 1, 4) - 1);
    checkChar_->setChecked(barcode.addCheckChar);
    showCode_->setChecked(barcode.showCode);
    tallGuardBars_->setChecked(barcode.tallGuardBars);
    // Called once by hand because the signals below are not connected yet, so setting the widgets
    // above fired nothing.
    updatePreview();

    // The field's own pick request and the button open the same picker, which inserts straight
    // into fml_.
    auto pickItems = [this] { PickDataItems(this, QStringLiteral("条码数据项"), context_.items, fml_); };
    connect(fml_, &ItemEdit::pickRequested, this, pickItems);
    connect(pick, &QPushButton::clicked, this, pickItems);
    connect(type_, &QComboBox::currentIndexChanged, this, &BarcodeDialog::updatePreview);
    connect(qrLevel_, &QComboBox::currentIndexChanged, this, &BarcodeDialog::updatePreview);
    for (QCheckBox* c : {checkChar_, showCode_, tallGuardBars_})
        connect(c, &QCheckBox::toggled, this, &BarcodeDialog::updatePreview);
}

void BarcodeDialog::updatePreview() {
    // Built from the widgets, so the preview follows unsaved edits.
    const Barcode b = barcode();
    // The linear options mean nothing to a QR code, the level nothing to a linear code.
    for (QCheckBox* c : {checkChar_, showCode_, tallGuardBars_})
        c->setEnabled(!b.IsQrCode());
    qrLevel_->setEnabled(b.IsQrCode());
    // The formula is not part of the preview options, so editing the data source never changes the
    // preview.
    preview_->setBarcode({b.barCodeType, b.addCheckChar, b.showCode, b.tallGuardBars}, b.font, b.qrLevel);
}

Barcode BarcodeDialog::barcode() const {
    // Copying original_ keeps the fields this dialog does not edit, such as font, size and id.
    Barcode b = original_;
    b.fml = fml_->text();
    b.barCodeType = type_->currentIndex();
    b.addCheckChar = checkChar_->isChecked();
    b.showCode = showCode_->isChecked();
    b.tallGuardBars = tallGuardBars_->isChecked();
    b.qrLevel = qrLevel_->currentIndex() + 1;
    return b;
}

std::optional<Barcode> EditBarcode(QWidget* parent, const Barcode& barcode, const DialogContext& context) {
    BarcodeDialog dialog(barcode, context, parent);
    // Cancel or close returns nullopt and leaves the caller's barcode untouched.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.barcode();
}

}  // namespace tovana::designer::ui
