#pragma once
// A bill editor without a window, for tovana-cli and tests: it holds the entry and the goods
// lines as the entry tab would, starts a new bill with the sender and waybill template
// marked as default, saves through the bill store and does not print.
#include <QJsonObject>

#include "bills/bill_store.h"
#include "capture/capture_flow.h"

namespace tovana::capture {

class HeadlessBillEditor : public BillEditor {
  public:
    // `acceptDuplicate`: the answer to the duplicate-recipient question of the save.
    explicit HeadlessBillEditor(bool acceptDuplicate = false) : acceptDuplicate_(acceptDuplicate) {}

    void newBill() override;
    void appendLine(const bills::GoodsLine& line) override;
    void showFlagMemo(const QString& memo) override { entry_.flagMemo = memo; }
    void fillRecipient(const QString& nickname, const CapturedOrder& order) override;
    void save(const std::function<void(qint64 billId)>& alsoInTransaction) override;
    // Shows the bill the hand-off was captured into before.
    void showCapturedBill(qint64 billId) override { entry_.currentBillId = billId; }
    void renumberLines() override;
    // Printing belongs to the desktop program; the headless editor only notes the request.
    void printExpressWaybill() override { expressRequested_ = true; }
    void printDeliveryNote() override { deliveryNoteRequested_ = true; }

    const bills::BillEntry& entry() const { return entry_; }
    const QList<bills::GoodsLine>& lines() const { return lines_; }
    qint64 savedId() const { return entry_.currentBillId; }
    bool expressRequested() const { return expressRequested_; }
    bool deliveryNoteRequested() const { return deliveryNoteRequested_; }

    // The bill as one JSON object keyed by the column names of qh_expressList, with its goods
    // lines under "lines" keyed by those of qh_expressDetail.
    QJsonObject toJson() const;

  private:
    bool acceptDuplicate_;
    bills::BillEntry entry_;
    QList<bills::GoodsLine> lines_;
    bool expressRequested_ = false;
    bool deliveryNoteRequested_ = false;
};

}  // namespace tovana::capture
