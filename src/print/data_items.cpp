/*
 * Fixed tables of the items a template can print. System items compute their value from a
 * SystemItemState, bill header items map a Chinese label to a source and column, goods line fields
 * describe the detail columns, and batch-only items add company fields. Each table is a
 * function-local static built on first use; the name lists and FindSystemItem walk these tables in
 * their listed order.
 */
#include "print/data_items.h"

#include "common/datetime_format.h"
#include "formula/number_format.h"
#include "formula/value.h"

namespace tovana::print {

namespace {

// Fills in a plain text item with no batch column unless the caller gives a kind or a batch
// column.
HeaderItem Item(const QString& name, ItemSource source, const QString& column,
                FieldKind kind = FieldKind::Text, const QString& batchColumn = QString()) {
    return HeaderItem{name, source, column, kind, batchColumn};
}

}  // namespace

// Each entry holds the item's name, whether it is offered in the name list, and a function from
// the print state and a number format to the value. Every value passes through formula::MarkText,
// the marking that formula::IsText and Unmark read back. Only the organisation entry is not
// offered, so SystemItemNames leaves it out while AllSystemItemNames and FindSystemItem still
// include it.
const QList<SystemItem>& SystemItems() {
    using State = SystemItemState;
    static const QList<SystemItem> items = {
        {kPageNo, true,
         [](const State& s, QStringView) { return formula::MarkText(QString::number(s.pageNo)); }},
        {kPageCount, true,
         [](const State& s, QStringView) { return formula::MarkText(QString::number(s.pageCount)); }},
        {kGroupPageNo, true,
         [](const State& s, QStringView) { return formula::MarkText(QString::number(s.groupPageNo)); }},
        {kGroupPageCount, true,
         [](const State& s, QStringView) { return formula::MarkText(QString::number(s.groupPageCount)); }},
        {kPrintDate, true,
         [](const State& s, QStringView numberFormat) {
             // A blank picture, after its blanks are trimmed, prints the date in FormatDateTime's
             // default form; any other picture goes through formula::FormatDateTimePicture.
             const QStringView pic = TrimBlanks(numberFormat);
             return formula::MarkText(pic.isEmpty() ? FormatDateTime(s.printTime)
                                                    : formula::FormatDateTimePicture(s.printTime, pic));
         }},
        {kGoodsList, true,
         [](const State& s, QStringView) {
             // goodsList is a callable the state may leave empty; when it is empty, the item
             // prints empty text.
             return formula::MarkText(s.goodsList ? s.goodsList() : QString());
         }},
        {kOrganisation, false, [](const State& s, QStringView) { return formula::MarkText(s.organisation); }},
    };
    return items;
}

// Linear search in table order that returns the first match, or nullptr for an unknown name. The
// pointer refers to the static table, so it stays valid for the life of the program.
const SystemItem* FindSystemItem(QStringView name) {
    for (const SystemItem& item : SystemItems())
        if (item.name == name)
            return &item;
    return nullptr;
}

// Only offered items, in table order.
QStringList SystemItemNames() {
    QStringList names;
    for (const SystemItem& item : SystemItems())
        if (item.offered)
            names << item.name.toString();
    return names;
}

QStringList AllSystemItemNames() {
    QStringList names;
    for (const SystemItem& item : SystemItems())
        names << item.name.toString();
    return names;
}

// Every row gives the label shown to the seller, where the value comes from and its column. 快递公司
// reads from the company source; 成交时间 is a date-time, 运费 and 实收金额 are numbers, and the rest are
// text.
const QList<HeaderItem>& BillHeaderItems() {
    using S = ItemSource;
    static const QList<HeaderItem> items = {
        Item(QStringLiteral("寄件人姓名"), S::Sender, QStringLiteral("fromName")),
        Item(QStringLiteral("寄件人电话"), S::Sender, QStringLiteral("fromUnMPhone")),
        Item(QStringLiteral("寄件人手机"), S::Sender, QStringLiteral("fromMPhone")),
        Item(QStringLiteral("寄件人地址"), S::Sender, QStringLiteral("fromAdd")),
        Item(QStringLiteral("寄件人单位名称"), S::Sender, QStringLiteral("fromUnit")),
        Item(QStringLiteral("寄件人邮编"), S::Sender, QStringLiteral("fromZip")),
        Item(QStringLiteral("始发地"), S::Sender, QStringLiteral("fromCity")),
        Item(QStringLiteral("发件备注"), S::Sender, QStringLiteral("fromMemo")),
        Item(QStringLiteral("成交时间"), S::Bill, QStringLiteral("FDate"), FieldKind::DateTime),
        Item(QStringLiteral("快递公司"), S::Company, QStringLiteral("shipName")),
        Item(QStringLiteral("快递单号"), S::Bill, QStringLiteral("FNo")),
        Item(QStringLiteral("客户网名"), S::Bill, QStringLiteral("clientID")),
        Item(QStringLiteral("收件人姓名"), S::Bill, QStringLiteral("toName")),
        Item(QStringLiteral("收件人电话"), S::Bill, QStringLiteral("toUnMPhone")),
        Item(QStringLiteral("收件人手机"), S::Bill, QStringLiteral("toMphone")),
        Item(QStringLiteral("收件人地址"), S::Bill, QStringLiteral("toAdd")),
        Item(QStringLiteral("收件人单位名称"), S::Bill, QStringLiteral("toUnit")),
        Item(QStringLiteral("收件人邮编"), S::Bill, QStringLiteral("toZip")),
        Item(QStringLiteral("目的地"), S::Bill, QStringLiteral("toCity")),
        Item(QStringLiteral("内件说明"), S::Bill, QStringLiteral("innerGoods")),
        Item(QStringLiteral("买家留言"), S::Bill, QStringLiteral("BuyerComment")),
        Item(QStringLiteral("备注"), S::Bill, QStringLiteral("FMemo")),
        Item(QStringLiteral("小旗备忘录"), S::Bill, QStringLiteral("FlagMemo")),
        Item(QStringLiteral("运费"), S::Bill, QStringLiteral("Postage"), FieldKind::Number),
        Item(QStringLiteral("实收金额"), S::Bill, QStringLiteral("TotalMoney"), FieldKind::Number),
    };
    return items;
}

// The labels in table order, as the lists of items offer them.
QStringList BillHeaderItemNames() {
    QStringList names;
    for (const HeaderItem& i : BillHeaderItems())
        names << i.name;
    return names;
}

// Each field gives its column, its label, its kind and whether it is visible. ID and ListID are
// the only hidden fields.
const QList<DetailField>& GoodsLineFields() {
    static const QList<DetailField> fields = {
        {QStringLiteral("SeqNum"), QStringLiteral("序号"), FieldKind::Number, true},
        {QStringLiteral("OrderID_taobao"), QStringLiteral("订单编号"), FieldKind::Text, true},
        {QStringLiteral("ArtNo"), QStringLiteral("商家编码"), FieldKind::Text, true},
        {QStringLiteral("GoodsName"), QStringLiteral("商品名称"), FieldKind::Text, true},
        {QStringLiteral("SPEC"), QStringLiteral("规格"), FieldKind::Text, true},
        {QStringLiteral("Price"), QStringLiteral("单价"), FieldKind::Number, true},
        {QStringLiteral("Amount"), QStringLiteral("数量"), FieldKind::Number, true},
        {QStringLiteral("Discount"), QStringLiteral("折扣"), FieldKind::Number, true},
        {QStringLiteral("FMoney"), QStringLiteral("金额"), FieldKind::Number, true},
        {QStringLiteral("ID"), QStringLiteral("ID"), FieldKind::Number, false},
        {QStringLiteral("ListID"), QStringLiteral("ListID"), FieldKind::Number, false}};
    return fields;
}

// Hidden fields are skipped, so ID and ListID are never listed.
QStringList GoodsLineItemNames() {
    QStringList names;
    for (const DetailField& f : GoodsLineFields())
        if (f.visible)
            names << f.label;
    return names;
}

// 快递公司名称 reads the company's shipName, and ExpressCompName is its batch column; 快递公司网址 has no
// batch column.
const QList<HeaderItem>& BatchOnlyItems() {
    static const QList<HeaderItem> items = {
        Item(QStringLiteral("快递公司名称"), ItemSource::Company, QStringLiteral("shipName"), FieldKind::Text,
             QStringLiteral("ExpressCompName")),
        Item(QStringLiteral("快递公司网址"), ItemSource::Company, QStringLiteral("website")),
    };
    return items;
}

}  // namespace tovana::print
