#pragma once
// The capture's side of the bill editor: DocumentCaptureEditor fills the bill document and
// saves it through the bill service, asking the save's questions through `questions`; the
// bill window adds its printing and its screen to it. HeadlessBillEditor is the one without
// a window (tovana-cli and tests): a new bill takes the sender and waybill template marked
// as default, the duplicate-recipient question is answered by a rule, nothing is printed.
#include <QJsonObject>

#include "bills/bill_document.h"
#include "bills/bill_service.h"
#include "capture/capture_flow.h"

namespace tovana::capture {

class DocumentCaptureEditor : public BillEditor {
  public:
    DocumentCaptureEditor(bills::BillDocument& document, bills::SaveQuestions& questions)
        : document_(document), questions_(questions) {}

    // A new bill keeps the sender and template of the bill on screen; the first one takes
    // the defaults.
    void newBill() override;
    void appendLine(const bills::GoodsLine& line) override { document_.appendLine(line); }
    void showFlagMemo(const QString& memo) override;
    void fillRecipient(const QString& nickname, const CapturedOrder& order) override;
    void save(const std::function<void(qint64 billId)>& alsoInTransaction) override;
    void renumberLines() override;

    bills::BillDocument& document() { return document_; }

  protected:
    bills::BillDocument& document_;
    bills::SaveQuestions& questions_;
};

// The duplicate-recipient rule of a capture without a window: accepted when so told, else
// the save is refused with the question's text.
class DuplicateRule : public bills::SaveQuestions {
  public:
    explicit DuplicateRule(bool accept) : accept_(accept) {}
    bool confirmDuplicate(const QString& question) override;

  private:
    bool accept_;
};

class HeadlessBillEditor : public DocumentCaptureEditor {
  public:
    // `paths`: the data folder whose settings the save reads; `acceptDuplicate`: the answer
    // to the duplicate-recipient question of the save.
    explicit HeadlessBillEditor(const AppPaths& paths, bool acceptDuplicate = false);
    // Drives `document` (shared with other editors) instead of one of its own.
    HeadlessBillEditor(bills::BillDocument& document, bool acceptDuplicate);

    // Shows the bill the hand-off was captured into before.
    void showCapturedBill(qint64 billId) override { document_.load(billId); }
    // Printing belongs to the desktop program; the headless editor only notes the request.
    void printExpressWaybill() override { expressRequested_ = true; }
    void printDeliveryNote() override { deliveryNoteRequested_ = true; }
    // Answered like the duplicate-recipient question.
    bool confirmUnpaid(const QString& question) override { return rule_.confirmDuplicate(question); }

    const bills::BillEntry& entry() const { return document_.entry(); }
    const QList<bills::GoodsLine>& lines() const { return document_.lines(); }
    qint64 savedId() const { return document_.billId(); }
    bool expressRequested() const { return expressRequested_; }
    bool deliveryNoteRequested() const { return deliveryNoteRequested_; }

    // The bill as one JSON object keyed by the column names of qh_expressList, with its goods
    // lines under "lines" keyed by those of qh_expressDetail.
    QJsonObject toJson() const;

  private:
    bills::BillDocument ownDocument_;
    DuplicateRule rule_;
    bool expressRequested_ = false;
    bool deliveryNoteRequested_ = false;
};

}  // namespace tovana::capture
