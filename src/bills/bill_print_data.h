#pragma once
// What a print job of a stored bill reads: the bill's named values (header data items),
// its goods lines, and the batch data set of several bills with one row per goods line.
#include <QList>
#include <QString>

#include "formula/header_values.h"
#include "print/detail_data.h"
#include "storage/data_set.h"

namespace tovana::bills {

// The texts of a bill's header data items, as the entry form shows them or as a stored
// bill holds them; the sender and company are looked up by their ids.
struct HeaderTexts {
    qint64 senderId = 0;
    int companyId = 0;
    QString dealTime, expressNo, clientID, toName, toUnMPhone, toMphone, toAdd, toUnit, toZip, toCity;
    QString innerGoods, buyerComment, memo, flagMemo, postage, totalMoney;
};

// The named values of the header data items in their fixed order: the sender's items from
// its row (empty without one), the company's name, the bill's texts.
formula::HeaderValues BuildNamedValues(const HeaderTexts& texts);

// The named values of the bill `billId` as the entry tab builds them: sender items from its
// sender row (empty without one), the company's name, the bill's own values; in the order
// of the header item table. Raises AppError when there is no such bill.
formula::HeaderValues BillNamedValues(qint64 billId);

// The goods lines of one bill ("序号", "订单编号", ... with ID and ListID hidden).
QList<print::DetailField> DetailFields();
void OpenBillDetail(storage::DataSet& dataSet, qint64 billId);

// The batch data set qryMultiPrint of the bills `ids`: one row per goods line (a bill
// without goods lines gives one row), the bill's, sender's and company's columns on each
// row, "快递公司" as single printing offers it; ordered by FNo with `byNumber`, else by FDate
// desc, FNo desc. Key column "ID".
QList<print::DetailField> MultiPrintFields();
void OpenMultiPrint(storage::DataSet& dataSet, const QList<qint64>& ids, bool byNumber);

}  // namespace tovana::bills
