#pragma once
// The bill list: its statement with the filter conditions of the filter panel (every value
// bound), the filter items with their column labels, reading the list a part at a time with
// its count and footer sums, and deleting bills.
#include <QDate>
#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVector>

#include <optional>

#include "bills/bill_fields.h"

namespace tovana::bills {

struct FilterItemDef {
    QString name;    // "快递单号"
    QString column;  // "FNo"
    FilterKind kind;
};

// The filter items in the order of the selector (the fields of the bill that offer one).
const QList<FilterItemDef>& FilterItems();
// The item of a column ("FNo" → "快递单号"); empty when the column has none.
QString FieldLabel(const QString& column);

// One active condition, shown as a row "item name = value text".
struct FilterCondition {
    QString itemName;
    QString valueText;
    QString sql;  // "and ..." with "?" markers
    QVariantList values;
    // No index answers it (a keyword anywhere in a column): every bill is read to find
    // the bills it keeps.
    bool readsEveryBill = false;
};

class BillListFilter {
  public:
    // The columns of the list, its select and ordering.
    static const QString& ColumnList();
    static const QStringList& Columns();

    const QList<FilterCondition>& conditions() const { return conditions_; }

    // Adds the condition, or replaces the one of the same item name.
    void put(const FilterCondition& condition);
    void clear() { conditions_.clear(); }
    // The default: bills whose deal time is on or after the day seven days before `today`.
    void reset(const QDate& today = QDate::currentDate());

    // The list statement with its values ("where 1=1" and the conditions in order; none
    // after a clear) and the ordering by deal time, number and id, newest first (OrderedListSql).
    QString sql() const;
    QVariantList values() const;
    // True when a condition reads every bill (FilterCondition::readsEveryBill).
    bool readsEveryBill() const;
    // " from qh_expressList" and the conditions, without ordering (values() binds them).
    QString fromWhere() const;

    // The conditions of the value editors. A keyword matches anywhere in the column ("%"
    // and "_" in it act as wildcards); nothing for a blank keyword.
    static std::optional<FilterCondition> Keyword(const QString& itemName, const QString& column,
                                                  const QString& keyword);
    // Swaps the ends when the end is below the start.
    static FilterCondition Range(const QString& itemName, const QString& column, double start, double end);
    static FilterCondition DatePeriod(const QString& itemName, const QString& column, QDate start, QDate end);
    // printed: "已打印", else "未打印".
    static FilterCondition YesNo(const QString& itemName, const QString& column, bool printed);
    static FilterCondition Company(const QString& itemName, const QString& column, int companyId,
                                   const QString& companyName);

  private:
    QList<FilterCondition> conditions_;
    bool cleared_ = false;
};

// The order of the list: by one of its columns (then its own order), or its own order (deal
// time and number, newest first) when `column` is empty. Ties end in the id, so that parts
// read one after the other neither repeat nor skip a row.
struct ListOrder {
    QString column;
    bool descending = false;
};
// The statement of the list in that order. A column that is not one of the list's is refused
// (AppError): the name becomes part of the statement.
QString OrderedListSql(const BillListFilter& filter, const ListOrder& order);

// The footer of the bill list: the number of bills of the filter and the sum of every
// summed field (of the field table) over all of them, not only the rows on screen.
struct ListSums {
    qint64 count = 0;
    QHash<QString, double> sums;  // by column
};
// Read in one statement over every bill of the filter.
ListSums SumBillList(const BillListFilter& filter, QSqlDatabase db = {});

// What the list shows when it opens: the count and sums over every bill of the filter, and
// its first `count` rows in the order. A filter that reads every bill anyway (a keyword) is
// read once when it keeps at most `onePassLimit` bills: their ids and summed values give the
// count and the sums, and the first rows are read by id. Otherwise, and for the filters that
// indexes answer, SumBillList and ReadBillList.
struct ListStart {
    ListSums sums;
    QVector<QVariantList> rows;
};
constexpr qint64 kOnePassLimit = 5000;
ListStart OpenBillList(const BillListFilter& filter, const ListOrder& order, qint64 count,
                       qint64 onePassLimit = kOnePassLimit, QSqlDatabase db = {});

// Rows `first`, `first` + 1, … of the list in the order, at most `count` of them (all the rest
// when `count` is negative); each row holds the values of Columns() in their order.
QVector<QVariantList> ReadBillList(const BillListFilter& filter, const ListOrder& order, qint64 first,
                                   qint64 count, QSqlDatabase db = {});
// The ids of every bill of the list, in the order.
QVector<qint64> ReadBillListIds(const BillListFilter& filter, const ListOrder& order, QSqlDatabase db = {});

// Deletes the bills with their goods lines in one transaction.
void DeleteBills(const QList<qint64>& ids);

}  // namespace tovana::bills
