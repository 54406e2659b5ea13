#pragma once
// The detail rows of a print job (goods lines, or the rows of several bills) with the
// display labels by which formulas name their fields. The engine reads them through the
// DetailRows interface: DataSetRows reads a data set, other adapters read rows held
// elsewhere (the bill editor's goods lines), so nothing has to be turned into SQL first.
#include <QList>
#include <QString>
#include <QVariant>

#include "storage/data_set.h"

namespace tovana::print {

enum class FieldKind { Text, Number, DateTime };

struct DetailField {
    QString name;   // column name
    QString label;  // display label: the item name formulas use
    FieldKind kind = FieldKind::Text;
    bool visible = true;
};

class DetailRows {
  public:
    virtual ~DetailRows() = default;
    virtual int rowCount() const = 0;
    // The value of `field` (an index into fields()) on `row`.
    virtual QVariant value(int row, int field) const = 0;
    // False for a row that carries a bill but no detail line (a bill without goods lines in
    // a batch): it prints its bill's page but no body line.
    virtual bool hasLine(int row) const {
        Q_UNUSED(row);
        return true;
    }
    // True while the rows are being edited; printing is then refused.
    virtual bool editing() const { return false; }

    const QList<DetailField>& fields() const { return fields_; }
    // Field by display label (exact), else by column name without regard to case; -1.
    int findField(const QString& name) const;
    // Field by column name without regard to case; -1.
    int fieldByName(const QString& name) const;

  protected:
    QList<DetailField> fields_;
};

// The rows of a data set. Fields come in the data set's column order; columns without a
// description are visible text fields labelled with their own name. With a line column,
// rows where it is NULL have no line (the left-joined row of a bill without goods lines).
class DataSetRows : public DetailRows {
  public:
    DataSetRows(storage::DataSet& dataSet, const QList<DetailField>& described,
                const QString& lineColumn = QString());
    storage::DataSet& dataSet() { return *dataSet_; }
    int rowCount() const override { return dataSet_->rowCount(); }
    QVariant value(int row, int field) const override { return dataSet_->value(row, field); }
    bool hasLine(int row) const override;
    bool editing() const override { return dataSet_->state() != storage::DataSet::State::Browse; }

  private:
    storage::DataSet* dataSet_;
    int lineField_ = -1;
};

}  // namespace tovana::print
