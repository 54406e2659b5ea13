/*
 * Writes amounts and dates in uppercase Chinese numerals. SmallToBig works on the amount's text.
 * It splits off the sign and writes the integer digits in groups of four from the right, with
 * 拾/佰/仟 inside a group and 万/亿/兆 between groups. It then adds 元 and the decimals with 角/分/厘, and
 * decides 整 from the parsed value. DateToChi reads a ten-byte GBK date and converts its year,
 * month and day, then scans the pattern byte by byte to find each field's letter count and the
 * literal text between fields.
 */
#include "formula/chinese_numerals.h"

#include <cmath>
#include <cstring>

#include "common/errors.h"
#include "common/gbk.h"
#include "formula/functions.h"
#include "formula/value.h"

namespace tovana::formula {
namespace {

constexpr char16_t kDigits[] = u"零壹贰叁肆伍陆柒捌玖";
constexpr char16_t kSmallUnits[] = u"\0拾佰仟";  // units, tens, hundreds, thousands
constexpr char16_t kGroupUnits[] = u"\0万亿兆";
constexpr char16_t kYuan = u'元';
constexpr char16_t kJiao = u'角';
constexpr char16_t kFen = u'分';
constexpr char16_t kLi = u'厘';
constexpr char16_t kNegative = u'负';
constexpr char16_t kWhole = u'整';
constexpr char16_t kZero = u'零';
constexpr char16_t kTen = u'拾';

QChar Digit(QChar c) {
    return QChar(kDigits[c.unicode() - u'0']);
}

// |value| in plain digits, for an amount written with an exponent.
QString PlainDigits(long double magnitude) {
    constexpr int kCount = 18;
    char digits[kCount];
    int exponent = 0;
    // The digits are read with the point after `exponent` of them: digits 125... with exponent 2
    // give "12.5", digits 5... with exponent -1 give "0.05"; trailing zeros are dropped first, and
    // no digits left means "0".
    DecimalDigits(magnitude, kCount, digits, &exponent);
    int last = kCount;
    while (last > 0 && digits[last - 1] == '0')
        --last;
    QString out;
    if (exponent <= 0) {
        out = QStringLiteral("0.") + QString(-exponent, u'0') + QLatin1StringView(digits, last);
        if (last == 0)
            out = QStringLiteral("0");
        return out;
    }
    for (int k = 0; k < qMax(exponent, last); ++k) {
        if (k == exponent)
            out += u'.';
        out += QLatin1Char(k < kCount ? digits[k] : '0');
    }
    return out;
}

}  // namespace

QString SmallToBig(const QString& amount) {
    const auto parsed = ParseNumber(amount);
    if (!parsed)
        ThrowNotNumber(amount);
    const long double x = *parsed;

    // The digits as written; a sign is taken off and remembered. A form that is not plain
    // digits (exponent) is written out first, so only digits reach the conversion.
    QString text = TrimBlanks(amount).toString();
    bool negative = false;
    if (text.startsWith(u'-') || text.startsWith(u'+')) {
        negative = text.startsWith(u'-');
        text.remove(0, 1);
    }
    if (text.contains(u'e') || text.contains(u'E'))
        text = PlainDigits(fabsl(x));

    const qsizetype dot = text.indexOf(u'.');
    QStringView intDigits = dot < 0 ? QStringView(text) : QStringView(text).left(dot);
    const QStringView decimals = dot < 0 ? QStringView() : QStringView(text).mid(dot + 1);
    // Taken before the cut to sixteen digits, it decides the 零 between 元 and the first decimal.
    const bool lastIntIsZero = !intDigits.isEmpty() && intDigits.back() == u'0';
    if (intDigits.size() > 16)
        intDigits = intDigits.right(16);

    QString out;
    // zeroFlag starts true, so trailing zeros of the lowest group write nothing; a run of zeros
    // writes one 零 only when a non-zero digit lies below it. Trace "1000001": group 0 gives 零壹
    // (the 0 above 1 writes 零, the next two nothing); group 1 gives 壹佰, and since out already
    // starts with 零, out becomes 壹佰万零壹, finally 壹佰万零壹元整.
    bool zeroFlag = true;
    const qsizetype len = intDigits.size();
    for (qsizetype group = 0; group * 4 < len; ++group) {
        const qsizetype unitsIndex = len - 1 - group * 4;
        // True when this group's units digit is 0 and lower digits were already written, so a 零
        // must go between this group's unit and them.
        const bool lowZero = !out.isEmpty() && intDigits[unitsIndex] == u'0';
        QString g;
        for (int p = 0; p < 4; ++p) {
            const qsizetype idx = unitsIndex - p;
            if (idx < 0)
                break;
            if (intDigits[idx] == u'0') {
                if (p > 0 && !zeroFlag)
                    g.prepend(QChar(kZero));
                zeroFlag = true;
            } else {
                QString part(Digit(intDigits[idx]));
                if (p > 0)
                    part += QChar(kSmallUnits[p]);
                g.prepend(part);
                zeroFlag = false;
            }
        }
        if (g.isEmpty()) {
            if (!out.isEmpty() && !out.startsWith(QChar(kZero)))
                out.prepend(QChar(kZero));
        } else if (group == 0) {
            out = g;
        } else {
            const QChar unit(kGroupUnits[group]);
            if (lowZero && !out.startsWith(QChar(kZero))) {
                out = g + unit + QChar(kZero) + out;
            } else {
                out = g + unit + out;
            }
        }
    }
    if (!out.isEmpty())
        out += QChar(kYuan);

    if (dot >= 0) {
        // Example "10.5": the integer ends in 0 and the first decimal does not, giving 壹拾元零伍角 and,
        // after the 壹拾 step below, 拾元零伍角整.
        if (lastIntIsZero && !decimals.isEmpty() && decimals.front() != u'0')
            out += QChar(kZero);
        qsizetype used = decimals.size();
        while (used > 0 && decimals[used - 1] == u'0')
            --used;
        static constexpr char16_t kDecimalUnits[] = {kJiao, kFen, kLi};
        for (qsizetype k = 0; k < used; ++k) {
            out += Digit(decimals[k]);
            // A zero decimal is written without a unit, and decimals past the third get none:
            // "0.05" gives 零伍分.
            if (k < 3 && decimals[k] != u'0')
                out += QChar(kDecimalUnits[k]);
        }
    }
    if (out.isEmpty())
        out = QChar(kZero);
    if (out.startsWith(QStringLiteral("壹拾")))
        out.remove(0, 1);
    if (negative)
        out.prepend(QChar(kNegative));
    // 整 depends on the parsed value, not the text: 12.5 is 1250 cents, a multiple of 10, so 整 is
    // added; 12.55 is 1255, so it is not. A non-finite product also gets 整.
    const long double cents = nearbyintl(x * 100.0L);
    if (!std::isfinite(cents) || fmodl(fabsl(cents), 10.0L) == 0.0L)
        out += QChar(kWhole);
    return out;
}

namespace {

// 1-9 the digit numeral; 10-39 the tens numeral, 拾 and the units numeral unless 0.
QString NumeralForm(int n) {
    QString out;
    if (n >= 10) {
        out += QChar(kDigits[n / 10]);
        out += QChar(kTen);
        if (n % 10 != 0)
            out += QChar(kDigits[n % 10]);
    } else {
        out += QChar(kDigits[n]);
    }
    return out;
}

QString MonthOrDayText(int value, int max) {
    if (value < 1 || value > max)
        return QStringLiteral("ERROR");
    // 1 to 10 get a leading 零: 5 gives 零伍, 10 gives 零壹拾, while 12 gives 壹拾贰.
    if (value <= 10)
        return QChar(kZero) + NumeralForm(value);
    return NumeralForm(value);
}

int IntegerField(const QByteArray& bytes, int from, int count) {
    const QString text = FromGbk(bytes.mid(from, count));
    const auto v = ParseIntLiteral(text);
    if (!v)
        ThrowNotInteger(text);
    return *v;
}

char Upper(unsigned char c) {
    return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
}

}  // namespace

QString DateToChi(const QString& date, QStringView pattern) {
    const QByteArray d = ToGbk(date);
    if (d.size() != 10)
        throw AppError(QStringLiteral("日期源串长度不对，应为十位长度。"));
    QString yearText;
    for (int i = 0; i < 4; ++i) {
        const char c = d[i];
        if (c < '0' || c > '9')
            ThrowNotInteger(FromGbk(d.left(4)));
        yearText += QChar(kDigits[c - '0']);
    }
    QString monthText = MonthOrDayText(IntegerField(d, 5, 2), 12);
    QString dayText = MonthOrDayText(IntegerField(d, 8, 2), 31);

    // The pattern is read byte by byte in GBK; a double-byte character is one non-letter
    // step, so its second byte is never taken for a letter.
    const QByteArray p = ToGbk(pattern.toString());
    int years = 0, months = 0, days = 0;
    qsizetype yearSep = 0, monthStart = 0, monthSep = 0, dayStart = 0, suffix = 0;  // 1-based
    int prev = -1;
    auto blank = [](int c) { return c >= 0 && c <= 0x20; };
    for (qsizetype i = 0; i < p.size();) {
        const unsigned char c = static_cast<unsigned char>(p[i]);
        const qsizetype pos = i + 1;
        const int step = (c >= 0x81 && i + 1 < p.size()) ? 2 : 1;
        const char u = step == 1 ? Upper(c) : 0;
        const char pu = prev < 0 ? 0 : Upper(static_cast<unsigned char>(prev));
        // Trace "YYYY年MM月DD日": after four Y, 年 (bytes 5-6) follows a Y so yearSep = 5; the M at
        // byte 7 follows 年 so monthStart = 7; 月 sets monthSep = 9, the D at 11 sets dayStart = 11
        // and 日 sets suffix = 13. The output joins year, bytes [5,7), month, [9,11), day and
        // everything from 13.
        if (u == 'Y') {
            ++years;
        } else if (u == 'M') {
            ++months;
            if (prev >= 0 && !blank(prev) && pu != 'Y' && pu != 'M')
                monthStart = pos;
        } else if (u == 'D') {
            ++days;
            if (prev >= 0 && !blank(prev) && pu != 'M' && pu != 'D')
                dayStart = pos;
        } else if (!blank(c)) {
            if (pu == 'Y')
                yearSep = pos;
            if (pu == 'M')
                monthSep = pos;
            if (pu == 'D')
                suffix = pos;
        }
        prev = c;  // for a double-byte character: its first byte, never a letter
        i += step;
    }
    if (years == 0)
        yearText.clear();
    // YY keeps the last two year numerals; a single M or D drops the leading 零 (零伍 becomes 伍), and
    // DD puts 零 before 贰拾 and 叁拾.
    if (years == 2)
        yearText = yearText.right(2);
    if (months == 0)
        monthText.clear();
    if (months == 1 && monthText.startsWith(QChar(kZero)))
        monthText.remove(0, 1);
    if (days == 0)
        dayText.clear();
    if (days == 1 && dayText.startsWith(QChar(kZero)))
        dayText.remove(0, 1);
    if (days == 2 && (dayText == QStringLiteral("壹拾") || dayText == QStringLiteral("贰拾") ||
                      dayText == QStringLiteral("叁拾")))
        dayText.prepend(QChar(kZero));
    // When no separator directly follows a Y, the text before the month is taken from the
    // pattern's start.
    if (monthStart > 0 && yearSep == 0)
        yearSep = 1;
    if (dayStart > 0 && monthSep == 0)
        monthSep = 1;

    auto span = [&](qsizetype from, qsizetype to) -> QString {  // [from, to) 1-based
        if (from <= 0 || to - from <= 0)
            return QString();
        return FromGbk(p.mid(from - 1, to - from));
    };
    QString out = yearText + span(yearSep, monthStart) + monthText + span(monthSep, dayStart) + dayText;
    if (suffix > 0)
        out += FromGbk(p.mid(suffix - 1));
    out.remove(u'\'');
    return out;
}

}  // namespace tovana::formula
