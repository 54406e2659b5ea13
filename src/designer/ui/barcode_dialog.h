#pragma once
// The barcode properties dialog (TfrmBarCodeProp, "条码属性"): data source, symbology (the ten
// linear ones and the QR code) and the options, with a preview of the sample code
// "123456789012" that follows every change.
#include <QDialog>
#include <QWidget>

#include <optional>

#include "designer/ui/dialog_context.h"
#include "print/barcode.h"
#include "print/qr_code.h"
#include "templates/template_model.h"

class QCheckBox;
class QComboBox;

namespace tovana::designer::ui {

class ItemEdit;

// Draws the sample code with the options through the print engine's barcode drawing. A
// symbology that takes fewer digits shows the longest leading part of the sample it takes.
class BarcodePreview : public QWidget {
    Q_OBJECT
  public:
    explicit BarcodePreview(QWidget* parent = nullptr);
    // A type of templates::kQrCode shows the sample as a QR code at `qrLevel`.
    void setBarcode(const print::BarcodeOptions& options, const templates::FontSpec& font,
                    int qrLevel = templates::kQrLevelM);
    // The code drawn (empty when the symbology takes no part of the sample).
    QString shownText() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    print::BarcodeOptions options_;
    templates::FontSpec font_;
    std::optional<print::BarcodeSymbol> symbol_;
    std::optional<print::QrSymbol> qr_;
};

class BarcodeDialog : public QDialog {
    Q_OBJECT
  public:
    BarcodeDialog(const templates::Barcode& barcode, const DialogContext& context, QWidget* parent = nullptr);

    // The edited copy.
    templates::Barcode barcode() const;
    BarcodePreview* preview() const { return preview_; }

  private:
    void updatePreview();

    DialogContext context_;
    templates::Barcode original_;
    ItemEdit* fml_;
    QComboBox* type_;
    QCheckBox* checkChar_;
    QCheckBox* showCode_;
    QCheckBox* tallGuardBars_;
    QComboBox* qrLevel_;
    BarcodePreview* preview_;
};

// The names of the ten linear symbologies in FType order, then the QR code (kQrCode).
QStringList BarcodeTypeNames();

// Shows the dialog; the edited barcode, or nothing on cancel.
std::optional<templates::Barcode> EditBarcode(QWidget* parent, const templates::Barcode& barcode,
                                              const DialogContext& context);

}  // namespace tovana::designer::ui
