#pragma once
// What a print job of a bill reads: the bill's named values (header data items), its goods
// lines (stored, or the editor's lines as they are on screen), and the batch data set of
// several bills with one row per goods line. Names, order and sources of the items come
// from the catalogue of data items (print/data_items.h), so one bill and a batch offer the
// same items with the same values.
#include <QList>
#include <QString>

#include "bills/bill_store.h"
#include "formula/header_values.h"
#include "print/detail_data.h"
#include "storage/data_set.h"

namespace tovana::bills {

// The named values of the header data items in the catalogue's order: the sender's items
// from its row (empty without one), the company's name, the bill's texts as the entry holds
// them (its sender and company looked up by their keys).
formula::HeaderValues BuildNamedValues(const BillEntry& entry);

// The named values of the stored bill `billId` as the entry tab builds them. Raises
// AppError when there is no such bill.
formula::HeaderValues BillNamedValues(qint64 billId);

// The goods lines of one bill ("序号", "订单编号", ... with ID and ListID hidden).
QList<print::DetailField> DetailFields();
void OpenBillDetail(storage::DataSet& dataSet, qint64 billId);

// The editor's goods lines, saved or not, as the detail rows of a print job: numbered from
// 1 in their order, ListID `billId`. However many lines there are, nothing is turned into
// SQL. The lines must outlive the rows.
class GoodsLineRows : public print::DetailRows {
  public:
    GoodsLineRows(const QList<GoodsLine>& lines, qint64 billId);
    int rowCount() const override { return static_cast<int>(lines_.size()); }
    QVariant value(int row, int field) const override;

  private:
    enum class Column { SeqNum, OrderId, ArtNo, GoodsName, Spec, Price, Amount, Discount, Money, Id, ListId };
    const QList<GoodsLine>& lines_;
    qint64 billId_;
    QList<Column> columns_;  // per field
};

// The batch data set qryMultiPrint of the bills `ids`: one row per goods line (a bill
// without goods lines gives one row, which prints its bill's page without a body line),
// each header item of the bill on every row, and "快递公司名称", "快递公司网址"; ordered by
// FNo with `byNumber`, else by FDate desc, FNo desc. Key column "ID".
QList<print::DetailField> MultiPrintFields();
void OpenMultiPrint(storage::DataSet& dataSet, const QList<qint64>& ids, bool byNumber);
// The detail rows of an opened batch data set (the rows of bills without goods lines have
// no line).
print::DataSetRows MultiPrintRows(storage::DataSet& dataSet);

// One print job of a batch of waybills: the template and the bills it prints.
struct BatchPart {
    int templateId = 0;
    QList<qint64> ids;
    bool operator==(const BatchPart&) const = default;
};

// A batch of waybills split by template: each bill goes through its own waybill template
// (EPF), a bill without one (0, a template that no longer exists or is hidden) through
// `chosenTemplateId`. Parts come in the order their first bill has in `ids`, and each keeps
// its bills in the order of `ids`.
QList<BatchPart> SplitBatchByTemplate(const QList<qint64>& ids, int chosenTemplateId);

}  // namespace tovana::bills
