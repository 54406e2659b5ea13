#pragma once
// The process date and time formats. Every conversion between a date and a text in the
// program goes through these functions:
//   short date "yyyy-M-d" (separator "-"), long date "yyyy年M月d日",
//   long time "h:mm:ss", short time "h:mm" (separator ":").
// The database stores date-times in the fixed form "YYYY-MM-DD HH:MM:SS".
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

#include <optional>

namespace tovana {

QString FormatShortDate(const QDate& date);  // 2026-1-5
QString FormatLongDate(const QDate& date);   // 2026年1月5日
QString FormatLongTime(const QTime& time);   // 9:05:07
QString FormatShortTime(const QTime& time);  // 9:05
// Date, a blank and the long time; the time is left out when it is midnight.
QString FormatDateTime(const QDateTime& dateTime);

// Reads a date-time written in the process formats: "yyyy-M-d", optionally followed by a
// blank and "h:mm" or "h:mm:ss" (also with ".zzz"), or a time alone (on the zero date
// 1899-12-30). Two-digit years count in the current century; a missing year is this year.
// Leading and trailing blanks are ignored. Returns nothing when the text is not one.
std::optional<QDateTime> ParseDateTime(const QString& text);

// True when ParseDateTime reads the text.
bool IsDateTimeText(const QString& text);

// The database form "YYYY-MM-DD HH:MM:SS" and back (also accepts a date alone).
QString ToDbDateTime(const QDateTime& dateTime);
std::optional<QDateTime> FromDbDateTime(const QString& text);
// The date and time of FromDbDateTime as a wall-clock value without a time zone (UTC), for
// formatting only: reading it needs no look-up of the local zone (printing formats one
// per page).
std::optional<QDateTime> WallClockFromDbDateTime(const QString& text);

// "YYYYMMDDHHNNSSZZZ", the stamp used in scratch file names.
QString TimeStampText(const QDateTime& dateTime);

}  // namespace tovana
