/*
 * Finds detail fields by display label or column name. Builds a data set's fields by matching each
 * column, without regard to case, against the described fields, so label, kind and visibility come
 * from the description.
 */
#include "print/detail_data.h"

namespace tovana::print {

int DetailRows::findField(const QString& name) const {
    for (int i = 0; i < fields_.size(); ++i)
        if (fields_[i].label == name)
            return i;
    // A label that matches exactly wins over any column name; names are tried only when no label
    // equals `name`.
    return fieldByName(name);
}

int DetailRows::fieldByName(const QString& name) const {
    for (int i = 0; i < fields_.size(); ++i)
        if (fields_[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

DataSetRows::DataSetRows(storage::DataSet& dataSet, const QList<DetailField>& described,
                         const QString& lineColumn)
    : dataSet_(&dataSet) {
    for (const QString& column : dataSet.fieldNames()) {
        DetailField f{column, column, FieldKind::Text, true};
        for (const DetailField& d : described)
            if (d.name.compare(column, Qt::CaseInsensitive) == 0) {
                f = d;
                // Keeps the data set's own spelling of the column, since the description matched
                // it without regard to case.
                f.name = column;
                break;
            }
        fields_.append(f);
    }
    if (!lineColumn.isEmpty())
        lineField_ = fieldByName(lineColumn);
}

bool DataSetRows::hasLine(int row) const {
    return lineField_ < 0 || !dataSet_->value(row, lineField_).isNull();
}

}  // namespace tovana::print
