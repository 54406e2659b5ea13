#pragma once
// The statements that write a bill's header and its goods lines, built once from the table
// of bill fields. The save of one bill and the bulk writer both run them, so a column is
// written the same way whichever path adds the bill.
#include <QString>
#include <QVariantList>

#include "bills/bill.h"

namespace tovana::bills {

// "insert into qh_expressList(…) values(…)" with one `:column` marker per field in the
// order of BillFields(); an insert starts unprinted (`Printed` is the literal 0).
const QString& InsertBillSql();
// The values of InsertBillSql's markers, in their order.
QVariantList InsertBillValues(const Bill& bill);

// "insert into qh_expressDetail(…) values(?,…)" and its values: the texts without line
// breaks, the amounts rounded and the line's money computed.
const QString& InsertGoodsLineSql();
QVariantList GoodsLineValues(const GoodsLine& line, qint64 listId);

}  // namespace tovana::bills
