/*
 * Trims, pads, splits and parses short texts and turns font styles into bits and back; each
 * function works only on its arguments.
 */
#include "common/text_utils.h"

namespace tovana {

QStringView TrimBlanks(QStringView text) {
    qsizetype b = 0;
    qsizetype e = text.size();
    // Both ends are walked inward; an all-blank text leaves b equal to e and gives an empty view.
    while (b < e && IsBlank(text[b]))
        ++b;
    while (e > b && IsBlank(text[e - 1]))
        --e;
    return text.mid(b, e - b);
}

QString WithoutOuterBlanks(const QString& text) {
    const QStringView trimmed = TrimBlanks(QStringView(text));
    // When nothing was trimmed the original string is returned, sharing its data.
    return trimmed.size() == text.size() ? text : trimmed.toString();
}

QString WithoutLeadingBlanks(const QString& text) {
    qsizetype start = 0;
    while (start < text.size() && IsBlank(text[start]))
        ++start;
    return text.mid(start);
}

QString PadZero(qint64 number, int width) {
    // The number is cut before it is padded: PadZero(7, 3) gives "007", PadZero(12345, 3) gives
    // "123".
    return QString::number(number).left(width).rightJustified(width, QLatin1Char('0'));
}

QStringList SplitToList(const QString& text, QChar separator) {
    // Splitting an empty text would give one empty part; this gives no parts instead.
    if (text.isEmpty())
        return {};
    return text.split(separator, Qt::KeepEmptyParts);
}

QStringList SplitToStrings(const QString& text, QChar separator, bool namesOnly) {
    QStringList result;
    for (QString part : text.split(separator, Qt::KeepEmptyParts)) {
        if (namesOnly) {
            const qsizetype eq = part.indexOf(QLatin1Char('='));
            if (eq >= 0)
                part.truncate(eq);
        }
        part = part.trimmed();
        if (!part.isEmpty())
            result << part;
    }
    return result;
}

int ColumnLetterIndex(QChar letter) {
    return letter.toUpper().unicode() - u'A';
}

QString FormatElapsed(qint64 milliseconds) {
    if (milliseconds < 0)
        milliseconds = 0;
    const qint64 minutes = milliseconds / 60000;
    const qint64 rest = milliseconds % 60000;
    // Minutes take at least two digits but are never cut: 61234 ms gives "01分01秒234毫秒", and 125
    // minutes keep all three digits.
    return PadZero(minutes, qMax(2, static_cast<int>(QString::number(minutes).size()))) +
           QStringLiteral("分") + PadZero(rest / 1000, 2) + QStringLiteral("秒") + PadZero(rest % 1000, 3) +
           QStringLiteral("毫秒");
}

bool ParseIntText(const QString& text, qint64* value) {
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    bool ok = false;
    const qint64 v = t.toLongLong(&ok, 10);
    // The value is written only on success; text that is not an integer or overflows 64 bits
    // leaves it unchanged.
    if (ok && value)
        *value = v;
    return ok;
}

bool IsIntText(const QString& text) {
    return ParseIntText(text);
}

QString BoolLetter(bool flag) {
    return flag ? QStringLiteral("T") : QStringLiteral("F");
}

bool FlagIsTrue(const QString& text) {
    if (text.isEmpty())
        return false;
    const QChar c = text.at(0);
    // Only the first character counts, so "Yes" and "true" read as true and an empty text as
    // false.
    return c == u'T' || c == u't' || c == u'Y' || c == u'y';
}

int FontStyleBits(const QFont& font) {
    return (font.bold() ? 1 : 0) | (font.italic() ? 2 : 0) | (font.underline() ? 4 : 0) |
           (font.strikeOut() ? 8 : 0);
}

void ApplyFontStyleBits(QFont& font, int bits) {
    font.setBold(bits & 1);
    font.setItalic(bits & 2);
    font.setUnderline(bits & 4);
    font.setStrikeOut(bits & 8);
}

QString CopyFrom(const QString& text, int position) {
    // Positions below 1 count as 1; a position past the end gives an empty text.
    if (position < 1)
        position = 1;
    return text.mid(position - 1);
}

QString DropRight(const QString& text, int count) {
    if (count <= 0)
        return text;
    // A count equal to the size also gives an empty text, through left(0).
    if (text.size() < count)
        return {};
    return text.left(text.size() - count);
}

}  // namespace tovana
