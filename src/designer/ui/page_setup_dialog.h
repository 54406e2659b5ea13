#pragma once
// The page setup dialog (TfrmPageFmt, "页面设置"): printer, paper size in 0.1 mm and feed
// direction on the tab 纸张设置; automatic or typed margins in millimetres on 页面设置.
// A paper smaller than 500 x 500 (0.1 mm) is confirmed first, since the unit is easily
// mistaken for millimetres.
#include <QDialog>
#include <QStringList>

#include <optional>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QRadioButton;
class QSpinBox;
class QTabWidget;

namespace tovana::designer::ui {

struct PageSetup {
    QString printerName;     // empty: the system's default printer
    int paperWidth = 2100;   // 0.1 mm
    int paperLength = 2970;  // 0.1 mm
    int orientation = 0;     // 0 portrait (纵向), 1 landscape (横向)
    bool autoMargins = true;
    double topMargin = 0, bottomMargin = 0, leftMargin = 0, rightMargin = 0;  // millimetres
    int copiesPerPage = 1;
    bool prePrinted = false;
};

class PageSetupDialog : public QDialog {
    Q_OBJECT
  public:
    // `printers`: the installed printers offered in the drop-down.
    PageSetupDialog(const PageSetup& setup, const QStringList& printers, QWidget* parent = nullptr);

    void accept() override;
    // The edited values.
    PageSetup pageSetup() const;
    QTabWidget* tabs() const { return tabs_; }

  private:
    PageSetup original_;
    QTabWidget* tabs_;
    QComboBox* printer_;
    QSpinBox* width_;
    QSpinBox* length_;
    QRadioButton* portrait_;
    QRadioButton* landscape_;
    QCheckBox* autoMargins_;
    QDoubleSpinBox* margins_[4] = {};  // 上, 下, 左, 右
    QSpinBox* copiesPerPage_;
    QCheckBox* prePrinted_;
};

// Shows the dialog with the installed printers; the edited values, or nothing on cancel.
std::optional<PageSetup> EditPageSetup(QWidget* parent, const PageSetup& setup);

}  // namespace tovana::designer::ui
