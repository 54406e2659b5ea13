#pragma once
// Amounts and dates in uppercase Chinese numerals (人民币大写), as printed on financial
// and delivery documents.
#include <QString>
#include <QStringView>

namespace tovana::formula {

// The amount text in uppercase numerals: "12.5" gives 拾贰元伍角整, "1000001" gives
// 壹佰万零壹元整, "-0.05" gives 负零伍分. Works on the digits as written (so "12.50" and
// "12.5" agree, and only the lower sixteen integer digits are converted); a number written
// with an exponent is first written out in plain digits. Throws AppError when the text is
// not a number.
QString SmallToBig(const QString& amount);

// The date "yyyy?mm?dd" (exactly ten GBK bytes, any separators) in Chinese numerals laid
// out by the pattern: DateToChi("2008-05-12", u"YYYY年MM月DD日") gives 贰零零捌年零伍月壹拾贰日.
// Throws AppError "日期源串长度不对，应为十位长度。" for a date of another length, and a
// conversion error for a non-digit in year, month or day. A month or day out of range
// reads "ERROR".
QString DateToChi(const QString& date, QStringView pattern);

}  // namespace tovana::formula
