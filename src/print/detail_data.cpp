#include "print/detail_data.h"

namespace tovana::print {

DetailData::DetailData(storage::DataSet& dataSet, const QList<DetailField>& described) : dataSet_(&dataSet) {
    const QStringList& names = dataSet.fieldNames();
    for (int c = 0; c < names.size(); ++c) {
        DetailField f{names[c], names[c], FieldKind::Text, true};
        for (const DetailField& d : described)
            if (d.name.compare(names[c], Qt::CaseInsensitive) == 0) {
                f = d;
                f.name = names[c];
                break;
            }
        fields_.append(f);
        columns_.append(c);
    }
}

int DetailData::findField(const QString& name) const {
    for (int i = 0; i < fields_.size(); ++i)
        if (fields_[i].label == name)
            return i;
    for (int i = 0; i < fields_.size(); ++i)
        if (fields_[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

}  // namespace tovana::print
