#pragma once
// The goods lines of the bill document as a table: edits go to the document, which keeps
// them until the bill is saved.
#include <QAbstractTableModel>
#include <QList>

#include "bills/bill_document.h"

namespace tovana::bills::ui {

class GoodsLineModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    enum Column { SeqNum, OrderId, ArtNo, GoodsName, Spec, Price, Amount, Discount, Money, ColumnCount };

    GoodsLineModel(BillDocument* document, QObject* parent);
    void setLines(const QList<GoodsLine>& lines);
    const QList<GoodsLine>& lines() const;
    const QList<qint64>& deletedIds() const;
    // Appends a line (a copy of `from` without its id when given); returns its row.
    int appendLine(const GoodsLine& from = {});
    void removeLine(int row);
    // Sums of a column over all lines.
    double sum(Column column) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

  private:
    BillDocument* document_;
};

}  // namespace tovana::bills::ui
