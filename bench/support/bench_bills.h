#pragma once
// The bills of a benchmark database: many shipments with goods lines, dated every two
// minutes back from now, so that the last seven days hold some thousands of them.
#include <QSqlDatabase>

namespace tovana::bench {

// Inserts bills 1..`bills` (ids fixed) with `linesPerBill` goods lines each, in one
// transaction. Bill i ships with company i % `companies` + 1.
void FillBills(QSqlDatabase db, int bills, int linesPerBill, int companies);

}  // namespace tovana::bench
