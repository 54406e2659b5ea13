/*
 * Calibrates one template for one printer. The dialog prints a calibration sheet, takes four
 * values measured on it and stores the offset and scale they give. The nominal ruler lengths come
 * from the template's paper, and each measurement box starts at its nominal value. Print, save and
 * clear run through a wrapper that turns an AppError into a message box. The stored-calibration
 * label is read again whenever the chosen printer changes and after each save or clear, because
 * the calibration is kept per template and printer.
 */
#include "print/ui/calibration_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QPrinterInfo>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/ui/message_box.h"
#include "common/errors.h"
#include "print/calibration_sheet.h"
#include "print/print_targets.h"
#include "templates/template_store.h"

namespace tovana::print::ui {

CalibrationDialog::CalibrationDialog(const QString& code, const QString& printerName, QWidget* parent)
    : QDialog(parent), code_(code) {
    setObjectName(QStringLiteral("TfrmCalibration"));
    setWindowTitle(QStringLiteral("打印校准"));
    // Only the paper is needed: the page setup, not the template's rows and pictures.
    rulers_ = CalibrationRulersMm(TemplatePaperMm(templates::ReadPageSetup(code)));

    auto* note = new QLabel(
        QStringLiteral("先打印校准页，再用尺子量出标记十字离纸张左边和上边的距离、两条标尺的实际长度，"
                       "填入下面并保存。以后用此打印机打印本面单时，系统会按校准值修正位置和比例。"),
        this);
    note->setWordWrap(true);
    printer_ = new QComboBox(this);
    printer_->setObjectName(QStringLiteral("cbxPrinter"));
    printer_->addItems(InstalledPrinters());
    // With no printer given, the system's default printer is preselected.
    const QString chosen = printerName.isEmpty() ? QPrinterInfo::defaultPrinterName() : printerName;
    // A printer that is not installed (findText gives -1) falls back to the first entry.
    printer_->setCurrentIndex(std::max(0, printer_->findText(chosen)));
    auto* print = new QPushButton(QStringLiteral("打印校准页"), this);
    print->setObjectName(QStringLiteral("btnPrintSheet"));

    // The captions go in order: cross X, cross Y, horizontal ruler, vertical ruler.
    // saveCalibration reads the boxes in the same order.
    const QString captions[] = {QStringLiteral("标记十字离左边（毫米）"),
                                QStringLiteral("标记十字离上边（毫米）"),
                                QStringLiteral("横向标尺实际长度（标称%1毫米）").arg(rulers_.width()),
                                QStringLiteral("纵向标尺实际长度（标称%1毫米）").arg(rulers_.height())};
    const double nominal[] = {kMarkedCrossMm, kMarkedCrossMm, rulers_.width(), rulers_.height()};
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("打印机"), printer_);
    form->addRow(QString(), print);
    for (int i = 0; i < 4; ++i) {
        measured_[i] = new QDoubleSpinBox(this);
        measured_[i]->setObjectName(QStringLiteral("edtMeasured%1").arg(i + 1));
        measured_[i]->setDecimals(1);
        measured_[i]->setSingleStep(0.1);
        // Cross distances may be 0 to 100 mm and ruler lengths 1 to 150 mm.
        measured_[i]->setRange(i < 2 ? 0 : 1, i < 2 ? 100 : 150);
        measured_[i]->setValue(nominal[i]);
        // A ruler box with no positive nominal length is disabled. Its value is held at the range
        // minimum, so a nominal 0 shows as 1.0.
        measured_[i]->setEnabled(i < 2 || nominal[i] > 0);
        form->addRow(captions[i], measured_[i]);
    }
    stored_ = new QLabel(this);
    stored_->setObjectName(QStringLiteral("lblStored"));

    auto* buttons = new QDialogButtonBox(this);
    auto* save = buttons->addButton(QStringLiteral("保存校准"), QDialogButtonBox::AcceptRole);
    auto* clear = buttons->addButton(QStringLiteral("清除校准"), QDialogButtonBox::ResetRole);
    buttons->addButton(QStringLiteral("关闭"), QDialogButtonBox::RejectRole);
    save->setObjectName(QStringLiteral("btnSave"));
    clear->setObjectName(QStringLiteral("btnClear"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(note);
    layout->addLayout(form);
    layout->addWidget(stored_);
    layout->addWidget(buttons);

    // Turns a member step into a slot. Only AppError is caught and shown, so these errors do not
    // leave the slot.
    auto guarded = [this](void (CalibrationDialog::*step)()) {
        return [this, step] {
            try {
                (this->*step)();
            } catch (const AppError& e) {
                tovana::ui::ShowError(this, e.message());
            }
        };
    };
    connect(print, &QPushButton::clicked, this, guarded(&CalibrationDialog::printSheet));
    connect(save, &QPushButton::clicked, this, guarded(&CalibrationDialog::saveCalibration));
    connect(clear, &QPushButton::clicked, this, guarded(&CalibrationDialog::clearCalibration));
    // Only rejection is wired to close the dialog. Saving leaves it open, so the new calibration
    // can be seen in the label.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Each printer has its own calibration, so the label follows the selection.
    connect(printer_, &QComboBox::currentTextChanged, this, &CalibrationDialog::showStored);
    showStored();
}

void CalibrationDialog::printSheet() {
    PrintCalibrationSheet(code_, printer_->currentText());
}

void CalibrationDialog::saveCalibration() {
    const templates::Calibration c = CalibrationFromMeasurements(
        measured_[0]->value(), measured_[1]->value(), measured_[2]->value(), measured_[3]->value(), rulers_);
    templates::WriteCalibration(code_, printer_->currentText(), c);
    // The label is read back from storage, not from the boxes, so it shows what was actually
    // written.
    showStored();
}

void CalibrationDialog::clearCalibration() {
    templates::ClearCalibration(code_, printer_->currentText());
    showStored();
}

void CalibrationDialog::showStored() {
    const auto c = templates::ReadCalibration(code_, printer_->currentText());
    // Offsets are shown with one decimal and scale percentages with two. Without a stored
    // calibration, the label says the printer is not calibrated.
    stored_->setText(c ? QStringLiteral("当前校准：偏移 %1, %2 毫米，比例 %3%, %4%")
                             .arg(c->offsetXMm, 0, 'f', 1)
                             .arg(c->offsetYMm, 0, 'f', 1)
                             .arg(c->scaleXPercent, 0, 'f', 2)
                             .arg(c->scaleYPercent, 0, 'f', 2)
                       : QStringLiteral("此打印机尚未校准。"));
}

}  // namespace tovana::print::ui
