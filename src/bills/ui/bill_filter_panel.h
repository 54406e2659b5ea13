#pragma once
// The filter panel of the list tab: the filter item selector with one value editor at a time
// (keyword, range, date period, printed or not, company), the conditions in force
// ("valListFilter") and the buttons that add, clear and reset them and refresh the list.
#include <QDate>
#include <QWidget>

#include "bills/bill_list.h"

class QDateEdit;
class QDoubleSpinBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;

namespace tovana::ui {
class KeyedComboBox;
}

namespace tovana::bills::ui {

class BillFilterPanel : public QWidget {
    Q_OBJECT
  public:
    explicit BillFilterPanel(QWidget* parent);

    const BillListFilter& filter() const { return filter_; }
    // The filter items of the selector.
    void fillItems();
    // Shows the value editor of the selected item.
    void showItemEditor();
    // "加入过滤条件并执行过滤": the condition of the editor replaces the item's condition.
    void addFilter();
    // "清除过滤条件": every bill.
    void clearFilters();
    // "复位过滤条件": the bills of the last seven days.
    void resetFilters();
    // The bills dealt from `first` to `last` alone (after an import).
    void showDays(const QDate& first, const QDate& last);
    // The company editor follows a change of the companies.
    void reloadCompanies();

  signals:
    // The conditions changed: the list is read again.
    void filterChanged();
    void refreshRequested();

  private:
    QWidget* buildEditors();
    void connectControls(QPushButton* refresh);
    void applyFilter();
    std::optional<FilterCondition> editorCondition(const FilterItemDef& item);

    BillListFilter filter_;
    tovana::ui::KeyedComboBox *comBoxFilter_, *comBoxEhFilterVal_;
    QWidget *keywordEditor_, *pnlNumeric_, *vekDPFilter_, *companyEditor_;
    QLineEdit* editFilterVal_;
    QDoubleSpinBox *calcStart_, *calcEnd_;
    QDateEdit *dpStart_, *dpEnd_;
    QGroupBox* rGrpRadioGroupFilter_;
    QRadioButton *rbUnprinted_, *rbPrinted_;
    QTableWidget* valListFilter_;
    QPushButton *btnAddFilter_, *btnClearFilter_, *btnReFilter_;
};

}  // namespace tovana::bills::ui
