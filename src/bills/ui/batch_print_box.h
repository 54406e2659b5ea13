#pragma once
// The batch printing controls of the list tab: what to print (快递单 or 发货单, "RGBatPrintType"),
// the order (as shown or by number, "RGPrintOrder"), only the selected bills or all of the
// list, and "批量打印", which offers the waybill templates in a menu ("pMenuMultiPrint") or
// prints the delivery notes at once.
#include <QWidget>

#include <optional>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QMenu;
class QPushButton;

namespace tovana::bills::ui {

class BatchPrintBox : public QWidget {
    Q_OBJECT
  public:
    explicit BatchPrintBox(QWidget* parent);

    // "批量打印": the menu of waybill templates, or the delivery notes at once.
    void choose();
    bool byNumber() const;
    bool onlySelected() const;
    // Printing needs rows in the list.
    void setRowsPresent(bool rows);
    QMenu* menu() const { return menu_; }

  signals:
    // Waybills, each on its own template and those without one through `templateId`, or
    // delivery notes without it.
    void printRequested(std::optional<int> templateId);

  private:
    QButtonGroup *type_, *order_;
    QGroupBox* orderBox_;
    QCheckBox* onlySelected_;
    QPushButton* button_;
    QMenu* menu_;
};

}  // namespace tovana::bills::ui
