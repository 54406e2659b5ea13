/*
 * Gathers print data for bills: named header values for one bill, read either from the entry form
 * or from its stored row; goods-line rows for the detail band; and the joined batch data set for
 * printing many bills. NamedValues walks the print catalogue's header items and fills each from
 * the sender row, the company table or a caller-supplied function for bill items. MultiPrintFields
 * and OpenMultiPrint build the same column order, with the aliases chosen by BatchSelectColumn.
 * SplitBatchByTemplate groups a batch by the template each bill will use.
 */
#include "bills/bill_print_data.h"

#include <QHash>
#include <QSet>
#include <QSqlQuery>

#include <functional>

#include "bills/bill_fields.h"
#include "common/datetime_format.h"
#include "common/errors.h"
#include "print/data_items.h"
#include "storage/connection.h"
#include "storage/data_access.h"

namespace tovana::bills {

using print::DetailField;
using print::FieldKind;
using print::HeaderItem;
using print::ItemSource;

namespace {

QString Money(const QVariant& v) {
    // Rounds as stored amounts are, then gives the shortest text that reads back as the same
    // double, so 12.5 prints as "12.5", not "12.500000".
    return QString::number(storage::RoundMoney(v.toDouble()), 'g', QLocale::FloatingPointShortest);
}

QString DateText(const QVariant& v) {
    const std::optional<QDateTime> dt = WallClockFromDbDateTime(v.toString());
    // Text that is not a stored date-time is printed unchanged instead of being dropped.
    return dt ? FormatDateTime(*dt) : v.toString();
}

// The entry's text of a bill column.
QString FormText(const BillEntry& e, const QString& column) {
    const BillField* f = FindBillField(column);
    // Empty when the column is unknown or its row has no entry member (EPF, shipType, fromInfo,
    // TotalAmount).
    return f && f->entry ? e.*(f->entry) : QString();
}

// The named values of the catalogue's header items: sender and company items from their
// rows, bill items from `billText`.
formula::HeaderValues NamedValues(qint64 senderId, int companyId,
                                  const std::function<QString(const HeaderItem&)>& billText) {
    formula::HeaderValues list;
    // The sender row is read once before the loop; with no such row every sender item gets an
    // empty string.
    QSqlQuery sender =
        storage::OpenParamSql(QStringLiteral("select * from qh_fromInfo where ID=?"), {senderId});
    const bool hasSender = sender.next();
    for (const HeaderItem& item : print::BillHeaderItems()) {
        switch (item.source) {
            case ItemSource::Sender:
                list.Append(item.name, hasSender ? sender.value(item.column).toString() : QString());
                break;
            case ItemSource::Company:
                // The column name comes from the catalogue, never from outside input.
                list.Append(item.name, storage::LookupValue(storage::MainConnection(), item.column,
                                                            QStringLiteral("shipType"), QStringLiteral("ID"),
                                                            QStringLiteral("= ?"), QString(),
                                                            storage::ValueKind::Text, {companyId})
                                           .toString());
                break;
            case ItemSource::Bill:
                // Bill items are left to the caller, which reads them from the form or from the
                // stored row.
                list.Append(item.name, billText(item));
                break;
        }
    }
    return list;
}

// The hidden column of a batch that tells the rows of goods lines from the row of a bill
// without any (NULL there).
const QString kLineColumn = QStringLiteral("DetailID");

// A header item in the batch select: its source column under its batch column name.
QString BatchSelectColumn(const HeaderItem& item) {
    // The prefixes match the aliases of the joins in OpenMultiPrint: b bill, c sender, d company.
    QString table;
    switch (item.source) {
        case ItemSource::Sender:
            table = QStringLiteral("c.");
            break;
        case ItemSource::Company:
            table = QStringLiteral("d.");
            break;
        case ItemSource::Bill:
            table = QStringLiteral("b.");
            break;
    }
    return table + item.column + QStringLiteral(" as ") + item.BatchColumn();
}

}  // namespace

formula::HeaderValues BuildNamedValues(const BillEntry& e) {
    // The form holds the sender key as text, so it is converted to a number here; a key that is
    // not a number gives 0.
    return NamedValues(e.fromKey.toLongLong(), e.expressCompanyId,
                       [&e](const HeaderItem& item) { return FormText(e, item.column); });
}

formula::HeaderValues BillNamedValues(qint64 billId) {
    QSqlQuery bill =
        storage::OpenParamSql(QStringLiteral("select * from qh_expressList where ID=?"), {billId});
    if (!bill.next())
        throw AppError(QStringLiteral("找不到单据：%1").arg(billId));
    return NamedValues(bill.value(QStringLiteral("fromInfo")).toLongLong(),
                       bill.value(QStringLiteral("shipType")).toInt(), [&bill](const HeaderItem& item) {
                           const QVariant v = bill.value(item.column);
                           switch (item.kind) {
                               case FieldKind::Number:
                                   // Items of the Number kind print as rounded money text, so they
                                   // match the form's text.
                                   return Money(v);
                               case FieldKind::DateTime:
                                   return DateText(v);
                               case FieldKind::Text:
                                   break;
                           }
                           return v.toString();
                       });
}

QList<DetailField> DetailFields() {
    return print::GoodsLineFields();
}

void OpenBillDetail(storage::DataSet& dataSet, qint64 billId) {
    QStringList columns;
    // The select list is exactly the catalogue's goods-line fields, in catalogue order.
    for (const DetailField& f : print::GoodsLineFields())
        columns << f.name;
    dataSet.setSql(QStringLiteral("select ") + columns.join(u',') +
                       QStringLiteral(" from qh_expressDetail where ListID=? order by SeqNum,ID"),
                   {billId});
    dataSet.open();
}

GoodsLineRows::GoodsLineRows(const QList<GoodsLine>& lines, qint64 billId) : lines_(lines), billId_(billId) {
    // Maps the catalogue's column names to the editor line's members; built once for every
    // instance.
    static const QHash<QString, Column> byName = {
        {QStringLiteral("SeqNum"), Column::SeqNum}, {QStringLiteral("OrderID_taobao"), Column::OrderId},
        {QStringLiteral("ArtNo"), Column::ArtNo},   {QStringLiteral("GoodsName"), Column::GoodsName},
        {QStringLiteral("SPEC"), Column::Spec},     {QStringLiteral("Price"), Column::Price},
        {QStringLiteral("Amount"), Column::Amount}, {QStringLiteral("Discount"), Column::Discount},
        {QStringLiteral("FMoney"), Column::Money},  {QStringLiteral("ID"), Column::Id},
        {QStringLiteral("ListID"), Column::ListId}};
    for (const DetailField& f : print::GoodsLineFields()) {
        const auto it = byName.constFind(f.name);
        if (it == byName.constEnd())
            continue;  // a field the editor's lines do not carry
        // fields_ and columns_ grow together, so a field index counts only the kept fields, not
        // the catalogue's positions.
        fields_ << f;
        columns_ << *it;
    }
}

QVariant GoodsLineRows::value(int row, int field) const {
    if (row < 0 || row >= lines_.size() || field < 0 || field >= columns_.size())
        return {};
    const GoodsLine& l = lines_[row];
    switch (columns_[field]) {
        case Column::SeqNum:
            // The sequence number is the line's position counted from 1, so the editor's current
            // order is what prints.
            return row + 1;
        case Column::OrderId:
            return l.orderId;
        case Column::ArtNo:
            return l.artNo;
        case Column::GoodsName:
            return l.goodsName;
        case Column::Spec:
            return l.spec;
        case Column::Price:
            return l.price;
        case Column::Amount:
            return l.amount;
        case Column::Discount:
            return l.discount;
        case Column::Money:
            return l.money;
        case Column::Id:
            return l.id;
        case Column::ListId:
            // Every line reports the bill id given at construction as its ListID.
            return billId_;
    }
    return {};
}

QList<DetailField> MultiPrintFields() {
    QList<DetailField> fields;
    for (const DetailField& f : print::GoodsLineFields())
        if (f.visible)
            fields << f;
    // Hidden columns follow the visible goods fields in the same order as OpenMultiPrint's select
    // list; DetailID marks bill rows that have no goods lines.
    fields << DetailField{QStringLiteral("ID"), QStringLiteral("ID"), FieldKind::Number, false}
           << DetailField{kLineColumn, kLineColumn, FieldKind::Number, false}
           << DetailField{QStringLiteral("shipType"), QStringLiteral("shipType"), FieldKind::Number, false}
           << DetailField{QStringLiteral("fromInfo"), QStringLiteral("fromInfo"), FieldKind::Number, false}
           << DetailField{QStringLiteral("TotalAmount"), QStringLiteral("TotalAmount"), FieldKind::Number,
                          false};
    // Header items print as single printing prints them: money as its text, the deal time
    // as a date-time.
    for (const HeaderItem& item : print::BillHeaderItems())
        fields << DetailField{item.BatchColumn(), item.name,
                              item.kind == FieldKind::DateTime ? FieldKind::DateTime : FieldKind::Text, true};
    for (const HeaderItem& item : print::BatchOnlyItems())
        fields << DetailField{item.BatchColumn(), item.name, item.kind, true};
    return fields;
}

void OpenMultiPrint(storage::DataSet& dataSet, const QList<qint64>& ids, bool byNumber) {
    QStringList marks;
    QVariantList values;
    for (qint64 id : ids) {
        marks << QStringLiteral("?");
        values << id;
    }
    if (marks.isEmpty())
        marks << QStringLiteral("NULL");
    // Column names come from the catalogue, never from outside input.
    QStringList columns;
    for (const DetailField& f : print::GoodsLineFields())
        if (f.visible)
            columns << QStringLiteral("a.") + f.name;
    // a.ID is renamed to kLineColumn; with the left join it is NULL on the single row of a bill
    // that has no goods lines.
    columns << QStringLiteral("b.ID") << QStringLiteral("a.ID as ") + kLineColumn
            << QStringLiteral("b.shipType") << QStringLiteral("b.fromInfo")
            << QStringLiteral("b.TotalAmount");
    for (const HeaderItem& item : print::BillHeaderItems())
        columns << BatchSelectColumn(item);
    for (const HeaderItem& item : print::BatchOnlyItems())
        columns << BatchSelectColumn(item);
    dataSet.setSql(
        QStringLiteral("SELECT ") + columns.join(u',') +
            QStringLiteral(
                " FROM ((qh_expressList b left outer JOIN qh_expressDetail a ON a.ListID = b.ID) "
                "left outer JOIN qh_fromInfo c ON b.fromInfo = c.ID) left outer JOIN shipType d ON "
                "b.shipType = d.ID where b.ID in (") +
            marks.join(u',') +
            (byNumber ? QStringLiteral(") order by b.FNo, b.ID, a.SeqNum, a.ID")
                      : QStringLiteral(") order by b.FDate desc, b.FNo desc, b.ID, a.SeqNum, a.ID")),
        values);
    dataSet.open();
}

print::DataSetRows MultiPrintRows(storage::DataSet& dataSet) {
    // kLineColumn tells DataSetRows which rows are real goods lines.
    return print::DataSetRows(dataSet, MultiPrintFields(), kLineColumn);
}

QList<BatchPart> SplitBatchByTemplate(const QList<qint64>& ids, int chosenTemplateId) {
    QSet<int> shown;
    {
        // Only templates with FHide=0 can be a bill's own template; a hidden one falls back to the
        // chosen template.
        QSqlQuery q = storage::OpenParamSql(QStringLiteral("select ID from qh_EPFList where FHide=0"), {});
        while (q.next())
            shown.insert(q.value(0).toInt());
    }
    QHash<qint64, int> ownTemplate;
    QStringList marks;
    QVariantList values;
    for (qint64 id : ids) {
        marks << QStringLiteral("?");
        values << id;
    }
    // Skipped for an empty list; each id then falls back to 0 and so to the chosen template.
    if (!marks.isEmpty()) {
        QSqlQuery q = storage::OpenParamSql(
            QStringLiteral("select ID, EPF from qh_expressList where ID in (") + marks.join(u',') + u')',
            values);
        while (q.next())
            ownTemplate.insert(q.value(0).toLongLong(), q.value(1).toInt());
    }
    QList<BatchPart> parts;
    QHash<int, qsizetype> partOf;
    for (qint64 id : ids) {
        const int own = ownTemplate.value(id, 0);
        // For example ids [1,2,3] with EPF 5 (shown), 0 and 5, and chosenTemplateId 7, give parts
        // {5:[1,3]} and {7:[2]}.
        const int templateId = own > 0 && shown.contains(own) ? own : chosenTemplateId;
        auto at = partOf.constFind(templateId);
        if (at == partOf.constEnd()) {
            // Parts appear in the order their template is first met, and ids keep their input
            // order inside a part.
            at = partOf.insert(templateId, parts.size());
            parts.append(BatchPart{templateId, {}});
        }
        parts[*at].ids.append(id);
    }
    return parts;
}

}  // namespace tovana::bills
