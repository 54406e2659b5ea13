/*
 * Converts dates and times to the process's display texts and to the database's fixed form, and
 * reads both back. ParseDateTime splits a text at its first blank and passes each side to
 * ParseDatePart or ParseTimePart; these match a pattern and then let QDate or QTime reject
 * impossible values. ToDbDateTime writes the stored form digit by digit. FromDbDateTime and
 * WallClockFromDbDateTime first try StoredFormParts, a direct reader of exactly that form, and
 * fall back to Qt's format parsers.
 */
#include "common/datetime_format.h"

#include <QRegularExpression>

#include <utility>

namespace tovana {

QString FormatShortDate(const QDate& date) {
    return date.toString(QStringLiteral("yyyy-M-d"));
}

QString FormatLongDate(const QDate& date) {
    return date.toString(QStringLiteral("yyyy年M月d日"));
}

QString FormatLongTime(const QTime& time) {
    return time.toString(QStringLiteral("h:mm:ss"));
}

QString FormatShortTime(const QTime& time) {
    return time.toString(QStringLiteral("h:mm"));
}

QString FormatDateTime(const QDateTime& dateTime) {
    QString text = FormatShortDate(dateTime.date());
    // Midnight counts as no time, so 2026-1-5 00:00:00 gives "2026-1-5", which ParseDateTime reads
    // back as the same value.
    if (dateTime.time() != QTime(0, 0))
        text += QLatin1Char(' ') + FormatLongTime(dateTime.time());
    return text;
}

namespace {

std::optional<QDate> ParseDatePart(const QString& text) {
    static const QRegularExpression re(QStringLiteral("^(\\d{1,4})-(\\d{1,2})(?:-(\\d{1,2}))?$"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    int year, month, day;
    // With only two numbers they are month and day of the current year, so "3-14" is March 14. A
    // first number of three or four digits would be a year, so it is refused.
    if (m.captured(3).isEmpty()) {
        year = QDate::currentDate().year();
        month = m.captured(1).toInt();
        day = m.captured(2).toInt();
        if (m.captured(1).size() > 2)
            return std::nullopt;
    } else {
        year = m.captured(1).toInt();
        // A year of one or two digits joins the current century: in 2026, "26-1-5" gives 2000 + 26
        // = 2026.
        if (m.captured(1).size() <= 2)
            year += QDate::currentDate().year() / 100 * 100;
        month = m.captured(2).toInt();
        day = m.captured(3).toInt();
    }
    if (year < 1)
        return std::nullopt;
    // QDate refuses impossible days, so "2026-2-30" gives nothing rather than a rolled-over date.
    QDate date(year, month, day);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

std::optional<QTime> ParseTimePart(const QString& text) {
    static const QRegularExpression re(
        QStringLiteral("^(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2})(?:\\.(\\d{1,3}))?)?$"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    // The fraction is padded on the right to milliseconds: ".5" becomes "500" (500 ms) and ".05"
    // becomes "050" (50 ms).
    const int msec = m.captured(4).isEmpty() ? 0 : m.captured(4).leftJustified(3, QLatin1Char('0')).toInt();
    QTime time(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), msec);
    if (!time.isValid())
        return std::nullopt;
    return time;
}

}  // namespace

std::optional<QDateTime> ParseDateTime(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    const qsizetype blank = t.indexOf(QLatin1Char(' '));
    if (blank < 0) {
        // Without a blank, a colon marks a time alone, which goes on the zero date 1899-12-30; any
        // other text is read as a date at midnight.
        if (t.contains(QLatin1Char(':'))) {
            const auto time = ParseTimePart(t);
            if (!time)
                return std::nullopt;
            return QDateTime(QDate(1899, 12, 30), *time);
        }
        const auto date = ParseDatePart(t);
        if (!date)
            return std::nullopt;
        return QDateTime(*date, QTime(0, 0));
    }
    const auto date = ParseDatePart(t.left(blank));
    const auto time = ParseTimePart(t.mid(blank + 1).trimmed());
    if (!date || !time)
        return std::nullopt;
    return QDateTime(*date, *time);
}

bool IsDateTimeText(const QString& text) {
    return ParseDateTime(text).has_value();
}

QString ToDbDateTime(const QDateTime& dateTime) {
    if (!dateTime.isValid())
        return {};
    // Formatted by hand: bulk writes store thousands of them, and the general formatter
    // costs several times more.
    const QDate d = dateTime.date();
    const QTime t = dateTime.time();
    // The digit writer below only fills four year digits, so years outside 1..9999 go to Qt's
    // formatter.
    if (d.year() < 1 || d.year() > 9999)
        return dateTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    char text[20];
    // Writes value as exactly `digits` digits, filling from the right: put(5, 3, 2) writes "03"
    // into positions 5 and 6.
    const auto put = [&text](int at, int value, int digits) {
        for (int i = digits - 1; i >= 0; --i, value /= 10)
            text[at + i] = static_cast<char>('0' + value % 10);
    };
    put(0, d.year(), 4);
    text[4] = '-';
    put(5, d.month(), 2);
    text[7] = '-';
    put(8, d.day(), 2);
    text[10] = ' ';
    put(11, t.hour(), 2);
    text[13] = ':';
    put(14, t.minute(), 2);
    text[16] = ':';
    put(17, t.second(), 2);
    return QString::fromLatin1(text, 19);
}

namespace {

// The date and time of the stored form "yyyy-MM-dd HH:mm:ss" (or the date alone), read
// directly; nothing for any other text.
std::optional<std::pair<QDate, QTime>> StoredFormParts(const QString& t) {
    const auto number = [&t](qsizetype from, qsizetype count) {
        int v = 0;
        for (qsizetype i = from; i < from + count; ++i) {
            const char16_t c = t.at(i).unicode();
            if (c < u'0' || c > u'9')
                return -1;
            v = v * 10 + (c - u'0');
        }
        return v;
    };
    // The shape is checked before any digit is read. A length of 10 or 19 makes positions 4 and 7
    // exist, and positions 10, 13 and 16 are read only when the length is 19.
    if ((t.size() == 19 || t.size() == 10) && t.at(4) == u'-' && t.at(7) == u'-' &&
        (t.size() == 10 || (t.at(10) == u' ' && t.at(13) == u':' && t.at(16) == u':'))) {
        const QDate date(number(0, 4), number(5, 2), number(8, 2));
        const QTime time = t.size() == 10 ? QTime(0, 0) : QTime(number(11, 2), number(14, 2), number(17, 2));
        // A non-digit in the year gives -1, which QDate would accept as a year before the common
        // era; the year is therefore required to be positive.
        if (date.isValid() && time.isValid() && number(0, 4) > 0)
            return std::pair{date, time};
    }
    return std::nullopt;
}

}  // namespace

std::optional<QDateTime> FromDbDateTime(const QString& text) {
    const QString t = text.trimmed();
    if (const auto parts = StoredFormParts(t))
        return QDateTime(parts->first, parts->second);
    // Texts the direct reader refuses go to Qt's parsers of the same two forms: the full form
    // first, then the date alone.
    QDateTime dt = QDateTime::fromString(t, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!dt.isValid()) {
        const QDate d = QDate::fromString(t, QStringLiteral("yyyy-MM-dd"));
        if (!d.isValid())
            return std::nullopt;
        dt = QDateTime(d, QTime(0, 0));
    }
    return dt;
}

std::optional<QDateTime> WallClockFromDbDateTime(const QString& text) {
    const QString t = text.trimmed();
    if (const auto parts = StoredFormParts(t))
        return QDateTime(parts->first, parts->second, Qt::UTC);
    const std::optional<QDateTime> local = FromDbDateTime(text);
    if (!local)
        return std::nullopt;
    return QDateTime(local->date(), local->time(), Qt::UTC);
}

QString TimeStampText(const QDateTime& dateTime) {
    // Gives 17 digits including milliseconds: 2026-01-05 09:05:07.042 gives "20260105090507042".
    return dateTime.toString(QStringLiteral("yyyyMMddHHmmsszzz"));
}

}  // namespace tovana
