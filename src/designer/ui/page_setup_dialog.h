#pragma once
// The page setup dialog (TfrmPageFmt, "页面设置"): printer, paper size in 0.1 mm and feed
// direction on the tab 纸张设置; automatic or typed margins in millimetres on 页面设置.
// A paper smaller than 500 x 500 (0.1 mm) is confirmed first, since the unit is easily
// mistaken for millimetres. It edits the page values of a template: its printer and paper
// (templates::PageSetup) and its margins, copies per page and pre-printed flag.
#include <QDialog>
#include <QStringList>

#include <optional>

#include "templates/template_model.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QRadioButton;
class QSpinBox;
class QTabWidget;

namespace tovana::designer::ui {

class PageSetupDialog : public QDialog {
    Q_OBJECT
  public:
    // `page`: the template whose page values are edited (its elements are not used);
    // `printers`: the installed printers offered in the drop-down.
    PageSetupDialog(const templates::Template& page, const QStringList& printers, QWidget* parent = nullptr);

    void accept() override;
    // The template given, without its elements, with the edited page values.
    templates::Template page() const;
    QTabWidget* tabs() const { return tabs_; }

  private:
    templates::Template original_;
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

// Shows the dialog with the installed printers; the edited page values (a template without
// elements), or nothing on cancel.
std::optional<templates::Template> EditPageSetup(QWidget* parent, const templates::Template& page);

}  // namespace tovana::designer::ui
