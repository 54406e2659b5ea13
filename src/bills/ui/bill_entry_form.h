#pragma once
// The header fields of the entry tab ("pnlUpper"): template (with the library and the
// calibration), number, deal time, sender, flag memo, the recipient and the amounts. The
// boxes show the bill document and write every edit into it.
#include <QString>
#include <QWidget>

#include <utility>

#include "bills/bill_document.h"
#include "bills/bill_service.h"

class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace tovana::ui {
class KeyedComboBox;
}

namespace tovana::bills::ui {

class BillEntryForm : public QWidget {
    Q_OBJECT
  public:
    // `imagesFolder`: the data folder's images/, holding the flag memo pictures.
    BillEntryForm(BillDocument* document, QString imagesFolder, QWidget* parent);

    // The sender and template choices read again.
    void fillSelectors();
    // The sender list: keeps the selected sender while it exists, else selects the default
    // sender, else the only one.
    void fillSenders();
    // The template list read again after the library changed, keeping the chosen template
    // when it is still offered (a change of choice is the template-change step).
    void reloadTemplates();
    // The template-change step: the company of the selected template and a proposed number.
    void chooseTemplate();

    QString templateKey() const;
    QString senderKey() const;
    int templateCount() const;
    QString expressNo() const;
    QWidget* controlOf(EntryField field) const;
    void focusExpressNo();
    void showFlagMemo(const QString& text);

  signals:
    // "管理": the template library.
    void manageRequested();

  private:
    void buildBoxes();
    void limitBoxes();
    void layOutHeader(QGridLayout* g);
    void connectCommands();
    void connectDocument();
    // Shows the document's entry (a text longer than its box's limit shows whole: the save
    // refuses it naming the field, nothing is cut).
    void showEntry();
    QList<std::pair<QLineEdit*, QString BillEntry::*>> entryBoxes() const;

    BillDocument* document_;
    QString imagesFolder_;
    QLineEdit *LEExpressNo_, *dtEhSaleDate_, *LEClientID_, *LEName_, *LEUnMPhone_, *LEMPhone_, *LEAdd_,
        *LEUnitName_, *LEZip_, *LEToCity_, *NumEhPostage_, *numEhTotalMoney_, *LEInnerGoods_, *LEMemoM_,
        *LEBuyerComment_;
    tovana::ui::KeyedComboBox *cbxEhFromInfo_, *cbxEhPrintFormat_;
    QLabel* imgFlagMemo_;
    QPushButton *btnCopyFlagMemo_, *btnCopyExpressNo_;
    QToolButton* btnFromInfo_;
    QPushButton *btnManager_ = nullptr, *btnCalibrate_ = nullptr;
    bool showing_ = false;  // the form is showing the document: its edits are not input
    QString shownFlagMemo_;
    bool flagMemoShown_ = false;
};

}  // namespace tovana::bills::ui
