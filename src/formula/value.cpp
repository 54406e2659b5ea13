/*
 * Converts between the language's number texts and long double. ParseNumber reads a text through
 * an exact fast path (at most 19 significant digits over an exact power of ten) or otherwise
 * through strtold in the C locale. WriteComputed writes results with five decimals, rounding small
 * magnitudes directly and other values through DecimalDigits and RoundDigitsHalfUp.
 * ScientificText, DecimalDigits and RoundDigitsHalfUp are also used by the number formatter.
 */
#include "formula/value.h"

#include <locale.h>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/errors.h"

namespace tovana::formula {
namespace {

// Powers of ten that long double holds exactly (5^27 < 2^64).
constexpr int kExactPowers = 28;
// Filled once on the first call; initializing a function-local static is thread-safe in C++.
const long double* Pow10Table() {
    static long double table[kExactPowers] = {};
    static const bool filled = [] {
        long double p = 1.0L;
        for (int i = 0; i < kExactPowers; ++i) {
            table[i] = p;
            p *= 10.0L;
        }
        return true;
    }();
    (void)filled;
    return table;
}

// strtold/snprintf follow the process locale; numbers here always use ".".
locale_t CLocale() {
    // Created once and kept for the life of the process; strtold_l and DecimalDigits' uselocale
    // both use it.
    static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

// Only ASCII digits count; other Unicode digits reject the number.
bool IsDigit(QChar c) {
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

}  // namespace

// Truth values are marked texts.
QString TruthValue(bool truth) {
    return truth ? QStringLiteral("'TRUE") : QStringLiteral("'FALSE");
}

// Only a to z are folded, so any other character must match exactly.
bool EqualsAsciiNoCase(QStringView text, QLatin1StringView word) {
    if (text.size() != word.size())
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char16_t c = text[i].unicode();
        if (c >= u'a' && c <= u'z')
            c = static_cast<char16_t>(c - u'a' + u'A');
        char16_t w = word[i].unicode();
        if (w >= u'a' && w <= u'z')
            w = static_cast<char16_t>(w - u'a' + u'A');
        if (c != w)
            return false;
    }
    return true;
}

std::optional<long double> ParseNumber(QStringView text) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && IsBlank(text[i]))
        ++i;
    // strtold gets the text from the sign onwards.
    const qsizetype start = i;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    quint64 mantissa = 0;
    int mantissaDigits = 0;  // significant digits gathered into `mantissa`
    int digits = 0;
    int fractionDigits = 0;
    bool exact = true;  // the fast conversion below is exact
    while (i < n && IsDigit(text[i])) {
        const int d = text[i].unicode() - u'0';
        // Leading zeros do not use up the 19 digits: "007" gives mantissa 7.
        if (mantissaDigits > 0 || d != 0) {
            // Nineteen decimal digits always fit in quint64; a further digit makes the fast path
            // inexact.
            if (mantissaDigits < 19) {
                mantissa = mantissa * 10 + static_cast<quint64>(d);
                ++mantissaDigits;
            } else {
                exact = false;
            }
        }
        ++digits;
        ++i;
    }
    if (i < n && text[i] == u'.') {
        ++i;
        while (i < n && IsDigit(text[i])) {
            const int d = text[i].unicode() - u'0';
            if (mantissaDigits < 19) {
                // Fraction zeros before the first significant digit still count as decimals:
                // "0.05" gives mantissa 5 over 10^2.
                if (mantissaDigits > 0 || d != 0) {
                    mantissa = mantissa * 10 + static_cast<quint64>(d);
                    ++mantissaDigits;
                }
                ++fractionDigits;
            } else {
                exact = false;
            }
            ++digits;
            ++i;
        }
    }
    // At least one digit is needed, so "." and "-" fail while ".5" and "5." are read.
    if (digits == 0)
        return std::nullopt;
    // Any exponent sends the text to strtold, and it must have at least one digit.
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        exact = false;
        ++i;
        if (i < n && (text[i] == u'+' || text[i] == u'-'))
            ++i;
        if (i >= n || !IsDigit(text[i]))
            return std::nullopt;
        while (i < n && IsDigit(text[i]))
            ++i;
    }
    // Anything left over, trailing blanks included, rejects the text.
    if (i != n)
        return std::nullopt;
    // Both operands are exact, so the single division rounds only once: "12.5" is 125 / 10.
    if (exact && fractionDigits < kExactPowers) {
        long double v = static_cast<long double>(mantissa) / Pow10Table()[fractionDigits];
        return negative ? -v : v;
    }
    const QByteArray latin = text.mid(start).toLatin1();
    char* end = nullptr;
    errno = 0;
    const long double v = strtold_l(latin.constData(), &end, CLocale());
    // strtold must consume the whole text, and a result that overflows to infinity is rejected.
    if (end != latin.constData() + latin.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::optional<int> ParseIntLiteral(QStringView text) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && IsBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    // An empty text or a lone sign is not a literal.
    if (i >= n)
        return std::nullopt;
    qint64 v = 0;
    for (; i < n; ++i) {
        if (!IsDigit(text[i]))
            return std::nullopt;
        v = v * 10 + (text[i].unicode() - u'0');
        // The bound 2^31 stops growth early and still admits -2147483648; +2147483648 is refused
        // below.
        if (v > 2147483648LL)
            return std::nullopt;
    }
    if (negative)
        v = -v;
    if (v > 2147483647LL)
        return std::nullopt;
    return static_cast<int>(v);
}

std::optional<int> IntegerPartOf(QStringView text) {
    const qsizetype dot = text.indexOf(u'.');
    // "12.7" gives 12 and "-3.5" gives -3, while ".5" gives nothing because the part before the
    // point is empty.
    return ParseIntLiteral(dot < 0 ? text : text.left(dot));
}

// Trailing zeros are dropped but one digit always stays; the exponent is lowered by one because
// the digits mean 0.d1d2..., while the text puts the point after d1: "15" with exponent 21 gives
// "1.5E20".
QString ScientificText(bool negative, const char* digits, int count, int exponent) {
    int last = count;
    while (last > 1 && digits[last - 1] == '0')
        --last;
    QString out;
    if (negative)
        out += u'-';
    out += QLatin1Char(digits[0]);
    if (last > 1) {
        out += u'.';
        out += QLatin1StringView(digits + 1, last - 1);
    }
    out += u'E';
    out += QString::number(exponent - 1);
    return out;
}

void DecimalDigits(long double value, int count, char* digits, int* exponent) {
    if (value == 0.0L) {
        memset(digits, '0', static_cast<size_t>(count));
        *exponent = 0;
        return;
    }
    // "d.ddd...e+XX"; the character after the first digit is the decimal point.
    char buffer[96];
    // uselocale changes only the calling thread's locale and is restored right after formatting.
    const locale_t previous = uselocale(CLocale());
    // The %Le form with count - 1 decimals gives count significant digits rounded by the C
    // library.
    snprintf(buffer, sizeof buffer, "%.*Le", count - 1, value);
    uselocale(previous);
    // The value is non-negative, so the first character is the leading digit and buffer + 2 skips
    // the point.
    digits[0] = buffer[0];
    const char* p = buffer + 2;
    for (int i = 1; i < count; ++i)
        digits[i] = *p++;
    // Adding one converts d.ddd x 10^x into 0.dddd x 10^(x+1): 12.5 prints "1.25e+01" and gives
    // exponent 2.
    while (*p && *p != 'e')
        ++p;
    *exponent = (*p == 'e' ? atoi(p + 1) : 0) + 1;
}

bool RoundDigitsHalfUp(char* digits, int count, int keep) {
    // With keep at or past count there is nothing to drop.
    if (keep >= count)
        return false;
    // With keep below 0 the value is under a tenth of the kept unit, so every digit is cleared and
    // nothing rounds up.
    const bool up = keep >= 0 && digits[keep] >= '5';
    for (int i = keep < 0 ? 0 : keep; i < count; ++i)
        digits[i] = '0';
    if (!up)
        return false;
    // The carry runs through 9s: "1995" with keep 3 becomes "2000"; with keep 0 and a first digit
    // of 5 or more it runs out at once.
    for (int i = keep - 1; i >= 0; --i) {
        if (digits[i] != '9') {
            ++digits[i];
            return false;
        }
        digits[i] = '0';
    }
    return true;
}

namespace {

// Writes five low digits, the point and at least one integer digit: 150000 gives "1.50000", -5
// gives "-0.00005".
QString WriteScaledInteger(qint64 scaled) {
    // scaled = value x 100000
    char buffer[32];
    char* end = buffer + sizeof buffer;
    char* p = end;
    const bool negative = scaled < 0;
    quint64 u = negative ? static_cast<quint64>(-scaled) : static_cast<quint64>(scaled);
    for (int i = 0; i < 5; ++i) {
        *--p = static_cast<char>('0' + u % 10);
        u /= 10;
    }
    *--p = '.';
    do {
        *--p = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u);
    if (negative)
        *--p = '-';
    return QString::fromLatin1(p, end - p);
}

}  // namespace

QString WriteComputed(long double value) {
    if (!std::isfinite(value))
        throw FormulaError(QStringLiteral("语法"));
    const long double magnitude = fabsl(value);
    if (magnitude < 1e6L) {
        // Fast path: below 10^6 the first 18 significant digits reach at least 11 decimals,
        // so rounding value x 10^5 directly agrees with rounding those digits, except for a
        // fraction close to one half, which takes the digit path below.
        const long double scaled = value * 100000.0L;
        const long double fraction = fabsl(scaled - truncl(scaled));
        // Fractions within 1e-6 of one half go to the digit path, where rounding of the decimal
        // digits decides instead of the binary product.
        if (fabsl(fraction - 0.5L) > 1e-6L) {
            // roundl rounds half away from zero; below 10^6 the scaled value stays under 10^11 and
            // fits qint64.
            const qint64 r = static_cast<qint64>(roundl(scaled));
            return WriteScaledInteger(r);
        }
    }
    constexpr int kDigits = 18;
    char digits[kDigits + 1];
    int exponent = 0;
    DecimalDigits(magnitude, kDigits, digits, &exponent);
    // Keeps every integer digit plus five decimals: 2.000005 has exponent 1 and keep 6, and digit
    // '5' rounds up to 2.00001.
    if (RoundDigitsHalfUp(digits, kDigits, exponent + 5)) {
        memmove(digits + 1, digits, kDigits - 1);
        digits[0] = '1';
        ++exponent;
    }
    // Over 18 integer digits the mantissa-and-exponent form is written, without decimals.
    if (exponent > kDigits)
        return ScientificText(value < 0, digits, kDigits, exponent);
    QString out;
    bool allZero = true;
    for (int i = 0; i < kDigits; ++i)
        allZero = allZero && digits[i] == '0';
    // A value that rounds to zero is written "0.00000" without a minus.
    if (value < 0 && !allZero)
        out += u'-';
    // Digit k of the string stands for 10^(exponent - 1 - k).
    auto digitAt = [&](int power) -> char {
        const int k = exponent - 1 - power;
        return (k >= 0 && k < kDigits) ? digits[k] : '0';
    };
    // Values below 1 get a single integer zero.
    if (exponent <= 0) {
        out += u'0';
    } else {
        for (int p = exponent - 1; p >= 0; --p)
            out += QLatin1Char(digitAt(p));
    }
    out += u'.';
    // Exactly five decimals, padded with zeros past the 18 digits.
    for (int p = -1; p >= -5; --p)
        out += QLatin1Char(digitAt(p));
    return out;
}

}  // namespace tovana::formula
