/*
 * Holds the named header values as an ordered list of pairs and answers formula data items from
 * them. Lookup uses Find to take the first exact, case-sensitive name match, then passes its value
 * through FormatItemText. HeaderValuesResolver falls back to the marked name itself.
 */
#include "formula/header_values.h"

#include "common/datetime_format.h"
#include "formula/number_format.h"
#include "formula/value.h"

namespace tovana::formula {

HeaderValues::HeaderValues(const QString& namedValues) {
    // A value keeps any later "@", so "a@b@c" gives the name a and the value b@c.
    for (QStringView pair : QStringView(namedValues).split(u'|')) {
        const qsizetype at = pair.indexOf(u'@');
        if (at < 0)
            continue;
        entries_.append({pair.left(at).toString(), pair.mid(at + 1).toString()});
    }
}

const QString* HeaderValues::Find(QStringView name) const {
    for (const auto& e : entries_) {
        if (e.first == name)
            return &e.second;
    }
    return nullptr;
}

QString FormatItemText(const QString& value, QStringView numberFormat) {
    const QStringView picture = TrimBlanks(numberFormat);
    if (picture.isEmpty())
        return MarkText(value);
    // Date-time is tried before number, so a text that both parsers accept prints as a date.
    if (const auto dateTime = ParseDateTime(value))
        return MarkText(FormatDateTimePicture(*dateTime, picture));
    if (const auto number = ParseNumber(value))
        return MarkText(FormatNumberPicture(*number, picture));
    return MarkText(value);
}

std::optional<QString> HeaderValues::Lookup(QStringView name, QStringView numberFormat) const {
    const QString* value = Find(name);
    if (!value)
        return std::nullopt;
    return FormatItemText(*value, numberFormat);
}

QString HeaderValuesResolver::GetItemValue(QStringView name, QStringView numberFormat) {
    if (auto v = values_.Lookup(name, numberFormat))
        return *std::move(v);
    return MarkText(name.toString());
}

}  // namespace tovana::formula
