#pragma once
// The import of the marketplace's two reports: the order report (ExportOrderList*.csv, one
// row per order) and the item report (ExportOrderDetailList*.csv, one row per goods line)
// become bills with goods lines, in one transaction on the main connection.
#include <QSqlDatabase>
#include <QString>

#include <atomic>
#include <functional>

namespace tovana::imports {

struct ImportRequest {
    QString orderReport;
    QString itemReport;  // empty: bills without goods lines
    // Consecutive orders of one buyer (the orders are taken in the order of the buyer's
    // name) go into one bill: the first order's bill gets the goods lines of them all.
    bool mergeSameBuyer = true;
};

struct ImportSummary {
    int orders = 0;  // order rows imported (those with a total quantity above 0)
    int bills = 0;
    int goodsLines = 0;
    // Rows of the order report that repeat an order number of an earlier row: only the
    // first row of an order number is imported, with that order's goods lines.
    int repeatedOrders = 0;
};

// Called on the importing thread before the first order row, between rows and after the
// last one: `done` of `total` order rows. It is called at most about every 1/200 of the rows.
using ImportProgress = std::function<void(int done, int total)>;

// Reads both reports (GBK, or UTF-8 with a byte-order mark; columns found by their header
// names) a row at a time, keeping only the columns it stores, and stores them in one
// transaction on `db` (the main connection unless given; another thread uses a connection
// of its own). Raises AppError with the message for the user when a report cannot be read
// or a row cannot be stored; nothing is stored then. Once `cancel` is set the import stops
// at the next row, undoes what it stored and raises SilentAbort.
ImportSummary ImportReports(const ImportRequest& request, const ImportProgress& progress = {});
ImportSummary ImportReports(QSqlDatabase db, const ImportRequest& request, const ImportProgress& progress,
                            const std::atomic<bool>* cancel);

// The parts of a report address "省 市 区 街道(邮编)": the address without the
// "(postcode)" ending, the six-digit postcode and the destination (the word after the
// first blank). An address without that ending is kept whole with an empty postcode.
struct AddressParts {
    QString address;
    QString postcode;
    QString destination;
};
AddressParts SplitReportAddress(const QString& text);

}  // namespace tovana::imports
