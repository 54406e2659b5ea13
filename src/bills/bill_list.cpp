/*
 * Builds the bill list's SQL from the field table and a set of filter conditions, then reads
 * counts, footer sums, rows, ids, and deletes bills. BillListFilter keeps the ordered conditions;
 * fromWhere and values must be used together, because each condition's markers are bound in the
 * same order. OrderBy checks the user's sort column against Columns before it goes into the text.
 * OpenBillList chooses between one pass over a keyword filter's matches and the general path
 * through SumBillList and ReadBillList.
 */
#include "bills/bill_list.h"

#include <QSqlQuery>

#include <algorithm>
#include <limits>

#include "common/errors.h"
#include "storage/connection.h"
#include "storage/data_access.h"

namespace tovana::bills {

const QList<FilterItemDef>& FilterItems() {
    // Built once: only fields with a positive filterOrder, sorted by that order. For example
    // clientID (12) comes after toCity (11) although the table lists it earlier. The table's
    // orders are all distinct, so the sort result is fixed.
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

const QStringList& BillListFilter::Columns() {
    static const QStringList columns = [] {
        // ID always comes first, so row value 0 is the id. The twenty-one table rows without
        // FlagMemo and BuyerComment give 20 columns in all.
        QStringList list{QStringLiteral("ID")};
        for (const BillField& f : BillFields())
            if (f.listed)
                list << f.column;
        return list;
    }();
    return columns;
}

const QString& BillListFilter::ColumnList() {
    // Joined once from Columns, so the select list and the row layout that readers index by
    // position always agree.
    static const QString columns = Columns().join(u',');
    return columns;
}

void BillListFilter::put(const FilterCondition& condition) {
    cleared_ = false;
    // Conditions are matched by item name, so a second keyword for the same item replaces the
    // first and keeps its place in the order.
    for (FilterCondition& c : conditions_) {
        if (c.itemName == condition.itemName) {
            c = condition;
            return;
        }
    }
    conditions_ << condition;
}

void BillListFilter::reset(const QDate& today) {
    // Drops every condition first, so reset leaves only the date condition.
    conditions_.clear();
    const QString start = today.addDays(-7).toString(QStringLiteral("yyyy-MM-dd"));
    // Binds midnight of the start day, so the whole of that day is included.
    put({QStringLiteral("成交时间"),
         QStringLiteral(">=") + start,
         QStringLiteral("and FDate>=?"),
         {start + QStringLiteral(" 00:00:00")}});
}

QString BillListFilter::fromWhere() const {
    QString sql = QStringLiteral(" from qh_expressList");
    if (!conditions_.isEmpty()) {
        // The always-true condition lets every condition's text start with "and" whatever its
        // position. With no conditions the where clause is left out completely.
        sql += QStringLiteral("\nwhere 1=1");
        for (const FilterCondition& c : conditions_)
            sql += QLatin1Char('\n') + c.sql;
    }
    return sql;
}

QString BillListFilter::sql() const {
    return OrderedListSql(*this, {});
}

QVariantList BillListFilter::values() const {
    QVariantList values;
    // Appended in condition order, which is the order of the markers that fromWhere emits.
    for (const FilterCondition& c : conditions_)
        values += c.values;
    return values;
}

bool BillListFilter::readsEveryBill() const {
    return std::any_of(conditions_.begin(), conditions_.end(),
                       [](const FilterCondition& c) { return c.readsEveryBill; });
}

std::optional<FilterCondition> BillListFilter::Keyword(const QString& itemName, const QString& column,
                                                       const QString& keyword) {
    QString usable = keyword;
    // Quotes and line breaks are removed only to decide whether the keyword is blank; the
    // condition itself binds the keyword as typed.
    usable.remove(QLatin1Char('\'')).remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
    if (usable.trimmed().isEmpty())
        return std::nullopt;
    // Wrapped in % so it matches anywhere in the column, and marked readsEveryBill, which sends
    // OpenBillList down its one-pass path.
    return FilterCondition{itemName,
                           keyword,
                           QStringLiteral("and %1 like ?").arg(column),
                           {QStringLiteral("%") + keyword + QStringLiteral("%")},
                           true};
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

namespace {

QSqlDatabase OrMain(const QSqlDatabase& db) {
    // A default-built QSqlDatabase is invalid, so callers that pass no connection get the main
    // one.
    return db.isValid() ? db : storage::MainConnection();
}

QString OrderBy(const ListOrder& order) {
    QString by;
    if (!order.column.isEmpty()) {
        const QStringList& columns = BillListFilter::Columns();
        // The sort column is matched against the list's own columns, and the list's spelling is
        // what goes into the SQL; unknown names throw before any text is built.
        const auto it = std::find_if(columns.begin(), columns.end(), [&](const QString& c) {
            return c.compare(order.column, Qt::CaseInsensitive) == 0;
        });
        if (it == columns.end())
            throw AppError(QStringLiteral("单据清单没有此列：") + order.column);
        by = *it + (order.descending ? QStringLiteral(" desc,") : QStringLiteral(","));
    }
    // The fixed tie-breakers always end the clause. For example {"toname", descending} gives
    // "order by toName desc,FDate desc,FNo desc,ID desc", and an empty column gives just the three
    // tie-breakers.
    return QStringLiteral("\norder by ") + by + QStringLiteral("FDate desc,FNo desc,ID desc");
}

// The ids in statements of at most this many markers each.
constexpr int kIdsPerStatement = 500;

// For example n=3 gives "?,?,?"; n=0 gives an empty string, so callers must not pass an empty list
// into an in (...) clause.
QString Markers(qsizetype n) {
    QString text;
    text.reserve(n * 2);
    for (qsizetype i = 0; i < n; ++i)
        text += i == 0 ? QStringLiteral("?") : QStringLiteral(",?");
    return text;
}

}  // namespace

QString OrderedListSql(const BillListFilter& filter, const ListOrder& order) {
    return QStringLiteral("select ") + BillListFilter::ColumnList() + filter.fromWhere() + OrderBy(order);
}

ListSums SumBillList(const BillListFilter& filter, QSqlDatabase db) {
    QStringList summed;
    // With the table's money fields this reads "select
    // count(*),sum(Postage),sum(TotalAmount),sum(TotalMoney)" plus the filter's from and where.
    QString sql = QStringLiteral("select count(*)");
    for (const BillField& field : BillFields()) {
        if (field.listSum) {
            summed << field.column;
            sql += QStringLiteral(",sum(") + field.column + u')';
        }
    }
    QSqlQuery q = storage::Select(OrMain(db), sql + filter.fromWhere(), filter.values());
    ListSums result;
    if (!q.next())
        return result;
    result.count = q.value(0).toLongLong();
    for (int i = 0; i < summed.size(); ++i) {
        const QVariant sum = q.value(i + 1);
        // Sums start after count, at q.value(i + 1); a sum over no rows comes back NULL and is
        // stored as 0.
        result.sums.insert(summed[i], sum.isNull() ? 0.0 : storage::RoundMoney(sum.toDouble()));
    }
    return result;
}

ListStart OpenBillList(const BillListFilter& filter, const ListOrder& order, qint64 count,
                       qint64 onePassLimit, QSqlDatabase db) {
    // Only keyword filters set readsEveryBill; other filters go straight to the two statements at
    // the end.
    if (filter.readsEveryBill()) {
        QStringList summed;
        QString sql = QStringLiteral("select ID");
        for (const BillField& field : BillFields()) {
            if (field.listSum) {
                summed << field.column;
                sql += u',' + field.column;
            }
        }
        // Asks for one row beyond the limit so an overflow can be told apart from exactly
        // onePassLimit matches.
        QSqlQuery q = storage::Select(OrMain(db), sql + filter.fromWhere() + QStringLiteral("\nlimit ?"),
                                      filter.values() << onePassLimit + 1);
        QVariantList ids;
        QVector<double> sums(summed.size(), 0.0);
        // With onePassLimit 5000, a 5001st row makes ids.size() 5001, the test below fails, and
        // the work collected here is dropped for the general path.
        while (q.next() && ids.size() <= onePassLimit) {
            ids << q.value(0);
            for (int i = 0; i < summed.size(); ++i)
                sums[i] += q.value(i + 1).toDouble();
        }
        if (ids.size() <= onePassLimit) {
            ListStart start;
            start.sums.count = ids.size();
            for (int i = 0; i < summed.size(); ++i)
                start.sums.sums.insert(summed[i], storage::RoundMoney(sums[i]));
            // count 0 means only the footer is wanted; a negative count reads every matched bill
            // in order without a limit.
            if (!ids.isEmpty() && count != 0) {
                QString rows = QStringLiteral("select ") + BillListFilter::ColumnList() +
                               QStringLiteral(" from qh_expressList where ID in (") + Markers(ids.size()) +
                               u')' + OrderBy(order);
                if (count > 0) {
                    rows += QStringLiteral("\nlimit ?");
                    // The limit value goes after the ids because its marker comes after the in
                    // list in the text.
                    ids << count;
                }
                QSqlQuery r = storage::Select(OrMain(db), rows, ids);
                const int columns = int(BillListFilter::Columns().size());
                while (r.next()) {
                    QVariantList row;
                    row.reserve(columns);
                    for (int c = 0; c < columns; ++c)
                        row << r.value(c);
                    start.rows << std::move(row);
                }
            }
            return start;
        }
    }
    return {SumBillList(filter, db), ReadBillList(filter, order, 0, count, db)};
}

QVector<QVariantList> ReadBillList(const BillListFilter& filter, const ListOrder& order, qint64 first,
                                   qint64 count, QSqlDatabase db) {
    QString sql = OrderedListSql(filter, order);
    QVariantList values = filter.values();
    if (count >= 0 || first > 0) {
        sql += QStringLiteral("\nlimit ? offset ?");
        // A negative count with a positive first binds the largest qint64 as the limit, so the
        // offset still applies to a statement that has a limit clause. With count -1 and first 0
        // no limit clause is added.
        values << (count >= 0 ? count : std::numeric_limits<qint64>::max()) << std::max<qint64>(first, 0);
    }
    QSqlQuery q = storage::Select(OrMain(db), sql, values);
    const int columns = int(BillListFilter::Columns().size());
    QVector<QVariantList> rows;
    // Reserves only for a positive count; a negative count means an unknown number of rows.
    if (count > 0)
        rows.reserve(count);
    while (q.next()) {
        QVariantList row;
        row.reserve(columns);
        for (int c = 0; c < columns; ++c)
            row << q.value(c);
        rows << std::move(row);
    }
    return rows;
}

QVector<qint64> ReadBillListIds(const BillListFilter& filter, const ListOrder& order, QSqlDatabase db) {
    QSqlQuery q = storage::Select(
        OrMain(db), QStringLiteral("select ID") + filter.fromWhere() + OrderBy(order), filter.values());
    QVector<qint64> ids;
    while (q.next())
        ids << q.value(0).toLongLong();
    return ids;
}

void DeleteBills(const QList<qint64>& ids) {
    if (ids.isEmpty())
        return;
    // Every chunk runs in one transaction; commit is reached only after every statement has run.
    storage::Transaction tx(storage::MainConnection());
    // A whole list may be selected: the ids go a few hundred to a statement.
    for (qsizetype at = 0; at < ids.size(); at += kIdsPerStatement) {
        // For example 1200 ids run as parts of 500, 500 and 200, each with its own marker list.
        const QList<qint64> part = ids.mid(at, kIdsPerStatement);
        QVariantList values;
        for (const qint64 id : part)
            values << id;
        const QString markers = Markers(part.size());
        // The goods lines go with their bill: nothing else would ever read them.
        storage::RunParamSql(
            QStringLiteral("delete from qh_expressDetail where ListID in (") + markers + u')', values);
        storage::RunParamSql(QStringLiteral("delete from qh_expressList where ID in (") + markers + u')',
                             values);
    }
    tx.commit();
}

}  // namespace tovana::bills
