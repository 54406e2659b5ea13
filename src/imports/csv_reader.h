#pragma once
// A reader for the comma-separated reports the marketplace hands out: quoted fields with
// embedded commas, doubled quotes and line breaks; records ending in CR LF, LF or CR; and
// the spreadsheet wrapper ="..." that the reports put around numbers to keep them as text.
#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>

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

// One record of CsvStream: its fields as UTF-8, one after another in one buffer that is
// reused from record to record.
class CsvFields {
  public:
    int line() const { return line_; }  // 1-based line on which the record starts
    qsizetype size() const { return ends_.size(); }
    QByteArrayView field(qsizetype i) const {
        const qsizetype start = i == 0 ? 0 : ends_[i - 1];
        return QByteArrayView(text_.constData() + start, ends_[i] - start);
    }
    QString text(qsizetype i) const { return QString::fromUtf8(field(i)); }
    QStringList texts() const;

  private:
    friend class CsvStream;
    int line_ = 0;
    QByteArray text_;
    QList<qsizetype> ends_;
};

// Splits UTF-8 text that arrives in pieces into records, exactly as ParseCsv does, holding
// no more than the record being read. `more` appends the next piece of the text to its
// argument and returns false at the end of the text.
class CsvStream {
  public:
    using Source = std::function<bool(QByteArray& piece)>;
    enum class Status {
        Reading,
        Ended,      // the whole text was read
        Truncated,  // the text ended inside a quoted field; problemLine() is the record's line
        TooLong,    // a record exceeded the limits below; problemLine() is its line
    };
    // Limits of one record (0: none): its text in bytes and its number of fields.
    CsvStream(Source more, qsizetype maxRecordBytes = 0, qsizetype maxFields = 0);

    // The next record that holds anything (blank lines are passed over); false when there
    // is none: see status().
    bool next(CsvFields& record);
    Status status() const { return status_; }
    int problemLine() const { return problemLine_; }

  private:
    enum class State { FieldStart, EqualsSeen, Unquoted, Quoted, QuoteInQuoted };
    bool endField(CsvFields& record);
    bool endRecord(CsvFields& record);  // true when the record is to be handed out

    Source more_;
    qsizetype maxRecordBytes_, maxFields_;
    QByteArray buffer_;
    qsizetype pos_ = 0;
    bool atEnd_ = false;
    Status status_ = Status::Reading;
    int problemLine_ = 0;
    State state_ = State::FieldStart;
    int line_ = 1;
    bool lastWasCr_ = false;  // the byte before was a CR (a LF after it is the same break)
    bool separatorSeen_ = false;
    bool quotedSeen_ = false;
};

}  // namespace tovana::imports
