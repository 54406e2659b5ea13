#include "imports/csv_reader.h"

#include "common/gbk.h"

namespace tovana::imports {
namespace {

// Line breaks in a piece of text: LF, CR LF and a CR alone each count once.
int CountLineBreaks(const QChar* begin, const QChar* end, const QChar* textEnd) {
    int n = 0;
    for (const QChar* p = begin; p < end; ++p) {
        if (*p == u'\n')
            ++n;
        else if (*p == u'\r' && !(p + 1 < textEnd && p[1] == u'\n'))
            ++n;
    }
    return n;
}

// ="..." around a value (what a quoted field "=""..."""" yields) keeps only the inside.
void StripFormulaWrapper(QString& value) {
    if (value.size() >= 3 && value.startsWith(QLatin1String("=\"")) && value.endsWith(u'"'))
        value = value.mid(2, value.size() - 3);
}

}  // namespace

QString DecodeReportBytes(const QByteArray& bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
    return FromGbk(bytes);
}

bool HasForeignByteOrderMark(const QByteArray& bytes) {
    return bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF") ||
           bytes.startsWith(QByteArray("\x00\x00\xFE\xFF", 4));
}

CsvTable ParseCsv(QStringView text) {
    CsvTable table;
    const QChar* p = text.data();
    const QChar* const end = p + text.size();
    int line = 1;
    CsvRecord record;
    record.line = 1;
    bool separatorSeen = false;  // a record of one empty unquoted field is a blank line
    bool quotedSeen = false;
    for (;;) {
        QString field;
        // A field starts with a quote, or with "=" and a quote (the spreadsheet wrapper).
        const bool wrapped = end - p >= 2 && *p == u'=' && p[1] == u'"';
        if (wrapped || (p < end && *p == u'"')) {
            quotedSeen = true;
            p += wrapped ? 2 : 1;
            bool closed = false;
            while (p < end) {
                const QChar* chunk = p;
                while (p < end && *p != u'"')
                    ++p;
                field.append(chunk, p - chunk);
                line += CountLineBreaks(chunk, p, end);
                if (p == end)
                    break;
                if (p + 1 < end && p[1] == u'"') {  // a doubled quote stands for one
                    field.append(u'"');
                    p += 2;
                    continue;
                }
                ++p;
                closed = true;
                break;
            }
            if (!closed) {
                table.truncated = true;
                table.truncatedLine = record.line;
                return table;
            }
            // Anything between the closing quote and the separator is kept as it stands.
            const QChar* rest = p;
            while (p < end && *p != u',' && *p != u'\r' && *p != u'\n')
                ++p;
            field.append(rest, p - rest);
        } else {
            const QChar* start = p;
            while (p < end && *p != u',' && *p != u'\r' && *p != u'\n')
                ++p;
            field = QString(start, p - start);
        }
        StripFormulaWrapper(field);
        record.fields.append(std::move(field));

        if (p < end && *p == u',') {
            ++p;
            separatorSeen = true;
            continue;
        }
        // End of the record: a line break or the end of the text.
        const bool blank =
            !separatorSeen && !quotedSeen && record.fields.size() == 1 && record.fields.first().isEmpty();
        if (!blank)
            table.records.append(std::move(record));
        if (p == end)
            break;
        if (*p == u'\r' && p + 1 < end && p[1] == u'\n')
            ++p;
        ++p;
        ++line;
        record = CsvRecord();
        record.line = line;
        separatorSeen = false;
        quotedSeen = false;
    }
    return table;
}

}  // namespace tovana::imports
