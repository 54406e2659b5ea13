#pragma once
// The one table of the bill's header fields (the columns of qh_expressList). Every place
// that names a bill field reads it from here: the store's statements and loading, the
// labels of messages and of the entry form, the list's titles, filter items and footer
// sums, and the capture's JSON. Adding a field to a bill means a row here (and a member of
// Bill), the entry form's layout and tests.
#include <QList>
#include <QString>
#include <QVariant>

namespace tovana::bills {

struct Bill;
struct BillEntry;

// How a field is stored and shown.
enum class FieldType {
    Integer,   // a key or a count (shipType, EPF, fromInfo)
    Text,      // a text column; its length limit is the column's (storage::ColumnLength)
    Money,     // an amount rounded to four decimals
    DateTime,  // the deal time
    Flag,      // 0 or 1 (Printed)
};

// The value editor of the list's filter panel that a field uses.
enum class FilterKind { None, Keyword, Range, DatePeriod, YesNo, Company };

struct BillField {
    QString column;  // the stored name in qh_expressList ("toName")
    FieldType type;
    QString label;      // the entry form's label, also used in messages ("姓名")
    QString itemName;   // the list's title and filter item ("收件人姓名"); empty: neither
    QString printName;  // the bill's print data item ("收件人姓名"); empty: none of its own
    FilterKind filter = FilterKind::None;
    int filterOrder = 0;   // position in the filter selector, from 1; 0: not offered
    bool listSum = false;  // the list's footer sums the column
    bool listed = true;    // a column of the list (shown when it has an item name)
    QVariant (*get)(const Bill&) = nullptr;
    void (*set)(Bill&, const QVariant&) = nullptr;
    QString BillEntry::*entry = nullptr;  // the entry's text of the field; nullptr: none
};

// The header fields in the order of the list's columns (ID is not among them).
const QList<BillField>& BillFields();
// The field of a column (names compare without regard to case); nullptr when there is none.
const BillField* FindBillField(const QString& column);

// The value of a field as it is bound for its column (money rounded, the deal time in the
// stored form).
QVariant StoredValue(const BillField& field, const Bill& bill);
// Sets a field from its stored value.
void SetFromStored(const BillField& field, Bill& bill, const QVariant& stored);

}  // namespace tovana::bills
