#include "bills/bill_bulk_writer.h"

#include "bills/bill_statements.h"

namespace tovana::bills {

BillBulkWriter::BillBulkWriter(QSqlDatabase db)
    : insertBill_(db, InsertBillSql().toUtf8().constData()),
      insertLine_(db, InsertGoodsLineSql().toUtf8().constData()) {}

void BillBulkWriter::bind(storage::BulkStatement& statement, const QVariantList& values) {
    texts_.clear();
    texts_.reserve(values.size());
    for (int i = 0; i < values.size(); ++i) {
        const QVariant& v = values[i];
        switch (v.typeId()) {
            case QMetaType::Int:
            case QMetaType::LongLong:
            case QMetaType::Bool:
                statement.bindInteger(i + 1, v.toLongLong());
                break;
            case QMetaType::Double:
                statement.bindDouble(i + 1, v.toDouble());
                break;
            default:
                texts_.append(v.toString());
                statement.bindText(i + 1, texts_.last());
                break;
        }
    }
}

qint64 BillBulkWriter::addBill(const Bill& bill) {
    bind(insertBill_, InsertBillValues(bill));
    insertBill_.run();
    return insertBill_.lastInsertId();
}

void BillBulkWriter::addGoodsLine(const GoodsLine& line, qint64 listId) {
    bind(insertLine_, GoodsLineValues(line, listId));
    insertLine_.run();
}

}  // namespace tovana::bills
