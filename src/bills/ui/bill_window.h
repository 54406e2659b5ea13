#pragma once
// The bill window TfrmBillList: the "录入" tab (the entry form, its command rows and the
// goods-line grid over the bill document) and the "浏览" tab (the bill list with its filter
// panel and batch printing). The window composes these pieces and runs the commands that
// span them: new, load, save (with its questions), stepping, printing the bill on screen,
// and the one-click capture.
#include <QSize>
#include <QString>
#include <functional>
#include <optional>
#include <utility>

#include "app/ui/window_ops.h"
#include "bills/bill_document.h"
#include "bills/bill_list.h"
#include "bills/bill_service.h"
#include "bills/ui/bill_entry_commands.h"
#include "bills/ui/bill_list_model.h"
#include "bills/ui/bill_list_tab.h"
#include "bills/ui/goods_line_model.h"
#include "formula/header_values.h"
#include "print/print_job.h"
#include "templates/template_model.h"

class QMenu;
class QTabWidget;
class QTableView;

namespace tovana::bills::ui {

class BillEntryForm;
class BillEntryTab;
class BillPrintController;
class CaptureHandIn;

// The windows of other parts of the program that the bill window opens, given by whoever
// builds it; a missing one says it is not installed.
struct BillWindowServices {
    // The data folder: the flag memo pictures, the window's settings file, the hand-off
    // files of the capture and the settings a save reads. Empty in tests that need none of
    // them (nothing is then read or written there).
    AppPaths paths;
    // "系统设置": the settings dialog.
    std::function<void(QWidget* parent)> openSettings;
    // "批量导入淘宝订单与宝贝": the import dialog; when an import succeeded, the first and last
    // deal day of the bills it stored (the list then shows the bills of those days).
    std::function<std::optional<std::pair<QDate, QDate>>(QWidget* parent)> importReports;
    // The preview and the designer that the print buttons and 管理 open.
    print::JobWindows printWindows;
};

// The save's questions asked with the window's boxes; the bill counts as asked about
// meanwhile, so a capture waits.
class WindowQuestions : public SaveQuestions {
  public:
    WindowQuestions(QWidget* window, BillDocument& document) : window_(window), document_(document) {}
    bool confirmDuplicate(const QString& question) override;

  private:
    QWidget* window_;
    BillDocument& document_;
};

class TfrmBillList : public tovana::ui::TfrmMDIChildBase {
    Q_OBJECT
  public:
    // `screenSize`: the screen the window is laid out for (the primary screen when invalid);
    // below 1024 x 768 the tabs keep 800 x 690 and the window scrolls.
    explicit TfrmBillList(QWidget* parent = nullptr, QSize screenSize = {}, BillWindowServices services = {});
    ~TfrmBillList() override;

    // ---- entry tab -----------------------------------------------------------------------
    BillEntryTab* entryTab() const { return entryTab_; }
    BillEntryForm* entryForm() const;
    void newBill();
    // "新增": after the save question, a new bill.
    void startNewBill();
    // The editor holds input that differs from the bill as it was started, loaded or saved.
    bool isModified() const { return document_->isModified(); }
    // Before the editor's bill is replaced: the save question (false for Cancel).
    bool askToSaveChanges();
    // Closing the program asks the same question.
    bool queryClose() override;
    // A blank id starts a new bill.
    void loadBill(const QString& id);
    // Checks and stores the bill, with what else the save's transaction writes (the capture's
    // stamp); raises the refusal (AppError, SilentAbort for a declined duplicate question)
    // with the focus on the refused field. Turns a new bill into a stored one.
    void saveBill(const std::function<void(qint64 billId)>& alsoInTransaction = {});
    // Steps to the bill with the next higher (`next`) or lower id.
    void stepToBill(bool next);
    void showFlagMemo(const QString& text);
    QString flagMemo() const { return document_->entry().flagMemo; }
    // The print buttons: a waybill print saves a new or changed bill first.
    void printEntry(PrintedForm form, templates::FormMode mode);
    // Prints the bill on screen through the waybill template `templateKey`.
    void printWaybill(const QString& templateKey);
    // The named values of the bill as the form shows it.
    formula::HeaderValues entryNamedValues() const;
    BillEntry currentEntry() const { return document_->entry(); }
    void showEntryTab();

    QString currentBillId() const { return QString::number(document_->billId()); }
    bool listNeedsRefresh() const { return listNeedsRefresh_; }
    int expressCompanyId() const { return document_->entry().expressCompanyId; }
    BillDocument* document() const { return document_; }
    GoodsLineModel* goodsLines() const;
    QTableView* goodsGrid() const;
    QString goodsFooterText(int column) const;

    // ---- one-click capture ---------------------------------------------------------------
    // Captures the order of a hand-off stamp into the entry (saving and printing as the
    // parameters say). A stamp that arrives while a capture runs, while a question about the
    // bill is open or while the bill holds unsaved input waits (the entry tab says so) until
    // the bill is settled; `done` runs once its capture has run.
    void runCapture(const QString& stamp, std::function<void()> done = {});
    int waitingCaptures() const;
    // The stamp on this program's own command line: captured when the window is first shown.
    void setStartStamp(const QString& stamp);
    // The last stamp received (the field MaskEdit_GetFromTaobao).
    QString receivedStamp() const;

    // ---- list tab ------------------------------------------------------------------------
    BillListTab* listTab() const { return listTab_; }
    void resetFilters();
    void addFilter();
    void refreshList() { listTab_->refreshList(); }
    // "修改当前单据(双击)": after the save question, the current bill of the list in the entry.
    void editCurrentBill() { listTab_->editCurrent(); }
    void deleteSelectedBills() { listTab_->deleteSelected(); }
    void markPrinted(bool printed) { listTab_->markPrinted(printed); }
    void selectAllBills() { listTab_->selectAll(); }
    bool findNextRow(const QString& text) { return listTab_->findNextRow(text); }
    // A waybill template id prints express waybills, nothing prints delivery notes.
    void printSelectedBills(std::optional<int> templateId) { listTab_->printSelected(templateId); }
    const BillListFilter& filter() const;
    BillListModel* listModel() const { return listTab_->model(); }
    QTableView* listGrid() const { return listTab_->grid(); }
    QMenu* listMenu() const { return listTab_->menu(); }
    QMenu* multiPrintMenu() const;
    QString listFooterText(const QString& field) const { return listTab_->footerText(field); }
    QTabWidget* tabs() const { return tabs_; }

    // What other stations changed: the sender and template choices read again (keeping the
    // bill's own), the companies and the list. Done by itself when the window is activated;
    // left for later while a question or another window waits for the seller.
    void readOtherStationsChanges();

  protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void addStripButtons();
    void layOut(QSize screenSize);
    void importReports();
    void onTabChanged(int index);

    BillWindowServices services_;
    BillDocument* document_;
    BillPrintController* printer_;
    CaptureHandIn* captures_;
    QTabWidget* tabs_;
    BillEntryTab* entryTab_ = nullptr;
    BillListTab* listTab_ = nullptr;
    bool listNeedsRefresh_ = false;
    bool changesQueued_ = false;
};

// The bill window for the main window's factory.
tovana::ui::TfrmMDIChildBase* CreateBillWindow();

// Copies the two flag-memo pictures into the data folder's images/ when they are missing.
void InstallFlagMemoImages(const QString& imagesFolder);

}  // namespace tovana::bills::ui
