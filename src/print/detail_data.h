#pragma once
// The detail rows of a print job (goods lines, or the rows of several bills) with the
// display labels by which formulas name their fields.
#include <QList>
#include <QString>
#include <QVariant>

#include "storage/data_set.h"

namespace tovana::print {

enum class FieldKind { Text, Number, DateTime };

struct DetailField {
    QString name;   // column of the data set
    QString label;  // display label: the item name formulas use
    FieldKind kind = FieldKind::Text;
    bool visible = true;
};

class DetailData {
  public:
    // Fields in the data set's column order; columns without a description are visible
    // text fields labelled with their own name.
    DetailData(storage::DataSet& dataSet, const QList<DetailField>& described);

    storage::DataSet& dataSet() { return *dataSet_; }
    const QList<DetailField>& fields() const { return fields_; }
    int rowCount() const { return dataSet_->rowCount(); }
    QVariant value(int row, int field) const { return dataSet_->value(row, columns_[field]); }
    // Field by display label (exact), else by column name without regard to case; -1.
    int findField(const QString& name) const;

  private:
    storage::DataSet* dataSet_;
    QList<DetailField> fields_;
    QList<int> columns_;
};

}  // namespace tovana::print
