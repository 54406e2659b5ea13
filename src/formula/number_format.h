#pragma once
// Display formats: the number picture of an element's "数字格式" and the date-time picture
// used for date items.
#include <QDateTime>
#include <QString>
#include <QStringView>

namespace tovana::formula {

// The shared display formatter. Returns the value formatted with the format, or the value
// unchanged unless the format (trimmed) has 1 to 223 characters and the value reads as a
// number. A format ending in "%" shows the value times 100 followed by "%", and an empty
// text when that reads as zero.
QString FormatNumberText(const QString& value, QStringView format);

// The number picture alone (no percent rule):
//   0 a digit always shown, # a digit shown when significant, "." the decimal point,
//   "," anywhere: thousands grouping, E+ E- e+ e- an exponent (followed by up to four 0s
//   for its least number of digits), 'text' and "text" copied as they are, any other
//   character copied; up to three sections "positive;negative;zero" (an empty section
//   falls back to the first; a negative value shown through the first section gets a
//   "-"). Rounds half away from zero to the decimals shown; a value that rounds to zero is
//   shown through the zero section. More than 18 integer digits without an exponent in the
//   picture: mantissa and exponent with 15 digits.
QString FormatNumberPicture(long double value, QStringView picture);

// A date-time picture: d dd ddd dddd (day, day names), m mm mmm mmmm (month; minutes right
// after an hour), yy yyyy, h hh, n nn (minutes), s ss, z zzz, am/pm a/p ampm, c (short date
// and time), ddddd dddddd (short, long date), t tt (short, long time), "/" the date
// separator "-", ":" the time separator, 'text' and "text" literal. Letters in any case.
QString FormatDateTimePicture(const QDateTime& dateTime, QStringView picture);

}  // namespace tovana::formula
