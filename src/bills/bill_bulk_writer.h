#pragma once
// Adds many new bills with their goods lines inside a transaction the caller holds: the
// writer of the report import. It runs the statements of the one-bill save (from the table
// of bill fields), prepared once, so an imported bill is stored exactly as a saved one. On
// an SQLite file the values are bound straight into SQLite's statements; on a server
// through Qt's.
#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <memory>
#include <optional>

#include "bills/bill.h"
#include "storage/data_access.h"

namespace tovana::bills {

class BillBulkWriter {
  public:
    explicit BillBulkWriter(QSqlDatabase db);

    // Inserts the bill, not printed, and returns its id. A value the database refuses
    // raises AppError with the database's text.
    qint64 addBill(const Bill& bill);
    // Inserts the goods line under the bill `listId` as it is (its SeqNum included).
    void addGoodsLine(const GoodsLine& line, qint64 listId);

  private:
    void bind(storage::BulkStatement& statement, const QVariantList& values);

    QSqlDatabase db_;
    std::unique_ptr<storage::BulkStatement> insertBill_, insertLine_;    // SQLite
    std::optional<storage::PreparedStatement> serverBill_, serverLine_;  // a server
    QList<QString> texts_;  // the bound texts, kept until the run
};

}  // namespace tovana::bills
