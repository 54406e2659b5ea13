#include "bills/bill_window_data.h"

#include <QSqlQuery>

#include "bills/bill_fields.h"
#include "storage/data_access.h"

namespace tovana::bills {

namespace {

// Rows of "select key, name, default flag" in key order; rows with a blank name are left out.
QList<Choice> ChoicesOf(const QString& sql) {
    QList<Choice> list;
    QSqlQuery q = storage::OpenParamSql(sql, {});
    while (q.next()) {
        const QString name = q.value(1).toString();
        if (name.trimmed().isEmpty())
            continue;
        const QString flag = q.value(2).toString();
        list.append({q.value(0).toString(), name,
                     flag == QLatin1String("1") || flag.toLower() == QLatin1String("true")});
    }
    return list;
}

}  // namespace

QList<Choice> WaybillTemplateChoices() {
    return ChoicesOf(QStringLiteral("select ID, FName, isDefault from qh_EPFList where FHide=0 order by ID"));
}

QList<Choice> SenderChoices() {
    return ChoicesOf(QStringLiteral(
        "select ID, coalesce(fromName,'')||' '||coalesce(fromAdd,''), isDefault from qh_fromInfo "
        "order by ID"));
}

QList<Choice> CompanyChoices() {
    return ChoicesOf(QStringLiteral("select ID, shipName, isDefault from shipType order by ID"));
}

}  // namespace tovana::bills
