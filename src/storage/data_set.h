#pragma once
// A data set: a select with its values and an optional filter, read into memory, with a
// current row and an editing state. Bill lists, goods lines and print batches use it.
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVector>

#include <functional>

namespace tovana::storage {

class DataSet {
  public:
    enum class State { Browse, Edit, Insert };

    DataSet() = default;
    DataSet(const QString& sql, const QVariantList& values = {}) { setSql(sql, values); }

    void setConnection(QSqlDatabase db) { db_ = db; }
    QSqlDatabase connection() const;
    void setSql(const QString& sql, const QVariantList& values = {});
    const QString& sql() const { return sql_; }
    const QVariantList& values() const { return values_; }

    // Rows must also satisfy `filter` (an SQL condition over the select's columns with
    // its own values). An empty filter shows every row.
    void setFilter(const QString& filter, const QVariantList& values = {});
    const QString& filter() const { return filter_; }

    void open();
    void close();
    bool isOpen() const { return open_; }

    int rowCount() const { return static_cast<int>(rows_.size()); }
    const QStringList& fieldNames() const { return fields_; }
    int fieldIndex(const QString& name) const;
    QVariant value(int row, int field) const;
    QVariant value(int row, const QString& field) const;
    // The current row's value (invalid when there is no current row).
    QVariant value(const QString& field) const { return value(current_, field); }

    int currentRow() const { return current_; }
    void setCurrentRow(int row);
    State state() const { return state_; }
    void setState(State state) { state_ = state; }

    // Row whose field equals the value (texts without regard to case), or -1.
    int locate(const QString& field, const QVariant& value) const;

    // Called after the current row changed.
    std::function<void()> afterScroll;

  private:
    QSqlDatabase db_;
    QString sql_;
    QVariantList values_;
    QString filter_;
    QVariantList filterValues_;
    bool open_ = false;
    QStringList fields_;
    QVector<QVariantList> rows_;
    int current_ = -1;
    State state_ = State::Browse;
};

// False only when the data set exists, is open and has rows.
bool IsDataSetEmpty(const DataSet* dataSet);

// Re-reads an open data set and makes the row with the key value current (the current
// row's key when the value is blank); a closed data set is only opened. The after-scroll
// handler does not run while re-reading.
void ReopenAndLocate(DataSet& dataSet, const QString& keyColumn, const QVariant& keyValue = {});

// Sets the filter (a leading "and" is dropped); with `reopen` an open data set is re-read;
// a closed one is opened.
void ApplyQueryFilter(DataSet& dataSet, const QString& filter, const QVariantList& values, bool reopen);

// Evaluates an aggregate over the data set's select (without its ordering and filter),
// e.g. "sum(TotalMoney)"; the default when no row comes back or the value is null.
double SumOfQuery(const DataSet& dataSet, const QString& expression, double defaultValue);

}  // namespace tovana::storage
