#pragma once
// The cell painter of the bill list.
#include <QStyledItemDelegate>

#include "addressbook/address_book.h"
#include "bills/bill_fields.h"
#include "bills/ui/bill_list_model.h"

namespace tovana::bills::ui {

// The cells of the list: the amounts right-aligned and the printed tick centred. The company
// names, the tick and the deal time are the model's shown texts (so the find and the export
// see them too).
class ListDelegate : public QStyledItemDelegate {
  public:
    ListDelegate(BillListModel* model, QObject* parent) : QStyledItemDelegate(parent), model_(model) {}
    void loadCompanies() { model_->setCompanyNames(addressbook::ExpressCompanyNames()); }
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        const QString field = model_->fieldName(index.column());
        if (field == QLatin1String("Printed"))
            option->displayAlignment = Qt::AlignCenter;
        else if (const BillField* f = FindBillField(field); f && f->type == FieldType::Money)
            option->displayAlignment = Qt::AlignRight | Qt::AlignVCenter;
    }

  private:
    BillListModel* model_;
};

}  // namespace tovana::bills::ui
