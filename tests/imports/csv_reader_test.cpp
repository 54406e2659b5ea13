// The reader of the marketplace's comma-separated reports.
#include <gtest/gtest.h>

#include "common/gbk.h"
#include "imports/csv_reader.h"

using namespace tovana;
using namespace tovana::imports;

namespace {

QList<QStringList> Fields(const CsvTable& t) {
    QList<QStringList> out;
    for (const CsvRecord& r : t.records)
        out << r.fields;
    return out;
}

}  // namespace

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

TEST(CsvReader, AQuoteLeftOpenMarksTheLastRecordCutShort) {
    const CsvTable t = ParseCsv(u"a,b\r\n1,2,\r\n3,\"cut\r\nshort");
    EXPECT_TRUE(t.truncated);
    EXPECT_EQ(t.truncatedLine, 3);
    EXPECT_EQ(Fields(t), QList<QStringList>({{"a", "b"}, {"1", "2", ""}}));
}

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
