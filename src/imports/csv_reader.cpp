/*
 * Decodes report bytes and splits CSV text into records. CsvStream is a byte-level state machine
 * that pulls chunks from a Source callback and gathers each record into a CsvFields, whose text_
 * holds all field bytes and whose ends_ holds each field's end offset. It counts lines, removes
 * ="..." wrappers, and stops at an unclosed quoted field or at size limits. Callers call next
 * until it returns false, then read status(); ParseCsv does this over one whole text and keeps
 * each record with its starting line.
 */
#include "imports/csv_reader.h"

#include "common/gbk.h"

namespace tovana::imports {
QString DecodeReportBytes(const QByteArray& bytes) {
    // A UTF-8 mark is stripped and the rest read as UTF-8; anything else is decoded through
    // FromGbk.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
    return FromGbk(bytes);
}

bool HasForeignByteOrderMark(const QByteArray& bytes) {
    // The UTF-16 little-endian, UTF-16 big-endian and UTF-32 big-endian marks; the last needs an
    // explicit length because it starts with NUL bytes.
    return bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF") ||
           bytes.startsWith(QByteArray("\x00\x00\xFE\xFF", 4));
}

CsvTable ParseCsv(QStringView text) {
    CsvTable table;
    bool given = false;
    // The whole text is appended on the first call, and returning false marks the end; next still
    // reads the piece appended in that same call.
    CsvStream stream([&](QByteArray& piece) {
        if (!given)
            piece += text.toUtf8();
        given = true;
        return false;
    });
    CsvFields record;
    while (stream.next(record))
        table.records.append(CsvRecord{record.line(), record.texts()});
    // Records before an unclosed quoted field are kept, and the table notes where that field
    // began.
    if (stream.status() == CsvStream::Status::Truncated) {
        table.truncated = true;
        table.truncatedLine = stream.problemLine();
    }
    return table;
}

QStringList CsvFields::texts() const {
    QStringList out;
    out.reserve(size());
    for (qsizetype i = 0; i < size(); ++i)
        out.append(text(i));
    return out;
}

// A limit of zero or less turns that check off.
CsvStream::CsvStream(Source more, qsizetype maxRecordBytes, qsizetype maxFields)
    : more_(std::move(more)), maxRecordBytes_(maxRecordBytes), maxFields_(maxFields) {}

bool CsvStream::endField(CsvFields& record) {
    // ="..." around a value (what a quoted field "=""..."""" yields) keeps only the inside.
    const qsizetype start = record.ends_.isEmpty() ? 0 : record.ends_.last();
    const qsizetype n = record.text_.size() - start;
    const char* f = record.text_.constData() + start;
    // A quoted field "=""007""" yields ="007" and keeps 007.
    if (n >= 3 && f[0] == '=' && f[1] == '"' && f[n - 1] == '"') {
        record.text_.remove(start, 2);
        record.text_.chop(1);
    }
    record.ends_.append(record.text_.size());
    // The limit counts fields in the record.
    if (maxFields_ > 0 && record.ends_.size() > maxFields_) {
        status_ = Status::TooLong;
        problemLine_ = record.line_;
        return false;
    }
    return true;
}

bool CsvStream::endRecord(CsvFields& record) {
    if (!endField(record))
        return false;
    // A record of one empty unquoted field is a blank line.
    const bool blank = !separatorSeen_ && !quotedSeen_ && record.ends_.size() == 1 && record.ends_[0] == 0;
    separatorSeen_ = false;
    quotedSeen_ = false;
    state_ = State::FieldStart;
    // A blank line is dropped and the record restarts at the current line, so the next record
    // reports where it really begins.
    if (blank) {
        record.text_.resize(0);
        record.ends_.resize(0);
        record.line_ = line_;
    }
    return !blank;
}

bool CsvStream::next(CsvFields& record) {
    // Once the stream has ended, been truncated or hit a limit, every call returns false.
    if (status_ != Status::Reading)
        return false;
    record.text_.resize(0);
    record.ends_.resize(0);
    // line_ at this point is the line on which the record starts.
    record.line_ = line_;
    for (;;) {
        if (pos_ == buffer_.size()) {
            buffer_.resize(0);
            pos_ = 0;
            // The buffer is refilled only after it is fully consumed; a Source that returns false
            // has delivered its last piece.
            if (!atEnd_ && !more_(buffer_))
                atEnd_ = true;
            if (buffer_.isEmpty() && atEnd_) {
                // The end of the text ends the record.
                if (state_ == State::Quoted) {
                    status_ = Status::Truncated;
                    problemLine_ = record.line_;
                    return false;
                }
                // A final lone "=" is kept as text.
                if (state_ == State::EqualsSeen)
                    record.text_.append('=');
                const bool any = endRecord(record);
                if (status_ == Status::Reading)
                    status_ = Status::Ended;
                // A trailing line break leaves an empty blank record, so it yields no extra
                // record.
                return any && status_ == Status::Ended;
            }
            // An empty piece with more to come simply asks the Source again.
            if (buffer_.isEmpty())
                continue;
        }
        const char* const data = buffer_.constData();
        const qsizetype n = buffer_.size();
        while (pos_ < n) {
            const char c = data[pos_];
            switch (state_) {
                case State::FieldStart:
                    // lastWasCr_ carries across calls and chunks, so the LF of a CR LF is skipped
                    // even when it starts the next chunk.
                    if (c == '\n' && lastWasCr_) {  // the LF of a CR LF that ended a record
                        lastWasCr_ = false;
                        ++pos_;
                        continue;
                    }
                    lastWasCr_ = false;
                    if (c == '=') {
                        state_ = State::EqualsSeen;
                        ++pos_;
                    } else if (c == '"') {
                        state_ = State::Quoted;
                        quotedSeen_ = true;
                        ++pos_;
                    } else {
                        // The character is left for Unquoted, which also turns a "," or line break
                        // here into an empty field.
                        state_ = State::Unquoted;
                    }
                    continue;
                case State::EqualsSeen:
                    if (c == '"') {  // the spreadsheet wrapper ="..."
                        state_ = State::Quoted;
                        quotedSeen_ = true;
                        ++pos_;
                    } else {
                        record.text_.append('=');
                        state_ = State::Unquoted;
                    }
                    continue;
                case State::Quoted: {
                    const qsizetype start = pos_;
                    // Line breaks inside quotes stay in the text and are counted; a CR LF counts
                    // once, because the LF after a CR does not increment line_.
                    while (pos_ < n && data[pos_] != '"' && data[pos_] != '\r' && data[pos_] != '\n')
                        ++pos_;
                    if (pos_ > start) {
                        record.text_.append(data + start, pos_ - start);
                        lastWasCr_ = false;
                    }
                    // The chunk ended inside the field; reading continues with the next piece.
                    if (pos_ == n)
                        break;
                    const char d = data[pos_++];
                    if (d == '"') {
                        state_ = State::QuoteInQuoted;
                        lastWasCr_ = false;
                    } else {
                        record.text_.append(d);
                        if (d == '\r' || !lastWasCr_)
                            ++line_;
                        lastWasCr_ = d == '\r';
                    }
                    break;
                }
                case State::QuoteInQuoted:
                    if (c == '"') {  // a doubled quote stands for one
                        record.text_.append('"');
                        state_ = State::Quoted;
                        ++pos_;
                    } else {
                        // Anything between the closing quote and the separator is kept as it stands.
                        state_ = State::Unquoted;
                    }
                    continue;
                case State::Unquoted: {
                    const qsizetype start = pos_;
                    // Quotes inside an unquoted field are kept as they stand.
                    while (pos_ < n && data[pos_] != ',' && data[pos_] != '\r' && data[pos_] != '\n')
                        ++pos_;
                    if (pos_ > start) {
                        record.text_.append(data + start, pos_ - start);
                        lastWasCr_ = false;
                    }
                    if (pos_ == n)
                        break;
                    const char d = data[pos_++];
                    if (d == ',') {
                        separatorSeen_ = true;
                        state_ = State::FieldStart;
                        if (!endField(record))
                            return false;
                        break;
                    }
                    // A line break ends the record.
                    lastWasCr_ = d == '\r';
                    ++line_;
                    if (endRecord(record))
                        return true;
                    // endRecord returns false for a blank line, where reading continues, and when
                    // a limit was hit.
                    if (status_ != Status::Reading)
                        return false;
                    break;
                }
            }
            // Checked after every step against the bytes gathered for the record so far.
            if (maxRecordBytes_ > 0 && record.text_.size() > maxRecordBytes_) {
                status_ = Status::TooLong;
                problemLine_ = record.line_;
                return false;
            }
        }
    }
}

}  // namespace tovana::imports
