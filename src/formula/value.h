#pragma once
// Formula values. Every value is a string: a text starts with the marker "'" (the text abc
// is held as 'abc, the empty text as a lone "'"), anything else is meant to be a decimal
// number and keeps the form in which it was written ("007" stays "007"). Numbers computed by
// the language are written with five decimals. Truth values are "'TRUE" and "'FALSE".
#include <QString>
#include <QStringView>

#include <optional>

#include "common/text_utils.h"

namespace tovana::formula {

inline constexpr QChar kTextMarker = u'\'';

inline bool IsText(QStringView value) {
    return !value.isEmpty() && value.front() == kTextMarker;
}
inline QString MarkText(const QString& content) {
    return kTextMarker + content;
}
// Marks a value unless it is a text already.
inline QString MarkOnce(const QString& value) {
    return IsText(value) ? value : MarkText(value);
}
// Removes the marker when the value starts with it.
inline QString Unmark(const QString& value) {
    return IsText(value) ? value.mid(1) : value;
}
inline QStringView UnmarkView(QStringView value) {
    return IsText(value) ? value.mid(1) : value;
}

QString TruthValue(bool truth);

// ASCII-only case folding, as the language compares names and truth words.
bool EqualsAsciiNoCase(QStringView text, QLatin1StringView word);

// Reads the whole text as a decimal floating-point number in extended precision: leading
// blanks, a sign, digits with "." as the decimal point and an optional exponent. Nothing
// when the text is not such a number or does not fit the extended range.
std::optional<long double> ParseNumber(QStringView text);

// Reads an integer literal (leading blanks, a sign, decimal digits; 32-bit range).
std::optional<int> ParseIntLiteral(QStringView text);

// The integer written before the first "." of the text; nothing when that is not one.
std::optional<int> IntegerPartOf(QStringView text);

// The form of every computed number: fixed point with exactly five decimals, rounded half
// away from zero on the value's first 18 significant digits ("3.00000", "-1.50000").
// A number with more than 18 integer digits is written as mantissa and exponent ("1E20").
// Throws FormulaError for an infinite or undefined result.
QString WriteComputed(long double value);

// Significant decimal digits of a non-negative finite value: `count` digits (rounded to
// nearest) and the exponent e with value = 0.d1d2... x 10^e. Zero gives all zeros, e = 0.
void DecimalDigits(long double value, int count, char* digits, int* exponent);

// The mantissa-and-exponent form of such digits: "1.5E20", "-1E-5" (trailing zeros of the
// mantissa dropped).
QString ScientificText(bool negative, const char* digits, int count, int exponent);

// Rounds a digit string (count digits) half up at position `keep`; returns true when the
// carry ran out of the first digit (the caller then has a leading 1 and a larger exponent).
bool RoundDigitsHalfUp(char* digits, int count, int keep);

}  // namespace tovana::formula
