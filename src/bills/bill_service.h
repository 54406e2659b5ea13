#pragma once
// The one service that writes bills: the save of an entry (the proposed waybill number when
// none is typed, the checks in their order, the duplicate-recipient question, the goods
// lines and the header in one transaction), the printed mark and the delete. The bill
// window, the capture and tovana-cli call it. The report import adds its bills through
// BillBulkWriter, which runs the same statements; nothing else writes qh_expressList but
// the daily retention.
#include <QList>
#include <QString>

#include <functional>

#include "bills/bill.h"
#include "bills/bill_store.h"
#include "bills/numbering.h"
#include "common/errors.h"

namespace tovana::bills {

// The questions a save may ask. The bill window answers them with its boxes, the capture
// without a window with its rules.
class SaveQuestions {
  public:
    virtual ~SaveQuestions() = default;
    // The recipient had a bill within the last days (`question` says so): true saves anyway.
    virtual bool confirmDuplicate(const QString& question) = 0;
};

// A save refused by a check of the entry: the message and the field it points at.
class EntryRefusedError : public AppError {
  public:
    explicit EntryRefusedError(const EntryRefused& refused)
        : AppError(refused.message), field_(refused.field) {}
    EntryField field() const { return field_; }

  private:
    EntryField field_;
};

struct SaveRequest {
    BillEntry entry;
    QList<GoodsLine> lines;
    QList<qint64> deletedLineIds;
    // Whether and over how many days the recipient is looked for in earlier bills (the data
    // folder's setting, ReadDuplicateCheckSettings).
    DuplicateCheckSettings duplicateCheck;
    // Runs with the bill's id inside the save's transaction (the capture's stamp).
    std::function<void(qint64 billId)> alsoInTransaction;
    // How long the save waits for another station's number on a server.
    int numberLockWaitMs = kNumberLockWaitMs;
};

struct SavedBill {
    qint64 id = 0;
    bool inserted = false;
    BillEntry entry;         // as stored: the proposed number, postage "0" when blank
    QList<GoodsLine> lines;  // as stored, with their ids
};

class BillService {
  public:
    // The number a new entry of the template gets (the company of the template, its
    // numbering mode), and the company: what choosing a template sets.
    struct TemplateChoice {
        int expressCompanyId = 0;
        std::optional<QString> proposedNumber;
    };
    static TemplateChoice ChooseTemplate(const QString& templateKey, int currentCompanyId);

    // Saves the entry. A new bill whose number is blank or still the proposal it started
    // with gets its company's number drawn inside the save's transaction, under the number
    // source's lock (LockNumberSource), so stations sharing a server never draw the same
    // number. The lock is taken last, once the goods lines are written, and held to the
    // commit; a station that waits for it longer than `numberLockWaitMs` is refused with
    // NumberSourceBusyMessage(), nothing kept. The duplicate-recipient check runs again
    // there, and a recipient bill saved meanwhile by another station asks the question
    // before anything is kept.
    // A refused check raises EntryRefusedError, a declined duplicate question SilentAbort, a
    // text longer than its column AppError naming the field. Nothing is cut.
    static SavedBill Save(SaveRequest request, SaveQuestions& questions);

    static bool IsPrinted(qint64 billId);
    // Sets or clears the printed mark of the bills.
    static void MarkPrinted(const QList<qint64>& ids, bool printed);
    static void Delete(const QList<qint64>& ids);

    // The waybill templates a batch prints through (shown ones), by id with their names.
    static QList<std::pair<int, QString>> WaybillTemplates();

  private:
    static SavedBill SaveEntry(SaveRequest request, SaveQuestions& questions);
};

}  // namespace tovana::bills
