#pragma once
// A reader for the comma-separated reports the marketplace hands out: quoted fields with
// embedded commas, doubled quotes and line breaks; records ending in CR LF, LF or CR; and
// the spreadsheet wrapper ="..." that the reports put around numbers to keep them as text.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace tovana::imports {

// Decodes a report's bytes: UTF-8 when they start with the UTF-8 byte-order mark (which is
// dropped), GBK otherwise.
QString DecodeReportBytes(const QByteArray& bytes);

// True when the bytes start with a UTF-16 or UTF-32 byte-order mark: text that is neither
// GBK nor UTF-8.
bool HasForeignByteOrderMark(const QByteArray& bytes);

struct CsvRecord {
    int line = 0;  // 1-based line of the text on which the record starts
    QStringList fields;
};

struct CsvTable {
    QList<CsvRecord> records;  // every record that holds anything; blank lines are left out
    // The text ended inside a quoted field: the last record is cut short. It is not in
    // `records`; `truncatedLine` is the line on which it starts.
    bool truncated = false;
    int truncatedLine = 0;
};

// Splits the text into records and fields. A field written ="..." (or whose unquoted
// value is ="...") yields what stands between the quotes.
CsvTable ParseCsv(QStringView text);

}  // namespace tovana::imports
