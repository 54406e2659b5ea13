#pragma once
// What the bill window shows beside the bill itself: the choices of its drop-downs (waybill
// templates, senders, express companies) and the footer of the bill list (the count and the
// sums over every row of the filter).
#include <QHash>
#include <QList>
#include <QString>

#include "bills/bill_list.h"

namespace tovana::bills {

// One entry of a drop-down: its key (the row's id), the text shown and whether it is the
// row marked as the default.
struct Choice {
    QString key;
    QString name;
    bool isDefault = false;
};

// The waybill templates that are shown, by id.
QList<Choice> WaybillTemplateChoices();
// The sender addresses as "name address" (a sender without an address shows its name), by id.
QList<Choice> SenderChoices();
// The express companies, by id.
QList<Choice> CompanyChoices();

// The footer of the bill list: the number of bills of the filter and the sum of every
// summed field (of the field table) over all of them, not only the rows on screen.
struct ListSums {
    qint64 count = 0;
    QHash<QString, double> sums;  // by column
};
ListSums SumBillList(const BillListFilter& filter);

}  // namespace tovana::bills
