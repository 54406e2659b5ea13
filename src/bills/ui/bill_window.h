#pragma once
// The bill window TfrmBillList: the "录入" tab (the bill editor with its goods lines, saving,
// numbering and printing of one bill) and the "浏览" tab (the bill list with its filter
// panel, batch printing and list commands).
#include <QAbstractTableModel>
#include <QList>
#include <QSize>
#include <QString>
#include <functional>
#include <optional>
#include <utility>

#include "app/ui/window_ops.h"
#include "bills/bill_document.h"
#include "bills/bill_list.h"
#include "bills/bill_service.h"
#include "bills/bill_store.h"
#include "formula/header_values.h"
#include "print/print_job.h"
#include "templates/template_model.h"

class QAction;
class QButtonGroup;
class QCheckBox;
class QDateEdit;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTableView;
class QTableWidget;
class QToolButton;
class QWidget;

namespace tovana::ui {
class SqlGridModel;
}
namespace tovana::print {
class DetailRows;
}
namespace tovana::capture {
class CaptureQueue;
}

namespace tovana::ui {
class GridFooter;
}

namespace tovana::bills::ui {

using tovana::ui::GridFooter;
class ListDelegate;

// The goods lines of the bill document as a table: edits go to the document, which keeps
// them until the bill is saved.
class GoodsLineModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    enum Column { SeqNum, OrderId, ArtNo, GoodsName, Spec, Price, Amount, Discount, Money, ColumnCount };

    GoodsLineModel(BillDocument* document, QObject* parent);
    void setLines(const QList<GoodsLine>& lines);
    const QList<GoodsLine>& lines() const;
    const QList<qint64>& deletedIds() const;
    // Appends a line (a copy of `from` without its id when given); returns its row.
    int appendLine(const GoodsLine& from = {});
    void removeLine(int row);
    // Sums of a column over all lines.
    double sum(Column column) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

  private:
    BillDocument* document_;
};

class TfrmBillList;

// The windows of other parts of the program that the bill window opens, given by whoever
// builds it; a missing one says it is not installed.
struct BillWindowServices {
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
    explicit WindowQuestions(TfrmBillList* window) : w_(window) {}
    bool confirmDuplicate(const QString& question) override;

  private:
    TfrmBillList* w_;
};

class TfrmBillList : public tovana::ui::TfrmMDIChildBase {
    Q_OBJECT
  public:
    // `screenSize`: the screen the window is laid out for (the primary screen when invalid);
    // below 1024 x 768 the tabs keep 800 x 690 and the window scrolls.
    explicit TfrmBillList(QWidget* parent = nullptr, QSize screenSize = {}, BillWindowServices services = {});
    ~TfrmBillList() override;

    // ---- entry tab -----------------------------------------------------------------------
    void NewBill();
    // "新增": after the save question, a new bill.
    void btnNewClick();
    // The editor holds input that differs from the bill as it was started, loaded or saved.
    bool isModified() const;
    // Before the editor's bill is replaced: when it holds unsaved input, asks
    // "当前单据已修改，是否保存？" (Yes/No/Cancel). Yes saves (a refused save raises), No drops
    // the input; false for Cancel.
    bool AskToSaveChanges();
    // Closing the program asks the same question.
    bool queryClose() override;
    // A blank id starts a new bill.
    void LoadBill(const QString& id);
    // Checks and stores the bill; raises the refusal (AppError, SilentAbort for a declined
    // duplicate question). Turns a new bill into a stored one.
    void btnSaveClick();
    // Steps to the bill with the next higher (`next`) or lower id.
    void btnPriorClick(bool next);
    // The template-change step: the company of the selected template and a proposed number.
    void cbxEhPrintFormatChange();
    void ShowFlagMemo(const QString& text);
    QString flagMemo() const { return document_->entry().flagMemo; }
    // The print buttons by tag: 1 preview, 2 save and print, 3 design the waybill;
    // 11, 22, 33 the same for the delivery note (22 prints without saving).
    void btnPrintClick(int tag);
    // Prints the bill on screen through the waybill template `key` or, with `deliveryNote`,
    // through the delivery-note template.
    void PrintBill(templates::FormMode mode, const QString& key, bool deliveryNote);
    // The named values of the bill as the controls show it.
    formula::HeaderValues EntryNamedValues() const;
    // The entry as typed (for the save and for tests).
    BillEntry CurrentEntry() const;

    QString currentBillId() const { return QString::number(document_->billId()); }
    bool listNeedsRefresh() const { return listNeedsRefresh_; }
    int expressCompanyId() const { return document_->entry().expressCompanyId; }
    BillDocument* document() const { return document_; }
    GoodsLineModel* goodsLines() const { return goods_; }
    QTableView* goodsGrid() const { return gridEhDetail_; }

    // ---- one-click capture ---------------------------------------------------------------
    // Captures the order of a hand-off stamp into the entry (saving and printing as the
    // parameters say). The receiving field MaskEdit_GetFromTaobao keeps the last stamp. A stamp
    // that arrives while a capture runs, while a question about the bill is open or while the
    // bill holds unsaved input waits (the entry tab says so) until the bill is settled; `done`
    // runs once its capture has run. Errors are reported here, after the hand-off file is gone.
    void runCapture(const QString& stamp, std::function<void()> done = {});
    // The captures waiting for the bill on screen to be settled.
    int waitingCaptures() const;
    // The stamp on this program's own command line: captured when the window is first shown.
    void setStartStamp(const QString& stamp) { startStamp_ = stamp; }
    QString receivedStamp() const;

    // ---- list tab ------------------------------------------------------------------------
    void ApplyFilters();
    void comBoxFilterChange();
    void btnAddFilterClick();
    void btnClearFilterClick();
    void btnReFilterClick();
    void btnRefreshClick();
    void nEditCurrentBillClick();
    void ndelSelsListClick();
    // true: "标记为已打印", false: "取消已打印标记".
    void nSetToPrintedClick(bool printed);
    void nSelExpressAllClick();
    // The find bar (Ctrl+F): makes the next row (after the current one, wrapping) that holds
    // the text in a shown column current; false when there is none.
    bool findNextRow(const QString& text);
    void btnMultiPrintClick();
    // A waybill template id prints express waybills, nothing prints delivery notes.
    void PrintSelectedBills(std::optional<int> templateId);

    const BillListFilter& filter() const { return filter_; }
    tovana::ui::SqlGridModel* listModel() const { return listModel_; }
    QTableView* listGrid() const { return gridEhList_; }
    QMenu* multiPrintMenu() const { return pMenuMultiPrint_; }
    QMenu* listMenu() const { return listMenu_; }
    // The footer texts of a grid by column (for tests and screenshots).
    QString listFooterText(const QString& field) const;
    QString goodsFooterText(int column) const;
    QTabWidget* tabs() const { return tabs_; }

  protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    friend class WindowCaptureEditor;
    friend class WindowQuestions;
    QWidget* buildEntryTab();
    QWidget* buildListTab();
    // btnSaveClick with what else the save's transaction writes (the capture's stamp).
    void saveEntry(const std::function<void(qint64 billId)>& alsoInTransaction);
    void fillSelectors();
    // Shows the document's entry in the form (a text longer than its box's limit shows
    // whole: the save refuses it naming the field, nothing is cut).
    void showEntry();
    void connectEntryEdits();
    // The form's text boxes and the texts of the entry they show.
    QList<std::pair<QLineEdit*, QString BillEntry::*>> entryBoxes() const;
    void runOneCapture(const QString& stamp);
    // The sender list: keeps the selected sender while it exists, else selects the default
    // sender, else the only one.
    void fillSenders();
    // The company names of the list and the company filter after a change of the companies.
    void reloadCompanies();
    void updatePrintButtons();
    void updateGoodsFooter();
    void setNavigation(bool enabled);
    void addGoodsLine();
    void commitGoodsEditor();
    void onTabChanged(int index);
    void updateListFooter();
    void showFilterRows();
    qint64 currentListId() const;
    QList<qint64> selectedListIds() const;
    void reloadList(qint64 locateId);
    // Prints, previews or designs through bills::RunBillPrintJob (PDF files instead of the
    // printer when so chosen); `expressNumbers` name the PDF file.
    void runPrintJob(const QString& templateCode, templates::FormMode mode, print::DetailRows* data,
                     int copies, const QString& keyColumn, const formula::HeaderValues& namedValues,
                     const QStringList& expressNumbers = {});

    QTabWidget* tabs_;
    // entry tab
    QLineEdit *LEExpressNo_, *dtEhSaleDate_, *LEClientID_, *LEName_, *LEUnMPhone_, *LEMPhone_, *LEAdd_,
        *LEUnitName_, *LEZip_, *LEToCity_, *NumEhPostage_, *numEhTotalMoney_, *LEInnerGoods_, *LEMemoM_,
        *LEBuyerComment_, *LECopies_, *edtStamp_;
    tovana::ui::KeyedComboBox *cbxEhFromInfo_, *cbxEhPrintFormat_;
    QLabel* imgFlagMemo_;
    QPushButton *btnCopyFlagMemo_, *btnPrior_, *btnNext_, *btnPrint_, *btnPrintShipBill_;
    QTableView* gridEhDetail_;
    GoodsLineModel* goods_;
    GridFooter* goodsFooter_;
    QMenu* goodsMenu_;
    QAction *nCopyAndNew_, *nGoodsExport_;
    // list tab
    tovana::ui::KeyedComboBox *comBoxFilter_, *comBoxEhFilterVal_;
    QWidget *keywordEditor_, *pnlNumeric_, *vekDPFilter_;
    QLineEdit* editFilterVal_;
    QDoubleSpinBox *calcStart_, *calcEnd_;
    QDateEdit *dpStart_, *dpEnd_;
    QGroupBox* rGrpRadioGroupFilter_;
    QRadioButton *rbUnprinted_, *rbPrinted_;
    QTableWidget* valListFilter_;
    QPushButton *btnAddFilter_, *btnClearFilter_, *btnReFilter_, *btnMultiPrint_;
    QButtonGroup *RGBatPrintType_, *RGPrintOrder_;
    QGroupBox* RGPrintOrderBox_;
    QCheckBox* chkOnlyPrintSelected_;
    QTableView* gridEhList_;
    QWidget* findBar_;
    QLineEdit* edtFind_;
    tovana::ui::SqlGridModel* listModel_;
    GridFooter* listFooter_;
    ListDelegate* listDelegate_;
    QMenu *listMenu_, *pMenuMultiPrint_;
    QAction *nExp_, *nColAutoWidth_, *nEditCurrentBill_, *ndelSelsList_, *nSetToPrinted_, *nSetToUnPrinted_,
        *nSelExpressAll_;

    BillListFilter filter_;
    BillWindowServices services_;
    BillDocument* document_;
    capture::CaptureQueue* captures_;
    QLabel* lblCaptureQueue_ = nullptr;
    bool showing_ = false;  // the form is showing the document: its edits are not input
    QString shownFlagMemo_;
    bool flagMemoShown_ = false;
    bool listNeedsRefresh_ = false;
    bool listColumnsFitted_ = false;
    QString startStamp_;
    bool shownOnce_ = false;
};

// The bill window for the main window's factory.
tovana::ui::TfrmMDIChildBase* CreateBillWindow();

// Copies the two flag-memo pictures into the data folder's images/ when they are missing.
void InstallFlagMemoImages();

}  // namespace tovana::bills::ui
