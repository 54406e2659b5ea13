#pragma once
// The "浏览" tab of the bill window: the filter panel, batch printing, and the bill list with
// its footer (count and sums over every bill of the filter), the find bar (Ctrl+F) and its
// context menu (export, column widths, edit, delete, printed marks, select all).
#include <QList>
#include <QWidget>

#include <optional>

class QAction;
class QMenu;
class QTableView;

namespace tovana::ui {
class GridFooter;
}  // namespace tovana::ui

namespace tovana::bills::ui {

class BatchPrintBox;
class BillFilterPanel;
class BillListModel;
class BillPrintController;
class ListDelegate;
class ListFindBar;

class BillListTab : public QWidget {
    Q_OBJECT
  public:
    BillListTab(BillPrintController* printer, QWidget* parent);

    BillFilterPanel* filterPanel() const { return filterPanel_; }
    BatchPrintBox* batchPrint() const { return batchPrint_; }
    BillListModel* model() const { return model_; }
    QTableView* grid() const { return grid_; }
    QMenu* menu() const { return menu_; }

    // Reads the list of the filter again, its titles, hidden and frozen columns and footer.
    void applyFilters();
    // Reads the rows again, keeping the current column, and makes the bill `locateId` current.
    void reloadList(qint64 locateId);
    void refreshList();
    qint64 currentId() const;
    QList<qint64> selectedIds() const;
    // "修改当前单据(双击)": asks the window to edit the current bill.
    void editCurrent();
    void deleteSelected();
    // true: "标记为已打印", false: "取消已打印标记".
    void markPrinted(bool printed);
    void selectAll();
    // Makes the next row (after the current one, wrapping) that holds the text in a shown
    // column current; false when there is none.
    bool findNextRow(const QString& text);
    // Batch printing of the selected bills or of all the list.
    void printSelected(std::optional<int> templateId);
    QString footerText(const QString& field) const;
    // The company names and the company filter after a change of the companies.
    void reloadCompanies();

  signals:
    void editRequested(qint64 billId);

  private:
    void buildGrid();
    void buildMenu();
    void connectMenu();
    void updateFooter();
    void fitFrozenColumns();
    void setRowsPresent();

    BillPrintController* printer_;
    BillFilterPanel* filterPanel_;
    BatchPrintBox* batchPrint_;
    BillListModel* model_ = nullptr;
    QTableView* grid_ = nullptr;
    tovana::ui::GridFooter* footer_ = nullptr;
    ListDelegate* delegate_ = nullptr;
    ListFindBar* findBar_ = nullptr;
    QMenu* menu_ = nullptr;
    QAction *nExp_ = nullptr, *nColAutoWidth_ = nullptr, *nEditCurrentBill_ = nullptr,
            *ndelSelsList_ = nullptr, *nSetToPrinted_ = nullptr, *nSetToUnPrinted_ = nullptr,
            *nSelExpressAll_ = nullptr;
    bool columnsFitted_ = false;
};

}  // namespace tovana::bills::ui
