#pragma once
// What the bill window shows beside the bill itself: the choices of its drop-downs (waybill
// templates, senders, express companies).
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

}  // namespace tovana::bills
