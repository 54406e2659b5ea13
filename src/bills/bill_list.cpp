#include "bills/bill_list.h"

#include <algorithm>

#include "storage/connection.h"
#include "storage/data_access.h"

namespace tovana::bills {

const QList<FilterItemDef>& FilterItems() {
    static const QList<FilterItemDef> items = [] {
        QList<const BillField*> offered;
        for (const BillField& f : BillFields())
            if (f.filterOrder > 0)
                offered << &f;
        std::sort(offered.begin(), offered.end(),
                  [](const BillField* a, const BillField* b) { return a->filterOrder < b->filterOrder; });
        QList<FilterItemDef> list;
        for (const BillField* f : offered)
            list.append({f->itemName, f->column, f->filter});
        return list;
    }();
    return items;
}

QString FieldLabel(const QString& column) {
    for (const FilterItemDef& item : FilterItems())
        if (item.column.compare(column, Qt::CaseInsensitive) == 0)
            return item.name;
    return {};
}

const QString& BillListFilter::ColumnList() {
    static const QString columns = [] {
        QStringList list{QStringLiteral("ID")};
        for (const BillField& f : BillFields())
            if (f.listed)
                list << f.column;
        return list.join(u',');
    }();
    return columns;
}

void BillListFilter::put(const FilterCondition& condition) {
    cleared_ = false;
    for (FilterCondition& c : conditions_) {
        if (c.itemName == condition.itemName) {
            c = condition;
            return;
        }
    }
    conditions_ << condition;
}

void BillListFilter::reset(const QDate& today) {
    conditions_.clear();
    const QString start = today.addDays(-7).toString(QStringLiteral("yyyy-MM-dd"));
    put({QStringLiteral("成交时间"),
         QStringLiteral(">=") + start,
         QStringLiteral("and FDate>=?"),
         {start + QStringLiteral(" 00:00:00")}});
}

QString BillListFilter::sql() const {
    QString sql = QStringLiteral("select ") + ColumnList() + QStringLiteral(" from qh_expressList");
    if (!conditions_.isEmpty()) {
        sql += QStringLiteral("\nwhere 1=1");
        for (const FilterCondition& c : conditions_)
            sql += QLatin1Char('\n') + c.sql;
    }
    return sql + QStringLiteral("\norder by FDate desc,FNo desc");
}

QVariantList BillListFilter::values() const {
    QVariantList values;
    for (const FilterCondition& c : conditions_)
        values += c.values;
    return values;
}

std::optional<FilterCondition> BillListFilter::Keyword(const QString& itemName, const QString& column,
                                                       const QString& keyword) {
    QString usable = keyword;
    usable.remove(QLatin1Char('\'')).remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
    if (usable.trimmed().isEmpty())
        return std::nullopt;
    return FilterCondition{itemName,
                           keyword,
                           QStringLiteral("and %1 like ?").arg(column),
                           {QStringLiteral("%") + keyword + QStringLiteral("%")}};
}

FilterCondition BillListFilter::Range(const QString& itemName, const QString& column, double start,
                                      double end) {
    if (end < start)
        std::swap(start, end);
    return {
        itemName,
        QStringLiteral(">=%1 并且 <=%2").arg(QString::number(start, 'g', 15), QString::number(end, 'g', 15)),
        QStringLiteral("and %1>=? and %1<=?").arg(column),
        {start, end}};
}

FilterCondition BillListFilter::DatePeriod(const QString& itemName, const QString& column, QDate start,
                                           QDate end) {
    if (start > end)
        std::swap(start, end);
    const QString s = start.toString(QStringLiteral("yyyy-MM-dd"));
    const QString e = end.toString(QStringLiteral("yyyy-MM-dd"));
    return {itemName,
            QStringLiteral(">=%1 并且 <=%2").arg(s, e),
            QStringLiteral("and %1>=? and %1<=?").arg(column),
            {s + QStringLiteral(" 00:00:00"), e + QStringLiteral(" 23:59:59")}};
}

FilterCondition BillListFilter::YesNo(const QString& itemName, const QString& column, bool printed) {
    return {itemName,
            printed ? QStringLiteral("已打印") : QStringLiteral("未打印"),
            QStringLiteral("and %1 = ?").arg(column),
            {printed ? 1 : 0}};
}

FilterCondition BillListFilter::Company(const QString& itemName, const QString& column, int companyId,
                                        const QString& companyName) {
    return {itemName,
            companyName,
            QStringLiteral("and CAST(%1 AS TEXT) = ?").arg(column),
            {QString::number(companyId)}};
}

void DeleteBills(const QList<qint64>& ids) {
    if (ids.isEmpty())
        return;
    storage::Transaction tx(storage::MainConnection());
    for (const qint64 id : ids) {
        // The goods lines go with their bill: nothing else would ever read them.
        storage::RunParamSql(QStringLiteral("delete from qh_expressDetail where ListID=?"), {id});
        storage::RunParamSql(QStringLiteral("delete from qh_expressList where ID=?"), {id});
    }
    tx.commit();
}

}  // namespace tovana::bills
