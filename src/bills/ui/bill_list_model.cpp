/*
 * Reads the bill list lazily: refresh reads the count, the sums and the first part of kPartRows
 * rows, sizes values_ to the whole count with empty placeholders, and readPartOf reads later parts
 * when data or value reaches a row in them. values_ holds the rows (an empty list means not read),
 * partRead_ marks the parts already tried and rowsRead_ counts the filled rows. readAllRows, ids
 * and rowOf use that state to decide whether to read everything, or every id in one statement.
 * Opening and sorting both end in refresh, so every read uses the same filter_ and order().
 */
#include "bills/ui/bill_list_model.h"

#include <QMetaObject>
#include <QSet>

#include <algorithm>

#include "bills/bill_fields.h"
#include "common/datetime_format.h"
#include "common/errors.h"

namespace tovana::bills::ui {

namespace {

// Case-insensitive position of a field in BillListFilter::Columns(), or -1; the model's columns
// are those names in that order.
int ColumnOf(const QString& field) {
    const QStringList& columns = BillListFilter::Columns();
    for (int c = 0; c < columns.size(); ++c)
        if (columns[c].compare(field, Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

}  // namespace

// The special columns are looked up once; a name missing from Columns() stays -1, which matches no
// column, so shownText shows those values as stored.
BillListModel::BillListModel(QObject* parent)
    : QAbstractTableModel(parent),
      shipTypeColumn_(ColumnOf(QStringLiteral("shipType"))),
      printedColumn_(ColumnOf(QStringLiteral("Printed"))),
      dateColumn_(ColumnOf(QStringLiteral("FDate"))) {}

void BillListModel::open(const BillListFilter& filter) {
    filter_ = filter;
    // A new filter drops any sort before the first read.
    sortColumn_ = -1;
    sortMark_ = SortMark::None;
    refresh();
}

ListOrder BillListModel::order() const {
    // An empty order when unsorted; otherwise the sorted column's field name and whether it is
    // descending.
    if (sortMark_ == SortMark::None || sortColumn_ < 0)
        return {};
    return {fieldName(sortColumn_), sortMark_ == SortMark::Descending};
}

void BillListModel::refresh() {
    // Count and sums with the first part: they give the number of rows before any other row
    // is read.
    const ListStart start = OpenBillList(filter_, order(), kPartRows);
    const ListSums& sums = start.sums;
    const QVector<QVariantList>& first = start.rows;
    beginResetModel();
    open_ = true;
    sums_ = sums;
    // The larger of the counted total and the rows actually returned, so a count of 10 with 12
    // rows returned gives 12 rows.
    rows_ = int(std::max<qint64>(sums.count, first.size()));
    values_ = QVector<QVariantList>(rows_);
    // Ceiling division: 1000 rows with kPartRows 256 give 4 parts (the last holding rows 768 to
    // 999); zero rows give no parts, hence the check before marking part 0.
    partRead_ = QVector<bool>((rows_ + kPartRows - 1) / kPartRows, false);
    rowsRead_ = 0;
    failureReported_ = false;
    allIds_.clear();
    storeRows(0, first);
    if (!partRead_.isEmpty())
        partRead_[0] = true;
    endResetModel();
}

// Rows past rows_ are dropped, and a slot counts toward rowsRead_ only the first time it fills, so
// reading a part again does not inflate the count. It is const because data() reaches it through
// readPartOf; the state it writes is mutable.
void BillListModel::storeRows(int first, const QVector<QVariantList>& rows) const {
    for (int i = 0; i < rows.size() && first + i < rows_; ++i) {
        QVariantList& slot = values_[first + i];
        if (slot.isEmpty())
            ++rowsRead_;
        slot = rows[i];
    }
}

void BillListModel::readPartOf(int row) const {
    // Row 600 is in part 2, read at offset 512 with a limit of 256.
    const int part = row / kPartRows;
    if (part < 0 || part >= partRead_.size() || partRead_[part])
        return;
    // Marked first: a failed read is not tried again for every cell; the next refresh does.
    partRead_[part] = true;
    try {
        storeRows(part * kPartRows, ReadBillList(filter_, order(), qint64(part) * kPartRows, kPartRows));
    } catch (const AppError& e) {
        // The grid asked while painting: the window says so after the paint, once.
        if (!failureReported_) {
            failureReported_ = true;
            // Queued, so the signal is delivered after the current paint has returned.
            QMetaObject::invokeMethod(const_cast<BillListModel*>(this), "readFailed", Qt::QueuedConnection,
                                      Q_ARG(QString, e.message()));
        }
    }
}

void BillListModel::readAllRows() {
    // Nothing to do when the list is closed or every row is already filled.
    if (!open_ || rowsRead_ == rows_)
        return;
    const QVector<QVariantList> rows = ReadBillList(filter_, order(), 0, -1);
    const int n = int(rows.size());
    // Bills saved or deleted since the count: the list takes what the database holds now.
    if (n > rows_) {
        beginInsertRows({}, rows_, n - 1);
        values_.resize(n);
        rows_ = n;
        endInsertRows();
    } else if (n < rows_) {
        beginRemoveRows({}, n, rows_ - 1);
        values_.resize(n);
        rows_ = n;
        endRemoveRows();
    }
    // Every slot is emptied and filled again so rowsRead_ counts from zero; every part is then
    // marked read, and cached ids are dropped because the row order may have shifted.
    rowsRead_ = 0;
    for (QVariantList& row : values_)
        row.clear();
    storeRows(0, rows);
    partRead_ = QVector<bool>((rows_ + kPartRows - 1) / kPartRows, true);
    allIds_.clear();
    if (rows_ > 0)
        emit dataChanged(index(0, 0), index(rows_ - 1, columnCount() - 1));
}

QString BillListModel::fieldName(int column) const {
    const QStringList& columns = BillListFilter::Columns();
    return column >= 0 && column < columns.size() ? columns[column] : QString();
}

int BillListModel::fieldIndex(const QString& field) const {
    return ColumnOf(field);
}

// The row's part is read if needed; a row shorter than the column gives a null QVariant.
QVariant BillListModel::value(int row, const QString& field) const {
    const int column = ColumnOf(field);
    if (row < 0 || row >= rows_ || column < 0)
        return {};
    readPartOf(row);
    const QVariantList& values = values_[row];
    return column < values.size() ? values[column] : QVariant();
}

qint64 BillListModel::id(int row) const {
    return value(row, QStringLiteral("ID")).toLongLong();
}

// Counts the parts holding unread requested rows. With three or more, every id is read once into
// allIds_ and kept until the next refresh or readAllRows. Unread rows then take their id by
// position from allIds_; read rows, and unread rows past allIds_, go through id(), which reads
// their part.
QList<qint64> BillListModel::ids(const QList<int>& rows) const {
    QSet<int> unread;
    for (const int r : rows)
        if (r >= 0 && r < rows_ && values_[r].isEmpty())
            unread.insert(r / kPartRows);
    // More than a few parts missing: every id in one statement rather than part after part.
    if (unread.size() > 2 && allIds_.isEmpty())
        allIds_ = ReadBillListIds(filter_, order());
    QList<qint64> list;
    list.reserve(rows.size());
    for (const int r : rows) {
        if (r < 0 || r >= rows_)
            continue;
        if (values_[r].isEmpty() && r < allIds_.size())
            list << allIds_[r];
        else
            list << id(r);
    }
    return list;
}

QList<qint64> BillListModel::allIds() const {
    QList<int> rows;
    rows.reserve(rows_);
    for (int r = 0; r < rows_; ++r)
        rows << r;
    return ids(rows);
}

// An id of 0 or less is never in the list, so a reload that locates 0 makes no bill current.
int BillListModel::rowOf(qint64 id) const {
    if (id <= 0)
        return -1;
    // Read rows are searched first, taking column 0 as the id; if every row is read and none
    // matched, the bill is absent.
    for (int r = 0; r < rows_; ++r)
        if (!values_[r].isEmpty() && values_[r].value(0).toLongLong() == id)
            return r;
    if (rowsRead_ == rows_)
        return -1;
    if (allIds_.isEmpty())
        allIds_ = ReadBillListIds(filter_, order());
    // indexOf gives -1 on a miss, which passes through unchanged; an index at or past rows_ also
    // gives -1.
    const int r = int(allIds_.indexOf(id));
    return r < rows_ ? r : -1;
}

void BillListModel::setCompanyNames(const QHash<int, QString>& names) {
    companyNames_ = names;
    // Only the company column is repainted.
    if (rows_ > 0 && shipTypeColumn_ >= 0)
        emit dataChanged(index(0, shipTypeColumn_), index(rows_ - 1, shipTypeColumn_));
}

bool BillListModel::sortsBy(int column) const {
    return column >= 0 && column < columnCount();
}

void BillListModel::setSort(int column, SortMark mark) {
    // SortMark::None clears the column as well, so order() is empty; any change reads the list
    // again.
    sortColumn_ = mark == SortMark::None ? -1 : column;
    sortMark_ = mark;
    refresh();
}

int BillListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}

int BillListModel::columnCount(const QModelIndex& parent) const {
    // No columns until the list is opened, so a grid on an unopened model shows nothing.
    return parent.isValid() || !open_ ? 0 : int(BillListFilter::Columns().size());
}

// Company 0 or null shows empty, and a number without a name shows the number; nonzero Printed
// shows a check mark; a date FromDbDateTime can parse is formatted, anything else shows as stored.
QVariant BillListModel::shownText(int column, const QVariant& stored) const {
    if (column == shipTypeColumn_) {
        if (stored.isNull() || stored.toInt() == 0)  // no company
            return QString();
        const auto it = companyNames_.constFind(stored.toInt());
        return it == companyNames_.constEnd() ? stored : QVariant(*it);
    }
    if (column == printedColumn_)
        return stored.toInt() != 0 ? QStringLiteral("√") : QString();
    if (column == dateColumn_) {
        const std::optional<QDateTime> dt = FromDbDateTime(stored.toString());
        return dt ? QVariant(FormatDateTime(*dt)) : stored;
    }
    return stored;
}

QVariant BillListModel::data(const QModelIndex& index, int role) const {
    // Only the display and edit roles carry data; the edit role returns the stored value rather
    // than the shown text.
    if (!index.isValid() || index.row() >= rows_ || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    readPartOf(index.row());
    const QVariantList& values = values_[index.row()];
    const QVariant stored = index.column() < values.size() ? values[index.column()] : QVariant();
    if (role == Qt::DisplayRole)
        return shownText(index.column(), stored);
    // The deal time as a date and time, whatever form the engine hands it in (exports write
    // it as a date).
    if (index.column() == dateColumn_ && !stored.isNull()) {
        if (stored.metaType().id() == QMetaType::QDateTime)
            return stored;
        if (const std::optional<QDateTime> dt = FromDbDateTime(stored.toString()))
            return *dt;
    }
    return stored;
}

QVariant BillListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    const QString field = fieldName(section);
    // Printed has its own short title; other fields take FieldLabel, falling back to the field
    // name when that is empty, and the sorted column gets ▲ or ▼.
    QString title = field == QLatin1String("Printed") ? QStringLiteral("已打") : FieldLabel(field);
    if (title.isEmpty())
        title = field;
    if (section == sortColumn_ && sortMark_ == SortMark::Ascending)
        title += QStringLiteral(" ▲");
    else if (section == sortColumn_ && sortMark_ == SortMark::Descending)
        title += QStringLiteral(" ▼");
    return title;
}

}  // namespace tovana::bills::ui
