// The reader of the marketplace's comma-separated reports.
#include <gtest/gtest.h>

#include "common/gbk.h"
#include "imports/csv_reader.h"

using namespace tovana;
using namespace tovana::imports;

namespace {

// Keeps only the field lists, so records can be compared without their line numbers.
QList<QStringList> Fields(const CsvTable& t) {
    QList<QStringList> out;
    for (const CsvRecord& r : t.records)
        out << r.fields;
    return out;
}

}  // namespace

// Each record carries the 1-based line it starts on. A quoted line break makes the next record
// start two lines later. Blank lines are dropped but still counted. The ="..." wrapper is removed
// even inside a quoted field, while a lone "=" or text after a closing quote is kept.
TEST(CsvReader, FieldsAsTheReportsWriteThem) {
    struct Case {
        const char* what;
        QString text;
        QList<QStringList> records;
        QList<int> lines;
    } cases[] = {
        {"empty text", "", {}, {}},
        {"trailing comma, CR LF", "a,b\r\n1,2,\r\n", {{"a", "b"}, {"1", "2", ""}}, {1, 2}},
        {"LF and a lone CR end records too", "a\nb\rc", {{"a"}, {"b"}, {"c"}}, {1, 2, 3}},
        {"comma, doubled quote and line break inside quotes",
         "\"x,y\",\"say \"\"hi\"\"\",\"l1\r\nl2\"\r\nnext",
         {{"x,y", "say \"hi\"", "l1\r\nl2"}, {"next"}},
         {1, 3}},
        {"the =\"...\" wrapper and the empty =\"\"",
         "=\"35153131473293579\",=\"\",=\"a,b\"",
         {{"35153131473293579", "", "a,b"}},
         {1}},
        {"the wrapper inside a quoted field",
         "\"=\"\"0012\"\"\",\"'13925130165\"",
         {{"0012", "'13925130165"}},
         {1}},
        {"blank lines are skipped, empty fields are kept",
         "\r\n\r\na\r\n\r\n,\r\n",
         {{"a"}, {"", ""}},
         {3, 5}},
        {"a lone = or quote after the closing quote stays text",
         "=1,\"a\"b,x=\"y\"",
         {{"=1", "ab", "x=\"y\""}},
         {1}},
    };
    for (const Case& c : cases) {
        const CsvTable t = ParseCsv(c.text);
        EXPECT_FALSE(t.truncated) << c.what;
        EXPECT_EQ(Fields(t), c.records) << c.what;
        QList<int> lines;
        for (const CsvRecord& r : t.records)
            lines << r.line;
        EXPECT_EQ(lines, c.lines) << c.what;
    }
}

// The record whose quote stays open is dropped. truncatedLine is the line where that record
// starts.
TEST(CsvReader, AQuoteLeftOpenMarksTheLastRecordCutShort) {
    const CsvTable t = ParseCsv(u"a,b\r\n1,2,\r\n3,\"cut\r\nshort");
    EXPECT_TRUE(t.truncated);
    EXPECT_EQ(t.truncatedLine, 3);
    EXPECT_EQ(Fields(t), QList<QStringList>({{"a", "b"}, {"1", "2", ""}}));
}

// Bytes are read as GBK unless they start with the UTF-8 mark. HasForeignByteOrderMark flags a
// UTF-16 mark but not the UTF-8 one.
TEST(CsvReader, DecodesGbkOrUtf8AfterItsMark) {
    const QString text = QStringLiteral("订单编号,买家会员名");
    EXPECT_EQ(DecodeReportBytes(ToGbk(text)), text);
    EXPECT_EQ(DecodeReportBytes("\xEF\xBB\xBF" + text.toUtf8()), text);
    // UTF-8 without the mark is read as GBK and does not come out as the names.
    EXPECT_NE(DecodeReportBytes(text.toUtf8()), text);
    EXPECT_TRUE(
        HasForeignByteOrderMark(QByteArray("\xFF\xFE"
                                           "a\0",
                                           4)));
    EXPECT_FALSE(
        HasForeignByteOrderMark("\xEF\xBB\xBF"
                                "a"));
}

namespace {

// The records of `text` read by CsvStream in pieces of `piece` bytes.
struct Streamed {
    QList<QStringList> records;
    QList<int> lines;
    CsvStream::Status status = CsvStream::Status::Reading;
    int problemLine = 0;
};
// The source appends the next piece to the buffer and returns true while bytes remain, so it
// returns false on the call that hands over the last piece. Both limits default to 0, the value
// these cases use when a limit isn't under test.
Streamed ReadInPieces(const QByteArray& text, qsizetype piece, qsizetype maxBytes = 0,
                      qsizetype maxFields = 0) {
    qsizetype at = 0;
    CsvStream stream(
        [&](QByteArray& out) {
            out += text.mid(at, piece);
            at += piece;
            return at < text.size();
        },
        maxBytes, maxFields);
    Streamed s;
    CsvFields record;
    // next() returns false both at the end and at a stop. status() and problemLine() tell which
    // happened.
    while (stream.next(record)) {
        s.records << record.texts();
        s.lines << record.line();
    }
    s.status = stream.status();
    s.problemLine = stream.problemLine();
    return s;
}

}  // namespace

// Streaming in pieces of any size must reproduce ParseCsv of the whole text: the same records, the
// same lines, and Truncated exactly where ParseCsv reports truncation.
TEST(CsvStream, PiecesOfAnySizeGiveTheRecordsOfTheWholeText) {
    // Every break between two pieces falls somewhere in these: inside ="...", between CR
    // and LF, between two quotes of a doubled one, inside a character of several bytes.
    const QString texts[] = {
        "a,b\r\n1,2,\r\n",
        "a\nb\rc",
        "\"x,y\",\"say \"\"hi\"\"\",\"l1\r\nl2\"\r\nnext",
        "=\"35153131473293579\",=\"\",=\"a,b\"\r\n=",
        "\"=\"\"0012\"\"\",\"'13925130165\"\r\r\n\n",
        "\r\n\r\na\r\n\r\n,\r\n",
        "=1,\"a\"b,x=\"y\"",
        QStringLiteral("订单编号,\"收货地址\r\n浙江省\",买家\r\n=\"号\"\r\n"),
        "a,\"cut\r\nshort",
    };
    for (const QString& text : texts) {
        const CsvTable whole = ParseCsv(text);
        for (const qsizetype piece : {1, 2, 3, 5, 64}) {
            const Streamed s = ReadInPieces(text.toUtf8(), piece);
            EXPECT_EQ(s.records, Fields(whole)) << text.toStdString() << " in pieces of " << piece;
            QList<int> lines;
            for (const CsvRecord& r : whole.records)
                lines << r.line;
            EXPECT_EQ(s.lines, lines) << text.toStdString() << " in pieces of " << piece;
            EXPECT_EQ(s.status, whole.truncated ? CsvStream::Status::Truncated : CsvStream::Status::Ended)
                << text.toStdString();
            EXPECT_EQ(s.problemLine, whole.truncatedLine) << text.toStdString();
        }
    }
}

// The stop happens before the long record is handed out, and problemLine is where that record
// starts. Both limits are inclusive. 255 commas make 256 fields and 255 bytes, which is within 256
// of each, so reading ends normally with problemLine 0.
TEST(CsvStream, ARecordOverItsLimitsStopsTheReadingWhereItStarts) {
    struct Case {
        const char* what;
        QByteArray text;
        qsizetype maxBytes, maxFields;
        int records;  // handed out before the stop
        int line;     // where the long record starts
    } cases[] = {
        {"too many bytes", "a,b\r\n1,2\r\n" + QByteArray(5000, 'x') + "\r\nz\r\n", 4096, 0, 2, 3},
        {"a quote left open runs on", "a\r\n\"" + QByteArray(5000, '\n'), 4096, 0, 1, 2},
        {"too many fields", "a\r\n" + QByteArray(300, ',') + "\r\n", 0, 256, 1, 2},
        {"at the limits", "a\r\n" + QByteArray(255, ',') + "\r\n", 256, 256, 2, 0},
    };
    for (const Case& c : cases) {
        // Pieces of 1000 bytes make a long record span several pieces.
        const Streamed s = ReadInPieces(c.text, 1000, c.maxBytes, c.maxFields);
        EXPECT_EQ(s.records.size(), c.records) << c.what;
        EXPECT_EQ(s.status, c.line ? CsvStream::Status::TooLong : CsvStream::Status::Ended) << c.what;
        EXPECT_EQ(s.problemLine, c.line) << c.what;
    }
}

// The decoder turns GBK or UTF-8 pieces into UTF-8 output and keeps a cut character until its
// remaining bytes arrive. A final call with the end flag set flushes what is left. Bad UTF-8
// becomes U+FFFD, one per bad or left-over byte as these cases expect. Bad GBK must come out as
// FromGbk gives it.
TEST(Utf8StreamDecoder, ACharacterCutBetweenPiecesComesOutWhole) {
    const QString text = QStringLiteral("订单编号,买家会员名 €𠀀 end");
    struct Case {
        const char* what;
        QByteArray bytes;
        Utf8StreamDecoder::Source source;
        QString expected;
    } cases[] = {
        {"GBK", ToGbk(QStringLiteral("订单编号,买家会员名 end")), Utf8StreamDecoder::Source::Gbk,
         QStringLiteral("订单编号,买家会员名 end")},
        // Four-byte sequences of the GB18030 superset decode too.
        {"GB18030", QByteArray("\x95\x32\x82\x36", 4) + "x", Utf8StreamDecoder::Source::Gbk,
         QString::fromUcs4(U"\U00020000x")},
        {"GBK with an invalid byte and a lead byte at the end",
         "a\xFF"
         "b\x81",
         Utf8StreamDecoder::Source::Gbk,
         FromGbk("a\xFF"
                 "b\x81")},
        {"UTF-8", text.toUtf8(), Utf8StreamDecoder::Source::Utf8, text},
        {"UTF-8 with a bad byte and a cut character at the end",
         "a\xC0"
         "b\xE8\xAE",
         Utf8StreamDecoder::Source::Utf8, QStringLiteral("a\uFFFDb\uFFFD\uFFFD")},
    };
    for (const Case& c : cases) {
        // Pieces of 1, 2 and 3 bytes cut every multibyte character; 1000 passes the whole input at
        // once.
        for (const qsizetype piece : {1, 2, 3, 1000}) {
            Utf8StreamDecoder decoder(c.source);
            QByteArray out;
            for (qsizetype at = 0; at < c.bytes.size(); at += piece)
                decoder.decode(c.bytes.constData() + at, std::min(piece, c.bytes.size() - at), false, out);
            // The end call passes no bytes and only flushes a character still held back.
            decoder.decode(nullptr, 0, true, out);
            EXPECT_EQ(QString::fromUtf8(out), c.expected) << c.what << " in pieces of " << piece;
        }
    }
}
