#pragma once
// The import of the marketplace's two reports: the order report (ExportOrderList*.csv, one
// row per order) and the item report (ExportOrderDetailList*.csv, one row per goods line)
// become bills with goods lines, in one transaction on the main connection.
#include <QSqlDatabase>
#include <QString>

#include <atomic>
#include <functional>

namespace tovana::imports {

// What becomes of the orders of a report whose order number is already on a goods line of a
// stored bill (a report imported before).
enum class PresentOrders { Import, Skip };

struct ImportRequest {
    QString orderReport;
    QString itemReport;  // empty: bills without goods lines
    // Orders of one buyer (the orders are taken in the order of the buyer's name) that go to
    // the same recipient and address by the same company, with no two different waybill
    // numbers, go into one bill: it has the first order's address, the number given, the
    // goods lines of them all, the sums of their amounts paid and quantities, and every
    // buyer message and seller remark.
    bool mergeSameBuyer = true;
    // Asked on the importing thread, after both reports were read and before anything is
    // stored, when `present` of the orders to import are already stored; may raise
    // SilentAbort to stop. Unset: they are imported again.
    std::function<PresentOrders(int present)> askPresent;
};

struct ImportSummary {
    int orders = 0;  // order rows imported (those with a total quantity above 0)
    int bills = 0;
    int mergedOrders = 0;  // orders that went into the bill of an earlier order
    int goodsLines = 0;
    // Rows of the order report that repeat an order number of an earlier row: only the
    // first row of an order number is imported, with that order's goods lines.
    int repeatedOrders = 0;
    // Orders to import whose order number is already on a goods line of a stored bill, and
    // how many of them were left out as asked.
    int presentOrders = 0;
    int skippedOrders = 0;
    // Lines of the item report whose order is not in the order report (not imported).
    int orphanLines = 0;
    // Bills whose report named an express company without a waybill template: they got
    // the default template, and the name is kept in their memo.
    int unknownCompanies = 0;
    // The deal times of the imported bills, earliest and latest ("yyyy-MM-dd HH:mm:ss").
    QString firstDealTime, lastDealTime;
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
