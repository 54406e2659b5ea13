#pragma once
// Small text and number operations shared by every subsystem.
#include <QFont>
#include <QString>
#include <QStringList>

namespace tovana {

// Blank: a space or a control character (CR, LF, tab...), the characters trimming removes.
inline bool IsBlank(QChar c) {
    return c.unicode() <= 0x20;
}
// The text without blanks at both ends (a view into it).
QStringView TrimBlanks(QStringView text);
// The same as a text of its own, and the text without blanks at its start.
QString WithoutOuterBlanks(const QString& text);
QString WithoutLeadingBlanks(const QString& text);

// Decimal text of the number cut to its first `width` characters, left-filled with "0".
QString PadZero(qint64 number, int width);

// Parts of the text between occurrences of the separator, the last part included;
// an empty list for an empty text.
QStringList SplitToList(const QString& text, QChar separator);

// Parts of the text split at the separator; with namesOnly each part keeps only what
// precedes its first "="; parts are trimmed and empty ones dropped.
QStringList SplitToStrings(const QString& text, QChar separator, bool namesOnly = false);

// Upper-cased letter minus "A" (A gives 0).
int ColumnLetterIndex(QChar letter);

// "MM分SS秒ZZZ毫秒".
QString FormatElapsed(qint64 milliseconds);

// Reads a decimal 64-bit integer (optional sign, blanks around it allowed).
bool ParseIntText(const QString& text, qint64* value = nullptr);
// False for blank text, else whether ParseIntText reads it.
bool IsIntText(const QString& text);

// The one-character flags of the template tables: "T"/"F" written, and read as true
// when the first character is T, t, Y or y.
QString BoolLetter(bool flag);
bool FlagIsTrue(const QString& text);

// Font style as bits: bold 1, italic 2, underline 4, strike-out 8; and back.
int FontStyleBits(const QFont& font);
void ApplyFontStyleBits(QFont& font, int bits);

// The text from a 1-based position to its end.
QString CopyFrom(const QString& text, int position);

// The text without its last `count` characters; empty when it is shorter.
QString DropRight(const QString& text, int count);

template <typename T>
constexpr T Clamp(T value, T low, T high) {
    if (value < low)
        return low;
    if (value > high)
        return high;
    return value;
}

}  // namespace tovana
