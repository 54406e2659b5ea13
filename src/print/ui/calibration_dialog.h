#pragma once
// "打印校准": prints the calibration sheet of a template to a printer, takes what the seller
// measured on it and stores the printer's offset and scale for that template.
#include <QDialog>
#include <QSizeF>

class QComboBox;
class QDoubleSpinBox;
class QLabel;

namespace tovana::print::ui {

class CalibrationDialog : public QDialog {
    Q_OBJECT
  public:
    // `printerName`: the template's printer (empty: the default printer).
    CalibrationDialog(const QString& templateCode, const QString& printerName, QWidget* parent = nullptr);

    QComboBox* printer() const { return printer_; }
    // X, Y of the marked cross, then the horizontal and vertical ruler.
    QDoubleSpinBox* measurement(int i) const { return measured_[i]; }
    // Stores the calibration the measurements give for the chosen printer.
    void saveCalibration();
    void clearCalibration();

  private:
    void printSheet();
    void showStored();

    QString code_;
    QSizeF rulers_;
    QComboBox* printer_;
    QDoubleSpinBox* measured_[4];
    QLabel* stored_;
};

}  // namespace tovana::print::ui
