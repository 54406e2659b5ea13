/*
 * Describes every bill header column in one static table, with the column name, type, labels,
 * filter kind and order, and accessors into Bill and BillEntry. The small templates turn a pointer
 * to a Bill member into plain get and set functions, so each row holds ordinary function pointers.
 * FindBillField looks a row up by column name. StoredValue and SetFromStored pass each value
 * through the row's accessor, converting money, the deal time and the flag to and from the form
 * they take in the database.
 */
#include "bills/bill_fields.h"

#include "bills/bill.h"
#include "common/datetime_format.h"
#include "storage/data_access.h"

namespace tovana::bills {

namespace {

// Accessors of one member of Bill, for the table below.
template <auto Member>
QVariant Get(const Bill& b) {
    // Wraps the member's own type unchanged; any conversion for storage is done by StoredValue.
    return QVariant::fromValue(b.*Member);
}

template <auto Member>
void SetText(Bill& b, const QVariant& v) {
    // Every Text member takes the variant's string form, so a null variant leaves an empty string.
    b.*Member = v.toString();
}

template <auto Member>
void SetMoney(Bill& b, const QVariant& v) {
    b.*Member = v.toDouble();
}

template <auto Member>
void SetInt(Bill& b, const QVariant& v) {
    // Converts through a 64-bit integer and casts to the member's declared type, so one template
    // serves members of any integer width.
    b.*Member = static_cast<std::remove_reference_t<decltype(b.*Member)>>(v.toLongLong());
}

QVariant GetDate(const Bill& b) {
    return QVariant::fromValue(b.fdate);
}
void SetDate(Bill& b, const QVariant& v) {
    // Takes the variant as already converted; SetFromStored parses the stored text before calling
    // this.
    b.fdate = v.toDateTime();
}
QVariant GetPrinted(const Bill& b) {
    return b.printed;
}
void SetPrinted(Bill& b, const QVariant& v) {
    // Any nonzero stored integer counts as printed.
    b.printed = v.toInt() != 0;
}

using T = FieldType;
using F = FilterKind;
using E = BillEntry;

// One row of the table; the list sums every amount.
BillField Field(const char* column, T type, const char* label, const char* itemName, const char* printName,
                F filter, int filterOrder, QVariant (*get)(const Bill&), void (*set)(Bill&, const QVariant&),
                QString BillEntry::*entry, bool listed = true) {
    BillField f;
    f.column = QString::fromLatin1(column);
    f.type = type;
    f.label = QString::fromUtf8(label);
    f.itemName = QString::fromUtf8(itemName);
    f.printName = QString::fromUtf8(printName);
    f.filter = filter;
    f.filterOrder = filterOrder;
    // Derived, not passed: each Money field is summed in the list footer, so Postage, TotalAmount
    // and TotalMoney get footer sums.
    f.listSum = type == T::Money;
    f.listed = listed;
    f.get = get;
    f.set = set;
    f.entry = entry;
    return f;
}

}  // namespace

// The static is built once on first call and never changed, so pointers into it stay valid for the
// rest of the run. Row order is the list's column order after ID. A filterOrder of 0 (EPF,
// fromInfo, FlagMemo, BuyerComment) keeps a field out of the filter selector. The last two rows
// pass listed=false, so they are read and written but are not list columns.
const QList<BillField>& BillFields() {
    // clang-format off
    static const QList<BillField> fields = {
        Field("EPF", T::Integer, "快递面单", "", "", F::None, 0, &Get<&Bill::epf>, &SetInt<&Bill::epf>, nullptr),
        Field("Printed", T::Flag, "打印状态", "打印状态", "", F::YesNo, 1, &GetPrinted, &SetPrinted, nullptr),
        Field("shipType", T::Integer, "快递公司", "快递公司", "", F::Company, 2, &Get<&Bill::shipType>,
              &SetInt<&Bill::shipType>, nullptr),
        Field("FNo", T::Text, "快递单号", "快递单号", "快递单号", F::Keyword, 3, &Get<&Bill::fno>,
              &SetText<&Bill::fno>, &E::expressNo),
        Field("FDate", T::DateTime, "成交时间", "成交时间", "成交时间", F::DatePeriod, 4, &GetDate, &SetDate,
              &E::dealTime),
        Field("fromInfo", T::Integer, "发件地址", "", "", F::None, 0, &Get<&Bill::fromInfo>,
              &SetInt<&Bill::fromInfo>, nullptr),
        Field("clientID", T::Text, "客户网名", "客户网名", "客户网名", F::Keyword, 12, &Get<&Bill::clientID>,
              &SetText<&Bill::clientID>, &E::clientID),
        Field("toName", T::Text, "姓名", "收件人姓名", "收件人姓名", F::Keyword, 5, &Get<&Bill::toName>,
              &SetText<&Bill::toName>, &E::toName),
        Field("toAdd", T::Text, "地址", "收件人地址", "收件人地址", F::Keyword, 6, &Get<&Bill::toAdd>,
              &SetText<&Bill::toAdd>, &E::toAdd),
        Field("toUnit", T::Text, "单位名称", "收件人单位名称", "收件人单位名称", F::Keyword, 9,
              &Get<&Bill::toUnit>, &SetText<&Bill::toUnit>, &E::toUnit),
        Field("toMphone", T::Text, "手机", "收件人手机", "收件人手机", F::Keyword, 8, &Get<&Bill::toMphone>,
              &SetText<&Bill::toMphone>, &E::toMphone),
        Field("toUnMPhone", T::Text, "电话", "收件人电话", "收件人电话", F::Keyword, 7, &Get<&Bill::toUnMPhone>,
              &SetText<&Bill::toUnMPhone>, &E::toUnMPhone),
        Field("toZip", T::Text, "邮编", "收件人邮编", "收件人邮编", F::Keyword, 10, &Get<&Bill::toZip>,
              &SetText<&Bill::toZip>, &E::toZip),
        Field("toCity", T::Text, "目的地", "目的地", "目的地", F::Keyword, 11, &Get<&Bill::toCity>,
              &SetText<&Bill::toCity>, &E::toCity),
        Field("Postage", T::Money, "运费", "运费", "运费", F::Range, 13, &Get<&Bill::postage>,
              &SetMoney<&Bill::postage>, &E::postage),
        Field("TotalAmount", T::Money, "总数量", "总数量", "", F::Range, 14, &Get<&Bill::totalAmount>,
              &SetMoney<&Bill::totalAmount>, nullptr),
        Field("TotalMoney", T::Money, "实收金额", "实收金额", "实收金额", F::Range, 15, &Get<&Bill::totalMoney>,
              &SetMoney<&Bill::totalMoney>, &E::totalMoney),
        Field("innerGoods", T::Text, "内件说明", "内件说明", "内件说明", F::Keyword, 16, &Get<&Bill::innerGoods>,
              &SetText<&Bill::innerGoods>, &E::innerGoods),
        Field("FMemo", T::Text, "备注", "备注", "备注", F::Keyword, 17, &Get<&Bill::fmemo>, &SetText<&Bill::fmemo>,
              &E::fmemo),
        Field("FlagMemo", T::Text, "小旗备忘", "", "小旗备忘录", F::None, 0, &Get<&Bill::flagMemo>,
              &SetText<&Bill::flagMemo>, &E::flagMemo, false),
        Field("BuyerComment", T::Text, "买家留言", "", "买家留言", F::None, 0, &Get<&Bill::buyerComment>,
              &SetText<&Bill::buyerComment>, &E::buyerComment, false),
    };
    // clang-format on
    return fields;
}

const BillField* FindBillField(const QString& column) {
    // Linear scan of the table; the first row whose name matches without regard to case wins.
    for (const BillField& f : BillFields())
        if (f.column.compare(column, Qt::CaseInsensitive) == 0)
            return &f;
    return nullptr;
}

QVariant StoredValue(const BillField& field, const Bill& bill) {
    // Reads through the row's own getter, so this needs no knowledge of Bill's members.
    const QVariant v = field.get(bill);
    switch (field.type) {
        case FieldType::Money:
            // Binds the rounded amount, so stored sums add up values that have already been
            // rounded.
            return storage::RoundMoney(v.toDouble());
        case FieldType::DateTime:
            return ToDbDateTime(v.toDateTime());
        case FieldType::Flag:
            // A flag is bound as the integer 0 or 1, never as a boolean.
            return v.toBool() ? 1 : 0;
        case FieldType::Integer:
        case FieldType::Text:
            break;
    }
    // Integer and Text values are bound exactly as the getter returned them.
    return v;
}

void SetFromStored(const BillField& field, Bill& bill, const QVariant& stored) {
    if (field.type == FieldType::DateTime) {
        // Stored deal times arrive as text; text that does not parse sets an invalid QDateTime
        // instead of failing.
        field.set(bill, FromDbDateTime(stored.toString()).value_or(QDateTime()));
        return;
    }
    field.set(bill, stored);
}

}  // namespace tovana::bills
