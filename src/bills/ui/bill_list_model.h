#pragma once
// The model of the bill list: the bills of a filter, read a part at a time. Opening the list
// reads its count and footer sums over every bill (one statement) and the first rows; the
// rows come on when the grid shows them. Sorting reads the list again in the new order;
// export, find and whole-list commands read every row or every id first.
#include <QAbstractTableModel>
#include <QHash>
#include <QVector>

#include "app/ui/grid.h"
#include "bills/bill_list.h"

namespace tovana::bills::ui {

class BillListModel : public QAbstractTableModel, public tovana::ui::ListGridModel {
    Q_OBJECT
  public:
    // The rows read by one statement when the grid comes to rows not read yet.
    static constexpr int kPartRows = 256;

    explicit BillListModel(QObject* parent = nullptr);

    // The list of the filter in its own order.
    void open(const BillListFilter& filter);
    // Count, sums and the rows in view afresh, in the current order.
    void refresh() override;
    void readAllRows() override;
    bool isOpen() const override { return open_; }

    // The count and sums over every bill of the list.
    const ListSums& sums() const { return sums_; }
    QString fieldName(int column) const override;
    int fieldIndex(const QString& field) const;
    // The stored value of a row's field (not the text shown).
    QVariant value(int row, const QString& field) const;
    qint64 id(int row) const;
    // The ids of the rows, in the order given; rows not read yet are looked up all at once.
    QList<qint64> ids(const QList<int>& rows) const;
    QList<qint64> allIds() const;
    // The row of the bill; -1 when it is not in the list.
    int rowOf(qint64 id) const;
    // The names shown instead of the company numbers.
    void setCompanyNames(const QHash<int, QString>& names);
    // How many rows have been read from the database so far.
    int rowsRead() const { return rowsRead_; }

    bool sortsBy(int column) const override;
    void setSort(int column, SortMark mark) override;
    int sortColumn() const override { return sortColumn_; }
    SortMark sortMark() const override { return sortMark_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

  signals:
    // Rows the grid came to could not be read (they show empty); once per opening or refresh.
    void readFailed(const QString& message);

  private:
    ListOrder order() const;
    // Reads the part of `kPartRows` rows that holds the row, unless it has been read.
    void readPartOf(int row) const;
    void storeRows(int first, const QVector<QVariantList>& rows) const;
    QVariant shownText(int column, const QVariant& stored) const;

    BillListFilter filter_;
    bool open_ = false;
    ListSums sums_;
    int rows_ = 0;
    int sortColumn_ = -1;
    SortMark sortMark_ = SortMark::None;
    QHash<int, QString> companyNames_;
    int shipTypeColumn_ = -1, printedColumn_ = -1, dateColumn_ = -1;
    // The rows read so far, by row (an empty list: not read yet), and the parts read.
    mutable QVector<QVariantList> values_;
    mutable QVector<bool> partRead_;
    mutable int rowsRead_ = 0;
    mutable bool failureReported_ = false;
    // The ids of every row, once a command needed them all.
    mutable QVector<qint64> allIds_;
};

}  // namespace tovana::bills::ui
