#pragma once
// The named header values of a print job, as pairs of name and value; the text form
// "name@value|name@value" is read only where a caller hands text over. Formulas read them as data items;
// HeaderValuesResolver answers a formula's data items from them alone (tovana-cli eval), and a print engine's
// own resolver calls Lookup after its detail fields and system items.
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>
#include <utility>

#include "formula/evaluator.h"

namespace tovana::formula {

class HeaderValues {
  public:
    HeaderValues() = default;
    // Splits "name@value|name@value" at "|" and each pair at its first "@"; pairs without
    // "@" are ignored.
    explicit HeaderValues(const QString& namedValues);
    void Append(const QString& name, const QString& value) { entries_.append({name, value}); }
    const QList<std::pair<QString, QString>>& entries() const { return entries_; }
    bool isEmpty() const { return entries_.isEmpty(); }

    // The value of the first entry whose name equals `name` exactly; null when none.
    const QString* Find(QStringView name) const;

    // The value as a formula reads it (FormatItemText); nothing when there is no entry of
    // that name.
    std::optional<QString> Lookup(QStringView name, QStringView numberFormat) const;

  private:
    QList<std::pair<QString, QString>> entries_;
};

// A named value's text as a formula reads it: formatted with the number format when that
// is not blank (a date-time text with it as a date-time picture, else a number with it as a
// number picture without the percent rule), and marked as text.
QString FormatItemText(const QString& value, QStringView numberFormat);

// Answers data items from header values; an unknown name answers itself (marked), so a
// misspelt item prints its own name.
class HeaderValuesResolver : public ItemResolver {
  public:
    explicit HeaderValuesResolver(HeaderValues values) : values_(std::move(values)) {}
    QString GetItemValue(QStringView name, QStringView numberFormat) override;

  private:
    HeaderValues values_;
};

}  // namespace tovana::formula
