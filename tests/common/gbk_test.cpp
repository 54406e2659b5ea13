/*
 * Checks the GBK helpers: byte counts, round trips through encode and decode, a single question
 * mark for a character GBK has no form for, and the replacement character for a cut-off byte
 * sequence.
 */
#include <gtest/gtest.h>

#include "common/gbk.h"

using namespace tovana;

TEST(Gbk, CountsBytesAndRoundTrips) {
    struct Case {
        QString text;
        int bytes;
    } cases[] = {
        {QString(), 0},
        {QStringLiteral("abc"), 3},
        {QStringLiteral("商家编码"), 8},
        {QStringLiteral("A张三1"), 6},
        {QStringLiteral("￥"), 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GbkLength(c.text), c.bytes) << c.text.toStdString();
        EXPECT_EQ(FromGbk(ToGbk(c.text)), c.text);
    }
    EXPECT_EQ(ToGbk(QStringLiteral("中")), QByteArray("\xD6\xD0"));
}

TEST(Gbk, UnconvertibleCharacterBecomesOneQuestionMark) {
    // An emoji has no GBK form.
    EXPECT_EQ(ToGbk(QString::fromUtf8("a\xF0\x9F\x98\x80中")), QByteArray("a?\xD6\xD0"));
}

TEST(Gbk, InvalidBytesDecodeToReplacement) {
    const QString s = FromGbk(QByteArray("ab\xD6"));
    EXPECT_TRUE(s.startsWith(QStringLiteral("ab")));
    // The lead byte with no trail byte ends the text, so only the last character becomes U+FFFD.
    EXPECT_EQ(s.back(), QChar(0xFFFD));
}
