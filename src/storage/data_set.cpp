/*
 * Reads a select's result fully into memory as field names and rows of values, and keeps a current
 * row for browsing. open re-runs the query from scratch, and close clears everything it read.
 * setCurrentRow is the only place that moves the current row and calls the afterScroll handler.
 * The free functions build on these: re-reading while keeping a row current, applying a filter,
 * and running an aggregate over the same select.
 */
#include "storage/data_set.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>

#include "storage/connection.h"
#include "storage/data_access.h"

namespace tovana::storage {

QSqlDatabase DataSet::connection() const {
    // With no valid connection of its own, the data set uses the main connection.
    return db_.isValid() ? db_ : MainConnection();
}

void DataSet::setSql(const QString& sql, const QVariantList& values) {
    sql_ = sql;
    values_ = values;
}

void DataSet::setFilter(const QString& filter, const QVariantList& values) {
    filter_ = filter;
    filterValues_ = values;
}

void DataSet::open() {
    // Clearing first means a re-open never keeps rows or field names from the previous read.
    close();
    QString sql = sql_;
    QVariantList values = values_;
    if (!filter_.trimmed().isEmpty()) {
        // Wrapping the select lets the filter name the select's result columns. Filter values go
        // after the select's values, matching the order of their placeholders in the combined
        // text.
        sql = QStringLiteral("SELECT * FROM (") + sql_ + QStringLiteral(") AS filtered WHERE ") + filter_;
        values += filterValues_;
    }
    QSqlQuery q = Select(connection(), sql, values);
    const QSqlRecord rec = q.record();
    for (int i = 0; i < rec.count(); ++i)
        fields_ << rec.fieldName(i);
    while (q.next()) {
        QVariantList row;
        row.reserve(rec.count());
        for (int i = 0; i < rec.count(); ++i)
            row << q.value(i);
        rows_ << row;
    }
    open_ = true;
    state_ = State::Browse;
    // The first row becomes current after reading, or -1 when nothing came back.
    current_ = rows_.isEmpty() ? -1 : 0;
}

void DataSet::close() {
    open_ = false;
    fields_.clear();
    rows_.clear();
    current_ = -1;
    state_ = State::Browse;
}

int DataSet::fieldIndex(const QString& name) const {
    for (int i = 0; i < fields_.size(); ++i)
        if (fields_[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QVariant DataSet::value(int row, int field) const {
    if (row < 0 || row >= rows_.size() || field < 0 || field >= fields_.size())
        return {};
    return rows_[row][field];
}

QVariant DataSet::value(int row, const QString& field) const {
    return value(row, fieldIndex(field));
}

void DataSet::setCurrentRow(int row) {
    if (rows_.isEmpty()) {
        current_ = -1;
        return;
    }
    // With 5 rows, 9 becomes 4 and -3 becomes 0. The handler runs only when the clamped row
    // differs from the current one.
    const int clamped = qBound(0, row, rowCount() - 1);
    if (clamped == current_)
        return;
    current_ = clamped;
    if (afterScroll)
        afterScroll();
}

int DataSet::locate(const QString& field, const QVariant& value) const {
    const int f = fieldIndex(field);
    if (f < 0)
        return -1;
    // Both sides are compared as text without regard to case, so the number 10 matches "10".
    const QString wanted = value.toString();
    for (int r = 0; r < rows_.size(); ++r)
        if (rows_[r][f].toString().compare(wanted, Qt::CaseInsensitive) == 0)
            return r;
    return -1;
}

bool IsDataSetEmpty(const DataSet* dataSet) {
    return dataSet == nullptr || !dataSet->isOpen() || dataSet->rowCount() == 0;
}

void ReopenAndLocate(DataSet& dataSet, const QString& keyColumn, const QVariant& keyValue) {
    if (!dataSet.isOpen()) {
        dataSet.open();
        return;
    }
    QVariant key = keyValue;
    // A blank key falls back to the current row's key, read here before open clears the rows.
    if (key.isNull() || key.toString().trimmed().isEmpty())
        key = dataSet.value(keyColumn);
    // The handler is moved out so setCurrentRow during the re-read cannot call it. It is put back
    // on both the normal and the throwing path.
    auto handler = std::move(dataSet.afterScroll);
    dataSet.afterScroll = nullptr;
    try {
        dataSet.open();
        const int row = dataSet.locate(keyColumn, key);
        if (row >= 0)
            dataSet.setCurrentRow(row);
    } catch (...) {
        dataSet.afterScroll = std::move(handler);
        throw;
    }
    dataSet.afterScroll = std::move(handler);
}

void ApplyQueryFilter(DataSet& dataSet, const QString& filter, const QVariantList& values, bool reopen) {
    QString f = filter;
    // For example, " and Paid=1" becomes " Paid=1" after both steps.
    while (!f.isEmpty() && f.front().isSpace())
        f.remove(0, 1);
    if (f.left(3).toLower() == QLatin1String("and"))
        f.remove(0, 3);
    dataSet.setFilter(f, values);
    // Without reopen, an open data set keeps its old rows until it is next opened.
    if (reopen && dataSet.isOpen())
        dataSet.close();
    if (!dataSet.isOpen())
        dataSet.open();
}

namespace {

// The select without its final top-level ORDER BY.
QString WithoutOrdering(const QString& sql) {
    static const QRegularExpression orderBy(QStringLiteral("\\border\\s+by\\b"),
                                            QRegularExpression::CaseInsensitiveOption);
    qsizetype cut = -1;
    auto it = orderBy.globalMatch(sql);
    while (it.hasNext()) {
        const auto m = it.next();
        // Only an ORDER BY outside parentheses belongs to the outer select.
        int depth = 0;
        // Counting parentheses before the match skips inner ones. In "select * from (select a from
        // t order by a) order by b", only the second ORDER BY is cut.
        for (qsizetype i = 0; i < m.capturedStart(); ++i) {
            if (sql[i] == u'(')
                ++depth;
            if (sql[i] == u')')
                --depth;
        }
        if (depth == 0)
            cut = m.capturedStart();
    }
    return cut < 0 ? sql : sql.left(cut);
}

}  // namespace

double SumOfQuery(const DataSet& dataSet, const QString& expression, double defaultValue) {
    // Only the select's own values are bound; the filter plays no part here.
    const QString sql = QStringLiteral("select ") + expression + QStringLiteral(" from (") +
                        WithoutOrdering(dataSet.sql()) + QStringLiteral(") as sumDS");
    QSqlQuery q = Select(dataSet.connection(), sql, dataSet.values());
    if (!q.next() || q.value(0).isNull())
        return defaultValue;
    return RoundMoney(q.value(0).toDouble());
}

}  // namespace tovana::storage
