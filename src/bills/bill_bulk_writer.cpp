/*
 * Inserts bills and their goods lines with statements prepared once in the constructor: on a
 * PostgreSQL connection through Qt prepared statements, otherwise through bulk statements bound
 * value by value. addBill returns the new bill's id, which the caller passes to addGoodsLine for
 * each of that bill's lines.
 */
#include "bills/bill_bulk_writer.h"

#include <QSqlQuery>

#include "bills/bill_statements.h"
#include "storage/connection.h"

namespace tovana::bills {

BillBulkWriter::BillBulkWriter(QSqlDatabase db) : db_(db) {
    if (storage::IsPostgres(db)) {
        serverBill_.emplace(db, InsertBillSql());
        serverLine_.emplace(db, InsertGoodsLineSql());
    } else {
        insertBill_ = std::make_unique<storage::BulkStatement>(db, InsertBillSql().toUtf8().constData());
        insertLine_ = std::make_unique<storage::BulkStatement>(db, InsertGoodsLineSql().toUtf8().constData());
    }
}

// Binds each value by its type: ints, long longs and bools as integers, doubles as doubles,
// anything else as its text.
void BillBulkWriter::bind(storage::BulkStatement& statement, const QVariantList& values) {
    texts_.clear();
    // Room for every value is reserved first, so appending never moves a text bound earlier in
    // this call.
    texts_.reserve(values.size());
    for (int i = 0; i < values.size(); ++i) {
        const QVariant& v = values[i];
        switch (v.typeId()) {
            case QMetaType::Int:
            case QMetaType::LongLong:
            case QMetaType::Bool:
                // Positions are 1-based, so values[0] binds parameter 1.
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
    if (serverBill_) {
        serverBill_->run(InsertBillValues(bill));
        // The number the session's insert drew from the identity column.
        QSqlQuery q = storage::Select(db_, QStringLiteral("SELECT lastval()"));
        // Gives 0 when lastval() returns no row.
        return q.next() ? q.value(0).toLongLong() : 0;
    }
    bind(*insertBill_, InsertBillValues(bill));
    insertBill_->run();
    return insertBill_->lastInsertId();
}

void BillBulkWriter::addGoodsLine(const GoodsLine& line, qint64 listId) {
    if (serverLine_) {
        serverLine_->run(GoodsLineValues(line, listId));
        return;
    }
    bind(*insertLine_, GoodsLineValues(line, listId));
    insertLine_->run();
}

}  // namespace tovana::bills
