// Feeds arbitrary bytes to the report reader and then to the whole import, as the order
// report; bytes after the separator "#ITEMS#" become the item report. Beyond the
// sanitizers' checks: records come in line order, and an import either stores what it
// reports or, with an error, nothing at all.
#include <QCoreApplication>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "common/errors.h"
#include "imports/csv_reader.h"
#include "imports/report_import.h"
#include "storage/connection.h"
#include "storage/data_access.h"
#include "storage/schema_upgrade.h"
#include "support/scratch_dir.h"

using namespace tovana;

namespace {

// Created once in LLVMFuzzerInitialize and kept for the whole run; it holds the database and the
// report files rewritten for each input.
QTemporaryDir* g_dir = nullptr;

// Aborting makes libFuzzer keep the input as a crash, with the failed rule on stderr.
void Check(bool condition, const char* what) {
    if (!condition) {
        fprintf(stderr, "check failed: %s\n", what);
        abort();
    }
}

// Truncation keeps a shorter input from leaving the tail of the previous one. A file that cannot
// be opened ends the run.
void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        abort();
    f.write(bytes);
}

// Yields -1 when the query returns no row, which no reported count can equal, so the checks below
// fail.
qint64 Count(const char* table) {
    QSqlQuery q = storage::OpenSql(QStringLiteral("select count(*) from ") + QString::fromLatin1(table));
    return q.next() ? q.value(0).toLongLong() : -1;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);
    g_dir = tovana::fuzz::NewScratchDir();
    const QString db = g_dir->filePath(QStringLiteral("qh_Tovana.db"));
    // An empty file is written first so that the connection opens a fresh database there.
    WriteFile(db, QByteArray());
    storage::OpenMainConnection(db);
    storage::UpgradeSchema(storage::MainConnection());
    // Durability is traded for speed, since the data is thrown away after each input.
    storage::RunSql(QStringLiteral("PRAGMA synchronous=OFF"));
    storage::RunSql(QStringLiteral("PRAGMA journal_mode=MEMORY"));
    // One company (id 1) and one entry referring to it persist across inputs; only bills and goods
    // lines are deleted.
    storage::RunSql(QStringLiteral("insert into shipType(ID,shipName) values(1,'中通快递')"));
    storage::RunSql(QStringLiteral("insert into qh_EPFList(FName,ExpressComp) values('中通',1)"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const imports::CsvTable table = imports::ParseCsv(imports::DecodeReportBytes(input));
    int line = 0;
    for (const imports::CsvRecord& r : table.records) {
        Check(r.line > line, "records in line order");
        Check(!r.fields.isEmpty(), "a record has a field");
        line = r.line;
    }
    // A cut record, when there is one, must lie past every complete record.
    Check(!table.truncated || table.truncatedLine > line, "the cut record comes last");

    const qsizetype split = input.indexOf("#ITEMS#");
    imports::ImportRequest request;
    request.orderReport = g_dir->filePath(QStringLiteral("ExportOrderList.csv"));
    WriteFile(request.orderReport, split < 0 ? input : input.left(split));
    if (split >= 0) {
        request.itemReport = g_dir->filePath(QStringLiteral("ExportOrderDetailList.csv"));
        // The separator "#ITEMS#" is 7 bytes, hence split + 7.
        WriteFile(request.itemReport, input.mid(split + 7));
    }
    // The size's parity toggles merging, so the same corpus reaches both modes.
    request.mergeSameBuyer = size % 2 == 0;
    try {
        const imports::ImportSummary s = imports::ImportReports(request);
        // Both tables are emptied after each input, so the counts here are exactly this import's
        // rows.
        Check(Count("qh_expressList") == s.bills, "bills reported are stored");
        Check(Count("qh_expressDetail") == s.goodsLines, "goods lines reported are stored");
    } catch (const AppError&) {
        Check(Count("qh_expressList") == 0 && Count("qh_expressDetail") == 0,
              "a failed import stores nothing");
    }
    // Also runs after a failed import, so the next input starts from empty tables.
    storage::RunSql(QStringLiteral("delete from qh_expressList"));
    storage::RunSql(QStringLiteral("delete from qh_expressDetail"));
    return 0;
}
