// Number pictures, the percent rule of FormatNumberText, and date-time pictures.
#include "formula/number_format.h"

#include <gtest/gtest.h>

namespace tovana::formula {
namespace {

// Sections split by ";" give positive, negative and zero forms. An empty negative section falls
// back to the first. A value that rounds to zero uses the zero section, as 0.001 with "0.00" does.
// "0" forces a digit and "#" allows one, so 0 with "#" gives an empty string. Quoted text is
// copied as-is. An empty picture gives the general form with 15 significant digits. A value too
// large for fixed form falls back to exponent form.
TEST(NumberPicture, Pictures) {
    const struct {
        long double value;
        const char* picture;
        const char* expected;
    } cases[] = {
        {1234.567L, "0.00", "1234.57"},
        {1234.567L, "#,##0.00", "1,234.57"},
        {1234567, "#,##0", "1,234,567"},
        {-1234567, "#,##0", "-1,234,567"},
        {123, "#,##0", "123"},
        {0.5L, "#", "1"},
        {0, "#", ""},
        {0, "0", "0"},
        {5, "000", "005"},
        {5, "#0#", "05"},
        {12.5L, "0.0#", "12.5"},
        {12.345L, "0.0#", "12.35"},  // rounded on the decimal digits, half away from zero
        {1.005L, "0.00", "1.01"},
        {-2.5L, "0", "-3"},
        {123, "0.##", "123"},
        {12.5L, ".00", "12.50"},
        {0.5L, ".00", ".50"},
        {-5, "0", "-5"},
        {-5, "0;(0)", "(5)"},
        {5, "0;(0)", "5"},
        {0, "0;(0);'零'", "零"},
        {0.001L, "0.00;-0.00;'zero'", "zero"},  // rounds to zero: the zero section
        {-0.001L, "0.00", "0.00"},
        {-5, "0;;'z'", "-5"},  // an empty negative section falls back to the first
        {12345, "0.00E+00", "1.23E+04"},
        {123456789012345678.0L, "", "1.23456789012346E17"},  // general form: 15 digits
        {-0.000001234L, "", "-1.234E-6"},
        {0.00001234L, "", "0.00001234"},
        {0.00012L, "0.0E-0", "1.2E-4"},
        {12345, "0.0e-00", "1.2e04"},
        {0, "0.0E+00", "0.0E+00"},
        {12.5L, "'￥'0.00", "￥12.50"},
        {12.5L, "\"$\"0.00", "$12.50"},
        {12.5L, "0.00元", "12.50元"},
        {12.5L, "'a;b'0", "a;b13"},
        {1e30L, "0.00", "1E30"},
        {12.5L, ";", "12.5"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatNumberPicture(c.value, QString::fromUtf8(c.picture)), QString::fromUtf8(c.expected))
            << c.picture;
    }
}

// A value that doesn't read as a number comes back unchanged, and so does any value under a blank
// format. The format is trimmed first. "%" multiplies by 100, and a zero result is then left
// empty: 0.001 becomes 0.1, which rounds to "0" and then to "".
TEST(NumberPicture, FormatNumberTextConditionsAndPercent) {
    const struct {
        const char* value;
        const char* format;
        const char* expected;
    } cases[] = {
        {"0.125", "0.00%", "12.50%"},
        {"0", "0%", ""},
        {"0.001", "0%", ""},
        {"-0.5", "0%", "-50%"},
        {"abc", "0.00", "abc"},
        {"'12", "0.00", "'12"},
        {"12", "", "12"},
        {"12", "   ", "12"},
        {"", "0.00", ""},
        {" 12", "0.0", "12.0"},
        {"12.5", "  0.0  ", "12.5"},
        {"12.00000", "0", "12"},
        {"1e4931", "0%", "1e4931"},  // times 100 leaves the extended range: unchanged
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatNumberText(QString::fromUtf8(c.value), QString::fromUtf8(c.format)),
                  QString::fromUtf8(c.expected))
            << c.value << " / " << c.format;
    }
    // The format here is 220+4 = 224 characters and leaves the text unformatted; the 223-character
    // one still formats.
    const QString tooLong = QString(220, u'#') + QStringLiteral("0.00");
    EXPECT_EQ(FormatNumberText(QStringLiteral("1.5"), tooLong), QStringLiteral("1.5"));
    EXPECT_EQ(FormatNumberText(QStringLiteral("1.5"), tooLong.mid(1)), QStringLiteral("1.50"));
}

// "mm" after an hour means minutes. "nn" is minutes too, and "zzz" is milliseconds. "/" in the
// picture is written as "-". am/pm keeps its own letter case, AMPM gives Chinese words, and "c"
// gives the whole date and time. Upper-case letters work like lower-case ones.
TEST(DateTimePicture, Pictures) {
    const QDateTime morning(QDate(2008, 5, 12), QTime(9, 5, 7, 30));
    const QDateTime afternoon(QDate(2008, 5, 12), QTime(13, 5, 0));
    const struct {
        const QDateTime* at;
        const char* picture;
        const char* expected;
    } cases[] = {
        {&morning, "yyyy-mm-dd hh:nn:ss", "2008-05-12 09:05:07"},
        {&morning, "yy/m/d", "08-5-12"},
        {&morning, "h:mm", "9:05"},
        {&morning, "zzz", "030"},
        {&afternoon, "hh:mm am/pm", "01:05 pm"},
        {&afternoon, "h AMPM", "1 下午"},
        {&morning, "dddd", "星期一"},
        {&morning, "mmmm", "五月"},
        {&morning, "c", "2008-5-12 9:05:07"},
        {&morning, "'mm'dd", "mm12"},
        {&morning, "YYYY年M月D日", "2008年5月12日"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatDateTimePicture(*c.at, QString::fromUtf8(c.picture)), QString::fromUtf8(c.expected))
            << c.picture;
    }
}

}  // namespace
}  // namespace tovana::formula
