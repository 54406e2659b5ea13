#pragma once
// The bills of a benchmark database: many shipments with goods lines, dated every two
// minutes back from now, so that the last seven days hold some thousands of them.
#include <QSqlDatabase>
#include <QString>

namespace tovana::bench {

// Inserts bills 1..`bills` (ids fixed) with `linesPerBill` goods lines each, in one
// transaction. Bill i ships with company i % `companies` + 1.
void FillBills(QSqlDatabase db, int bills, int linesPerBill, int companies);

// Opens the server of TOVANA_BENCH_PG_URL (its password in ~/.pgpass or PGPASSFILE) as the
// main connection, upgraded, holding bills 1..`bills` of FillBills (one line each, 13
// companies; filled again when the count differs). Returns why it could not, or nothing.
QString OpenBenchServer(int bills);

}  // namespace tovana::bench
