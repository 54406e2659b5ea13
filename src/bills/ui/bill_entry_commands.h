#pragma once
// The command rows under the entry form: the recipient book ("从常用收件人选择",
// "把当前保存常用收件人"), stepping through the bills, 新增 and 保存, the print buttons of
// the waybill and the delivery note with the copies, and the line that says captures wait.
// The book reads and writes the bill document; the other commands are signals.
#include <QWidget>

#include "bills/bill_document.h"
#include "templates/template_model.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace tovana::bills::ui {

// The two documents the entry prints.
enum class PrintedForm { Waybill, DeliveryNote };

class BillEntryCommands : public QWidget {
    Q_OBJECT
  public:
    BillEntryCommands(BillDocument* document, QWidget* parent);

    QString copiesText() const;
    void setNavigation(bool enabled);
    // After a step to the next (or prior) bill: its button stays enabled when one was found.
    void setStepResult(bool next, bool found);
    void setGoodsCount(int count);
    void showWaitingCaptures(int count);

  signals:
    void newRequested();
    void saveRequested();
    void stepRequested(bool next);
    void printRequested(PrintedForm form, templates::FormMode mode);

  private:
    QLayout* buildBookRow();
    QLayout* buildPrintRow();
    void connectBook(QPushButton* pick, QPushButton* add);
    void updatePrintButtons();

    BillDocument* document_;
    QPushButton *btnPrior_, *btnNext_, *btnPrint_, *btnPrintShipBill_;
    QLineEdit* LECopies_;
    QLabel* lblCaptureQueue_;
    int goodsCount_ = 0;
};

}  // namespace tovana::bills::ui
