#pragma once
// Waybill numbers: the proposal for a new bill of an express company, in the mode the
// settings choose ("BILLNONEWTYPE": 0 largest number + 1, 1 last entered number + 1,
// 2 typed by hand, 3 today's date + today's running count), and the number that follows
// a given one.
#include <QDate>
#include <QString>

#include <optional>

namespace tovana::bills {

// The number after `number`: a whole decimal number plus one, zero-filled to its length
// (0099 → 0100, 999 → 1000); otherwise the trailing run of digits plus one, zero-filled to
// the run's length, after the text before it (SF0099 → SF0100, A-9 → A-10); empty when the
// text does not end in a digit. A run too long for a 64-bit number raises AppError.
QString IncrementBillNo(const QString& number);

// The express company (`ExpressComp`) of a waybill template (`qh_EPFList` ID); 0 when unknown.
int ExpressCompanyOfTemplate(const QString& templateId);

// The proposed number for a new bill of the company: nothing when the company is unknown
// (≤ 0: the entry keeps its text), else the proposal of the mode (possibly empty).
// A mode that is not a whole number raises AppError.
std::optional<QString> ProposeBillNo(int expressCompanyId, const QDate& today = QDate::currentDate());

// How long a save waits for the number source while another station draws its number.
constexpr int kNumberLockWaitMs = 5000;

// The message of a save that waited for the number source in vain.
QString NumberSourceBusyMessage();

// Locks the number source for the rest of the caller's transaction on the main
// connection, so that the numbers proposed and the bills saved under it are seen by every
// other station's save only after the commit: on a server its row in ComSys
// ("BillNoSource") is selected FOR UPDATE, waiting at most `waitMs` (then AppError
// NumberSourceBusyMessage(); the lock wait stays bounded for the rest of the transaction);
// on the file a write to that row takes SQLite's write lock (the file has one writer at a
// time; the connection's busy timeout bounds the wait). Take it as late as possible: just
// before the number is drawn, with everything else of the save already written.
void LockNumberSource(int waitMs = kNumberLockWaitMs);

}  // namespace tovana::bills
