/*
 * Formats numbers and date-times for display according to a picture. FormatNumberPicture splits a
 * picture into at most three sections and picks one by the value's sign. Analyze counts that
 * section's placeholders into a Layout, ComputeDigits rounds the value's decimal digits to those
 * places, and Render walks the section again to place digits, grouping commas, the exponent and
 * literal text. FormatNumberText adds trimming, a length limit, parsing of the value text and the
 * percent rule on top. FormatDateTimePicture scans its picture in runs of one letter and replaces
 * each run by a date or time part.
 */
#include "formula/number_format.h"

#include <QVarLengthArray>

#include <cmath>
#include <cstring>

#include "common/datetime_format.h"
#include "common/gbk.h"
#include "formula/value.h"

namespace tovana::formula {
namespace {

// Significant digits taken from DecimalDigits for pictures; it is also the most integer digits the
// fixed form can show.
constexpr int kDigitCount = 18;

// The general form with up to `precision` significant digits: "12.5", "0.001", "1.5E20".
QString GeneralText(long double value, int precision) {
    char digits[kDigitCount];
    int exponent = 0;
    // Gives `precision` digits with value = 0.d1d2... x 10^exponent; 12.5 at precision 15 gives
    // "125000000000000" and exponent 2.
    DecimalDigits(fabsl(value), precision, digits, &exponent);
    // Trailing zeros are trimmed, so 12.5 keeps last = 3.
    int last = precision;
    while (last > 0 && digits[last - 1] == '0')
        --last;
    // Only a zero value has no nonzero digit, so a negative zero also prints "0" without a sign.
    if (last == 0)
        return QStringLiteral("0");
    // 1.5E20 has exponent 21 > 15 and goes to scientific form; 0.00001 (exponent -4) stays fixed,
    // while 0.000001 (exponent -5) becomes "1E-6".
    if (exponent > precision || exponent < -4)
        return ScientificText(value < 0, digits, last, exponent);
    QString out;
    if (value < 0)
        out += u'-';
    // Below 1 the digits follow "0." and -exponent zeros: 0.001 is 0.1 x 10^-2, so "0." + "00" +
    // "1".
    if (exponent <= 0) {
        out += QStringLiteral("0.");
        out += QString(-exponent, u'0');
        out += QLatin1StringView(digits, last);
        return out;
    }
    // Writes max(exponent, last) digits with the point before index `exponent`: 12.5 gives "1",
    // "2", ".", "5", while 1000 (last 1, exponent 4) pads with zeros and shows no point.
    for (int k = 0; k < qMax(exponent, last); ++k) {
        if (k == exponent)
            out += u'.';
        out += QLatin1Char(k < precision ? digits[k] : '0');
    }
    return out;
}

// Either quote opens literal text, and only the same character closes it.
bool IsQuote(QChar c) {
    return c == u'\'' || c == u'"';
}

// Sections of a picture, split at ";" outside quoted text; at most three are used.
QVarLengthArray<QStringView, 3> SplitSections(QStringView picture) {
    QVarLengthArray<QStringView, 3> sections;
    qsizetype start = 0;
    QChar quote;
    for (qsizetype i = 0; i < picture.size(); ++i) {
        const QChar c = picture[i];
        // Inside quoted text a ";" is ordinary text.
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (IsQuote(c)) {
            quote = c;
        } else if (c == u';') {
            sections.append(picture.mid(start, i - start));
            start = i + 1;
            // A fourth and later sections are dropped: "a;b;c;d" yields "a", "b", "c".
            if (sections.size() == 3)
                return sections;
        }
    }
    // The text after the last ";" is always added, so a trailing ";" gives an empty last section
    // and a picture without ";" gives one section.
    sections.append(picture.mid(start));
    return sections;
}

// Indices count placeholders, not characters: "#,##0.0#" gives intPlaces 4, firstIntZero 3,
// fracPlaces 2, lastFracZero 0 and grouping true.
struct Layout {
    int intPlaces = 0;      // digit placeholders before the decimal point
    int firstIntZero = -1;  // index of the first "0" among them
    int fracPlaces = 0;     // digit placeholders after the decimal point
    int lastFracZero = -1;  // index of the last "0" among them
    bool grouping = false;
    bool scientific = false;
};

// An E or e counts as an exponent only with a sign right after it; "E5" is copied as text.
bool ExponentAt(QStringView s, qsizetype i) {
    return (s[i] == u'E' || s[i] == u'e') && i + 1 < s.size() && (s[i + 1] == u'+' || s[i + 1] == u'-');
}

// Quoted text is skipped up to its closing quote, or to the end when none follows.
Layout Analyze(QStringView s) {
    Layout l;
    bool afterPoint = false;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (IsQuote(c)) {
            const qsizetype close = s.indexOf(c, i + 1);
            // The loop's ++i then steps past the closing quote.
            i = close < 0 ? s.size() : close;
        } else if (ExponentAt(s, i)) {
            l.scientific = true;
            // Placeholders after the exponent set its digit count in Render, so counting stops
            // here.
            break;
        } else if (c == u'0' || c == u'#') {
            if (afterPoint) {
                if (c == u'0')
                    l.lastFracZero = l.fracPlaces;
                ++l.fracPlaces;
            } else {
                if (c == u'0' && l.firstIntZero < 0)
                    l.firstIntZero = l.intPlaces;
                ++l.intPlaces;
            }
        } else if (c == u'.') {
            afterPoint = true;
        } else if (c == u',') {
            l.grouping = true;
        }
    }
    // A scientific picture never groups thousands.
    if (l.scientific)
        l.grouping = false;
    return l;
}

struct Digits {
    QString integer;   // integer digits without leading zeros ("" for none)
    QString fraction;  // exactly fracPlaces digits
    int exponent = 0;  // scientific form only
    // Tells the caller to use the zero section and to drop the minus sign.
    bool zero = true;  // every shown digit is 0
};

// The digits of |value| rounded half up to the places of the layout; false when the fixed
// form would need more than 18 integer digits.
bool ComputeDigits(long double magnitude, const Layout& l, Digits* out) {
    char digits[kDigitCount];
    int e = 0;
    // DecimalDigits rounds to 18 digits first; the half-up rounding below then cuts them to the
    // layout's places.
    DecimalDigits(magnitude, kDigitCount, digits, &e);
    const bool isZero = magnitude == 0.0L;
    int keep = 0;
    if (l.scientific) {
        // The mantissa keeps intPlaces + fracPlaces significant digits, at least 1 and at most 18.
        keep = qMin(qMax(l.intPlaces + l.fracPlaces, 1), kDigitCount);
    } else {
        // Fixed form keeps e integer digits plus the decimals: 12.345 with "0.00" has e = 2 and
        // keep = 4, and digit '5' rounds "12345" up to 12.35.
        keep = e + l.fracPlaces;
    }
    // With 0.006 and "0.00", e = -2 and keep = 0: the first digit '6' rounds up past the start, so
    // the carry below gives digits "1" and e = -1, which is 0.01.
    if (!isZero && RoundDigitsHalfUp(digits, kDigitCount, keep)) {
        // The carry leaves only zeros, so shifting in a leading 1 and raising e turns 9.996 with
        // "0.00" into 10.00.
        memmove(digits + 1, digits, kDigitCount - 1);
        digits[0] = '1';
        ++e;
    }
    // Positions outside the 18 digits read as '0': negative ones for leading fraction zeros and
    // those past 18 for trailing integer zeros.
    auto digitAt = [&](int k) -> char { return (k >= 0 && k < kDigitCount) ? digits[k] : '0'; };
    out->integer.clear();
    out->fraction.clear();
    int firstFraction = 0;  // index in `digits` of the first fraction digit
    if (l.scientific) {
        for (int k = 0; k < l.intPlaces; ++k)
            out->integer += QLatin1Char(digitAt(k));
        firstFraction = l.intPlaces;
        // 12345 with "0.00E+00" has intPlaces 1 and e = 5, so the exponent is 4, the integer "1"
        // and the fraction "23": 1.23E+04.
        out->exponent = isZero ? 0 : e - l.intPlaces;
    } else {
        // More than 18 integer digits cannot be shown from the digits at hand; the caller falls
        // back to the general form.
        if (e > kDigitCount)
            return false;
        for (int k = 0; k < e; ++k)
            out->integer += QLatin1Char(digitAt(k));
        firstFraction = e;
    }
    for (int j = 0; j < l.fracPlaces; ++j)
        out->fraction += QLatin1Char(digitAt(firstFraction + j));
    // Stripping leading zeros leaves an empty integer part for values below 1; Render adds back
    // the zeros the picture requires.
    qsizetype lead = 0;
    while (lead < out->integer.size() && out->integer[lead] == u'0')
        ++lead;
    out->integer.remove(0, lead);
    out->zero = out->integer.isEmpty();
    for (QChar c : out->fraction)
        out->zero = out->zero && c == u'0';
    return true;
}

// Integer digits are right-aligned against the integer placeholders: the first placeholder takes
// every surplus digit on the left, and each later one takes the digit at its own place from the
// right, or nothing when the number is shorter.
QString Render(QStringView s, const Layout& l, const Digits& d, bool minus) {
    QString out;
    if (minus)
        out += u'-';
    QString ipad = d.integer;
    // Placeholders from the first "0" up to the point are always filled: with "#0.0" the value 0.5
    // shows "0.5", while with "#.0" it shows ".5".
    const int minInt = l.firstIntZero < 0 ? 0 : l.intPlaces - l.firstIntZero;
    if (ipad.size() < minInt)
        ipad = QString(minInt - ipad.size(), u'0') + ipad;
    const qsizetype len = ipad.size();
    qsizetype fracUsed = d.fraction.size();
    while (fracUsed > 0 && d.fraction[fracUsed - 1] == u'0')
        --fracUsed;
    // A "#" decimal shows only up to the last nonzero digit: "0.0##" with 1.2 has fraction "200",
    // fracUsed 1 and lastFracZero 0, so only j = 0 shows, giving "1.2".
    auto fracShown = [&](int j) { return j <= l.lastFracZero || j < fracUsed; };
    // The point is written only when some decimal shows, so "0.##" with 3 gives "3".
    bool pointShown = false;
    for (int j = 0; j < l.fracPlaces; ++j)
        pointShown = pointShown || fracShown(j);

    // A comma follows each digit with a positive multiple of three digits to its right: "1234567"
    // becomes "1,234,567".
    auto emitInt = [&](qsizetype q) {  // q: index in ipad
        out += ipad[q];
        const qsizetype r = len - 1 - q;
        if (l.grouping && r > 0 && r % 3 == 0)
            out += u',';
    };
    int intIdx = 0;
    int fracIdx = 0;
    bool afterPoint = false;
    bool exponentDone = false;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (IsQuote(c)) {
            const qsizetype close = s.indexOf(c, i + 1);
            const qsizetype end = close < 0 ? s.size() : close;
            // The quotes themselves are dropped; an unclosed quote copies everything to the end.
            out += s.mid(i + 1, end - i - 1);
            i = end;
        } else if (l.scientific && !exponentDone && ExponentAt(s, i)) {
            out += c;
            const bool plus = s[i + 1] == u'+';
            // A negative exponent always shows "-"; a positive one shows "+" only for E+ and
            // nothing for E-.
            if (d.exponent < 0) {
                out += u'-';
            } else if (plus) {
                out += u'+';
            }
            i += 2;
            int zeros = 0;
            // Up to four "0"s after the sign set the least exponent width; a fifth is copied as
            // text because exponentDone is set.
            while (i < s.size() && s[i] == u'0' && zeros < 4) {
                ++zeros;
                ++i;
            }
            // Steps back so the loop's ++i lands on the first character after the zeros.
            --i;
            const QString digits = QString::number(std::abs(d.exponent));
            // "E+00" with exponent 4 gives "E+04".
            if (digits.size() < zeros)
                out += QString(zeros - digits.size(), u'0');
            out += digits;
            exponentDone = true;
        } else if ((c == u'0' || c == u'#') && !exponentDone) {
            if (!afterPoint) {
                const int k = intIdx++;
                // With "#,##0" (4 placeholders) and 1234567, the first placeholder has r = 3 and
                // writes "1,234,", and the next three write "5", "6" and "7".
                const qsizetype r = l.intPlaces - 1 - k;  // position from the right
                if (k == 0) {
                    for (qsizetype q = 0; q < len - r; ++q)
                        emitInt(q);
                } else if (r < len) {
                    // Leading placeholders beyond the number's length write nothing; the zeros
                    // required by minInt are already in ipad.
                    emitInt(len - 1 - r);
                }
            } else {
                const int j = fracIdx++;
                if (fracShown(j))
                    out += j < d.fraction.size() ? d.fraction[j] : u'0';
            }
        } else if (c == u'.') {
            if (!afterPoint) {
                afterPoint = true;
                // Without integer placeholders the integer digits are written at the point: ".00"
                // with 12.5 gives "12.50".
                if (l.intPlaces == 0) {
                    for (qsizetype q = 0; q < len; ++q)
                        emitInt(q);
                }
                // A second "." does nothing because afterPoint is already set.
                if (pointShown)
                    out += u'.';
            }
        } else if (c == u',') {
            // grouping: placed by digit position, not here
        } else {
            // Any other character, including an E not followed by a sign, is copied.
            out += c;
        }
    }
    return out;
}

}  // namespace

QString FormatNumberPicture(long double value, QStringView picture) {
    // Infinities and NaN give an empty text.
    if (!std::isfinite(value))
        return QString();
    const auto sections = SplitSections(picture);
    // Section 0 is for positive values, 1 for negative values and 2 for zero.
    int index = value > 0 ? 0 : (value < 0 ? 1 : 2);
    // A missing or empty section falls back to the first.
    if (index >= sections.size() || sections[index].isEmpty())
        index = 0;
    // An empty first section means the general form with 15 significant digits.
    if (sections[0].isEmpty() && index == 0)
        return GeneralText(value, 15);
    QStringView s = sections[index];
    Layout l = Analyze(s);
    Digits d;
    // More than 18 integer digits without an exponent in the picture also fall back to the general
    // form.
    if (!ComputeDigits(fabsl(value), l, &d))
        return GeneralText(value, 15);
    // A value that rounds to all zeros in its own section is shown through the zero section, but
    // only when a third, nonempty section exists.
    if (d.zero && index != 2 && sections.size() == 3 && !sections[2].isEmpty()) {
        s = sections[2];
        l = Analyze(s);
        // Digits are recomputed from zero for the zero section's own layout, and no sign is shown.
        ComputeDigits(0.0L, l, &d);
        return Render(s, l, d, false);
    }
    // Only a negative value shown through the first section gets "-"; a negative section writes
    // its own sign text, so "0;(0)" with -5 gives "(5)".
    const bool minus = value < 0 && index == 0 && !d.zero;
    return Render(s, l, d, minus);
}

QString FormatNumberText(const QString& value, QStringView format) {
    // Blanks around the format are ignored; an empty format or value leaves the value unchanged.
    QStringView f = TrimBlanks(format);
    if (f.isEmpty() || value.isEmpty())
        return value;
    // Formats of at most 223 characters skip the GbkLength count; longer ones are refused only
    // when GbkLength also exceeds 223.
    if (f.size() > 223 && GbkLength(f.toString()) > 223)
        return value;
    // Any value ParseNumber rejects, such as a marked text, comes back unchanged.
    auto x = ParseNumber(value);
    if (!x)
        return value;
    // Only a final "%" applies; it is removed before the picture is used.
    const bool percent = f.endsWith(u'%');
    if (percent) {
        *x *= 100.0L;
        // Scaling by 100 can overflow to infinity, and then the value is returned unchanged.
        if (!std::isfinite(*x))
            return value;
        f.chop(1);
    }
    QString out = FormatNumberPicture(*x, f);
    if (percent) {
        // The shown text is read back: "0.00" gives an empty result, while a text that does not
        // parse (grouping commas or literal text) still gets its "%".
        const auto shown = ParseNumber(out);
        if (shown && *shown == 0.0L)
            return QString();
        out += u'%';
    }
    return out;
}

// ---- date-time pictures -----------------------------------------------------------------

namespace {

// Indexed by QDate::dayOfWeek() - 1, where 1 is Monday.
const char16_t* const kDayNames[] = {u"星期一", u"星期二", u"星期三", u"星期四",
                                     u"星期五", u"星期六", u"星期日"};
// Indexed by month - 1.
const char16_t* const kMonthNames[] = {u"一月", u"二月", u"三月", u"四月", u"五月",   u"六月",
                                       u"七月", u"八月", u"九月", u"十月", u"十一月", u"十二月"};

// Pads to at least two digits and keeps longer numbers whole: 5 gives "05", 123 gives "123".
QString Two(int v) {
    return QString::number(v).rightJustified(2, u'0');
}

// Checks the bounds before comparing, so a word near the end of the picture does not match.
bool StartsNoCase(QStringView s, qsizetype i, QLatin1StringView word) {
    return i + word.size() <= s.size() && EqualsAsciiNoCase(s.mid(i, word.size()), word);
}

}  // namespace

QString FormatDateTimePicture(const QDateTime& dateTime, QStringView picture) {
    const QDate date = dateTime.date();
    const QTime time = dateTime.time();
    // An am/pm specifier anywhere makes hours count to twelve.
    bool twelve = false;
    // The picture is scanned first because hours can come before the am/pm marker.
    for (qsizetype i = 0; i < picture.size(); ++i) {
        if (StartsNoCase(picture, i, QLatin1StringView("am/pm")) ||
            StartsNoCase(picture, i, QLatin1StringView("a/p")) ||
            StartsNoCase(picture, i, QLatin1StringView("ampm")))
            twelve = true;
    }
    QString out;
    bool afterHour = false;
    for (qsizetype i = 0; i < picture.size();) {
        const QChar c = picture[i];
        // Only ASCII letters are lowered here; other characters stay as they are.
        const char16_t lower = (c.unicode() >= u'A' && c.unicode() <= u'Z') ? c.unicode() + 32 : c.unicode();
        qsizetype run = 1;
        // run counts how many following characters equal this one, ignoring case.
        while (i + run < picture.size() && picture[i + run].toLower() == QChar(lower))
            ++run;
        bool wasHour = false;
        if (IsQuote(c)) {
            const qsizetype close = picture.indexOf(c, i + 1);
            const qsizetype end = close < 0 ? picture.size() : close;
            out += picture.mid(i + 1, end - i - 1);
            // Jumps past the closing quote; an unclosed quote moves i past the end and ends the
            // loop.
            i = end + 1;
            continue;
        }
        if (lower == u'a') {
            const int hour = time.hour();
            if (StartsNoCase(picture, i, QLatin1StringView("am/pm"))) {
                // The marker's case follows its first letter: "Am/pm" gives "AM" or "PM".
                const bool upper = c == u'A';
                out += hour < 12 ? (upper ? QStringLiteral("AM") : QStringLiteral("am"))
                                 : (upper ? QStringLiteral("PM") : QStringLiteral("pm"));
                i += 5;
                continue;
            }
            if (StartsNoCase(picture, i, QLatin1StringView("a/p"))) {
                out += hour < 12 ? (c == u'A' ? u'A' : u'a') : (c == u'A' ? u'P' : u'p');
                i += 3;
                continue;
            }
            if (StartsNoCase(picture, i, QLatin1StringView("ampm"))) {
                out += hour < 12 ? QStringLiteral("上午") : QStringLiteral("下午");
                i += 4;
                continue;
            }
            // An "a" that starts none of the markers is copied.
            out += c;
            ++i;
            continue;
        }
        switch (lower) {
            case u'c':
                out += FormatDateTime(dateTime);
                // Each "c" is formatted on its own.
                run = 1;
                break;
            case u'd':
                // d gives the day, dd the padded day, ddd or dddd the day name, ddddd the short
                // date and six or more the long date; a seventh "d" starts a new run.
                if (run == 1) {
                    out += QString::number(date.day());
                } else if (run == 2) {
                    out += Two(date.day());
                } else if (run <= 4) {
                    out += QString::fromUtf16(kDayNames[date.dayOfWeek() - 1]);
                } else if (run == 5) {
                    out += FormatShortDate(date);
                } else {
                    out += FormatLongDate(date);
                    run = 6;
                }
                break;
            case u'm':
                // After an hour, with only spaces or colons between, m means minutes, so "hh:mm"
                // gives hours and minutes.
                if (afterHour) {
                    run = qMin<qsizetype>(run, 2);
                    out += run == 1 ? QString::number(time.minute()) : Two(time.minute());
                } else if (run == 1) {
                    out += QString::number(date.month());
                } else if (run == 2) {
                    out += Two(date.month());
                } else {
                    // mmm and mmmm both give the month name; longer runs are taken four characters
                    // at a time.
                    out += QString::fromUtf16(kMonthNames[date.month() - 1]);
                    run = qMin<qsizetype>(run, 4);
                }
                break;
            case u'y':
                // y and yy both give the last two digits of the year; yyy and longer give four
                // digits, taken four characters at a time.
                if (run <= 2) {
                    out += Two(date.year() % 100);
                } else {
                    out += QString::number(date.year()).rightJustified(4, u'0');
                    run = qMin<qsizetype>(run, 4);
                }
                break;
            case u'h': {
                run = qMin<qsizetype>(run, 2);
                int hour = time.hour();
                // In twelve-hour form 0 becomes 12 and 13 becomes 1.
                if (twelve) {
                    hour %= 12;
                    if (hour == 0)
                        hour = 12;
                }
                out += run == 1 ? QString::number(hour) : Two(hour);
                wasHour = true;
                break;
            }
            case u'n':
                run = qMin<qsizetype>(run, 2);
                out += run == 1 ? QString::number(time.minute()) : Two(time.minute());
                break;
            case u's':
                run = qMin<qsizetype>(run, 2);
                out += run == 1 ? QString::number(time.second()) : Two(time.second());
                break;
            case u'z':
                // z and zz give unpadded milliseconds; three or more give three padded digits
                // ("007") and consume three characters.
                if (run >= 3) {
                    out += QString::number(time.msec()).rightJustified(3, u'0');
                    run = 3;
                } else {
                    out += QString::number(time.msec());
                }
                break;
            case u't':
                run = qMin<qsizetype>(run, 2);
                // t gives the short time; tt and longer give the long time, taken two characters
                // at a time.
                out += run == 1 ? FormatShortTime(time) : FormatLongTime(time);
                break;
            case u'/':
                // Each "/" becomes the date separator "-".
                out += u'-';
                run = 1;
                break;
            // Everything else, including ":" and spaces, is copied one character at a time.
            default:
                out += c;
                run = 1;
                break;
        }
        // The minutes reading of m survives spaces and colons only: "h:m" shows minutes, while
        // "h-m" shows the month.
        if (wasHour) {
            afterHour = true;
        } else if (lower != u' ' && lower != u':') {
            afterHour = false;
        }
        i += run;
    }
    return out;
}

}  // namespace tovana::formula
