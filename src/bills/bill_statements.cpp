/*
 * Builds the insert statements for a bill's header and its goods lines, and the value lists that
 * go with them. InsertBillSql and InsertBillValues walk BillFields() in the same order, and both
 * skip flag fields: the statement writes the literal 0 for them and the values leave them out.
 * Because of that, the nth value always binds the nth marker.
 */
#include "bills/bill_statements.h"

#include <QStringList>

#include "bills/bill_fields.h"
#include "storage/data_access.h"

namespace tovana::bills {

const QString& InsertBillSql() {
    static const QString sql = [] {
        QStringList columns, markers;
        for (const BillField& f : BillFields()) {
            columns << f.column;
            markers << (f.type == FieldType::Flag ? QStringLiteral("0") : QLatin1Char(':') + f.column);
        }
        return QStringLiteral("insert into qh_expressList(%1) values(%2)")
            .arg(columns.join(u','), markers.join(u','));
    }();
    return sql;
}

QVariantList InsertBillValues(const Bill& bill) {
    QVariantList values;
    for (const BillField& f : BillFields())
        if (f.type != FieldType::Flag)
            values << StoredValue(f, bill);
    return values;
}

const QString& InsertGoodsLineSql() {
    static const QString sql = QStringLiteral(
        "insert into qh_expressDetail(ListID,SeqNum,ArtNo,GoodsName,SPEC,Price,"
        "Amount,Discount,FMoney,OrderID_taobao) values(?,?,?,?,?,?,?,?,?,?)");
    return sql;
}

// FMoney is recomputed here by LineMoney from amount, price and discount; the line's own money
// field is not written.
QVariantList GoodsLineValues(const GoodsLine& l, qint64 listId) {
    return {listId,
            l.seqNum,
            WithoutLineBreaks(l.artNo),
            WithoutLineBreaks(l.goodsName),
            WithoutLineBreaks(l.spec),
            storage::RoundMoney(l.price),
            storage::RoundMoney(l.amount),
            storage::RoundMoney(l.discount),
            LineMoney(l.amount, l.price, l.discount),
            WithoutLineBreaks(l.orderId)};
}

}  // namespace tovana::bills
