#pragma once
// The bill record and its goods lines, and the save of a bill from the entry form: the
// validation in its fixed order, the duplicate-recipient question, the totals, and the
// insert or update of the bill with all its goods lines in one transaction.
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

#include "bills/bill.h"
#include "storage/data_access.h"

namespace tovana {
struct AppPaths;
}

namespace tovana::bills {

// Which entry a refused save points at (the form moves the focus there).
enum class EntryField { None, Name, Sender, Template, DealTime };

struct EntryRefused {
    EntryField field;
    QString message;
};

// The checks of a save, in their order; nothing when the entry may be saved.
std::optional<EntryRefused> CheckBillEntry(const BillEntry& entry);

// The duplicate-recipient check: when a bill (other than the one on screen) has the name or
// the nickname (case-insensitive LIKE patterns) and, with days > 0, is newer than now − days,
// the question to ask; nothing otherwise.
std::optional<QString> DuplicateRecipientQuestion(const BillEntry& entry, int days,
                                                  const QDateTime& now = QDateTime::currentDateTime());

// The settings of that check in the main window's settings file, section "sysPar":
// enabled ("NearDayRepeat", default "1") and days ("NearDayRepeatDays"; not a whole number
// or negative counts as 0).
struct DuplicateCheckSettings {
    bool enabled = true;
    int days = 0;
};
DuplicateCheckSettings ReadDuplicateCheckSettings(const AppPaths& paths);

// Builds the bill to store from a checked entry and its lines (totals from the lines).
Bill BillFromEntry(const BillEntry& entry, const QList<GoodsLine>& lines);

// The label of a column of the bill or of its goods lines as the entry form shows it
// ("toAdd" → "地址", "GoodsName" → "商品名称"); empty for a column it does not show.
QString BillFieldLabel(const QString& column);
// The length limit of a text column of the bill or of its goods lines; 0 when none.
int BillFieldLength(const QString& column);

// Stores the bill with its lines in one transaction: lines renumbered 1..n, written
// (new ones inserted, others updated), `deletedLineIds` deleted, the bill updated (id > 0,
// `Printed` kept) or inserted (not printed) and every line with ListID 0 linked to it.
// Rolls back everything on any error; a value the database refuses for its column is
// reported in Chinese naming the field ("“地址”的内容超过了255个字符…"). `alsoInTransaction`
// runs with the bill's id before the commit: what it writes stands or falls with the bill.
// `beforeHeader` runs inside the transaction once the goods lines are written, just before
// the bill's own row, and may still change the bill (the number drawn under the number
// source's lock, which is then held only for the rest of the save). Returns the bill's id.
// When the server connection broke during the commit, raises SaveInDoubtError: whether the
// bill was stored is known only once the server answers again.
qint64 SaveBill(const Bill& bill, QList<GoodsLine> lines, const QList<qint64>& deletedLineIds = {},
                const std::function<void(qint64 billId)>& alsoInTransaction = {},
                const std::function<void(Bill& bill)>& beforeHeader = {});

// A save whose commit may or may not have reached the server: the bill's id (the one it was
// given inside the save) and the server's number of the transaction.
class SaveInDoubtError : public storage::CommitInDoubtError {
  public:
    SaveInDoubtError(const storage::CommitInDoubtError& e, qint64 billId)
        : storage::CommitInDoubtError(e), billId_(billId) {}
    qint64 billId() const noexcept { return billId_; }

  private:
    qint64 billId_;
};

// The sender and waybill template a new entry starts with when nothing is chosen: the rows
// marked as default (the last by id when several are; hidden templates and rows without a
// name left out). Empty keys when there is none.
struct EntryDefaults {
    QString fromKey;
    QString templateKey;
};
EntryDefaults DefaultEntryKeys();

// Reading stored bills.
std::optional<Bill> LoadBill(qint64 id);
QList<GoodsLine> LoadGoodsLines(qint64 listId);
// The bill with the next higher (or lower) id than `currentId`; 0 when there is none.
qint64 NeighbourBill(qint64 currentId, bool next);
// Drops goods lines of new bills that were never saved (ListID 0).
void DeleteUnsavedGoodsLines();

}  // namespace tovana::bills
