#pragma once
// The "录入" tab of the bill window: the entry form, its command rows and the goods-line grid
// over the bill document, with the commands on the bill on screen: new, load, step, save
// (with the window's questions and the focus on a refused field), the question before the
// bill is replaced, and printing it.
#include <QString>
#include <QWidget>

#include <functional>

#include "bills/bill_document.h"
#include "bills/ui/bill_entry_commands.h"
#include "templates/template_model.h"

namespace tovana::bills::ui {

class BillEntryForm;
class BillPrintController;
class GoodsLineGrid;

class BillEntryTab : public QWidget {
    Q_OBJECT
  public:
    // `window`: the parent of the questions and dialogs.
    BillEntryTab(BillDocument* document, BillPrintController* printer, const QString& imagesFolder,
                 QWidget* window);

    BillEntryForm* form() const { return form_; }
    BillEntryCommands* commands() const { return commands_; }
    GoodsLineGrid* goods() const { return goods_; }

    void newBill();
    // "新增": after the save question, a new bill.
    void startNewBill();
    // A blank id starts a new bill.
    void loadBill(const QString& id);
    // After the save question, the stored bill `id` with the navigation enabled.
    void editBill(qint64 id);
    void stepToBill(bool next);
    void saveBill(const std::function<void(qint64 billId)>& alsoInTransaction = {});
    // When the bill holds unsaved input, asks "当前单据已修改，是否保存？" (Yes/No/Cancel).
    // Yes saves (a refused save raises), No drops the input; false for Cancel.
    bool askToSaveChanges();
    // The print buttons: a waybill print saves a new or changed bill first.
    void printEntry(PrintedForm form, templates::FormMode mode);
    // The bill on screen printed through the waybill template `templateKey`.
    void printWaybill(const QString& templateKey);

  signals:
    // The tab is to be shown (a refused save points at a field of it).
    void showRequested();
    // A bill was added or marked printed: the list is read again when next shown.
    void listChanged();

  private:
    void connectCommands();

    QWidget* window_;
    BillDocument* document_;
    BillPrintController* printer_;
    BillEntryForm* form_;
    BillEntryCommands* commands_;
    GoodsLineGrid* goods_;
};

}  // namespace tovana::bills::ui
