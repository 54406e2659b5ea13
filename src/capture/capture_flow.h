#pragma once
// The one-click capture ("灵犀快印"): reads the hand-off file of a stamp, starts a new bill
// in the bill editor, fills it from the order pages and then, as the parameters
// "AutoSave-OKI", "PrintExpress-OKI", "PrintShipBill-OKI" and "ShowSelf-OKI" say, saves it,
// prints the express waybill and the delivery note and brings the program to the front.
// The hand-off file is deleted in every case, after the bill it made is committed; a stamp
// whose bill was committed before is not captured again.
#include <QByteArray>
#include <QString>

#include <functional>

#include "bills/bill_store.h"
#include "capture/order_page.h"
#include "common/app_paths.h"

namespace tovana::capture {

enum class CaptureResult {
    Blank,            // no stamp: nothing happened
    InvalidStamp,     // not 1–20 digits: nothing was read or deleted
    NoFile,           // no hand-off file of that stamp
    Unreadable,       // too large or not readable
    NoSeparator,      // the separator is missing
    NicknameLength,   // the nickname is below 2 or above 30 bytes
    AlreadyCaptured,  // the same hand-off made a bill before: nothing was filled again
    Filled,           // the bill was filled (and saved/printed as the parameters say)
};

// The hand-off file read, decoded, split and its pages parsed. Reading touches neither the
// database nor the editor, so it may run on any thread.
struct CaptureReading {
    CaptureResult result = CaptureResult::Filled;  // Filled: the pages were read
    QString nickname;
    CapturedOrder order;
    QByteArray fileHash;  // of the file's bytes, to know the same hand-off again
};

CaptureReading ReadHandOffFile(const QString& file, const QString& tradeStates);

// What the capture does with the bill editor. The bill window provides it on screen;
// tovana-cli provides a headless one.
class BillEditor {
  public:
    virtual ~BillEditor() = default;
    // Shows the entry tab.
    virtual void showEntry() {}
    // Runs the reading of the hand-off file; the bill window runs it on a worker thread
    // and keeps handling its events meanwhile.
    virtual CaptureReading readHandOff(const std::function<CaptureReading()>& read) { return read(); }
    // The hand-off was captured before into bill `billId`: nothing is filled again.
    virtual void showCapturedBill(qint64 billId) { (void)billId; }
    // Clears the entry and starts a new bill (deal time now, a proposed number).
    virtual void newBill() = 0;
    virtual void appendLine(const bills::GoodsLine& line) = 0;
    virtual void showFlagMemo(const QString& memo) = 0;
    // A taken order waits for the buyer's payment (`question` says so): true captures it.
    virtual bool confirmUnpaid(const QString& question) = 0;
    // Recipient, nickname, buyer's message, postage and received totals, destination, and
    // the deal time the page shows.
    virtual void fillRecipient(const QString& nickname, const CapturedOrder& order) = 0;
    // The save of the entry (checks, duplicate question); raises when it is refused.
    // `alsoInTransaction` runs with the new bill's id inside the save's transaction.
    virtual void save(const std::function<void(qint64 billId)>& alsoInTransaction) = 0;
    // Numbers the goods lines 1..n without saving.
    virtual void renumberLines() = 0;
    virtual void printExpressWaybill() = 0;
    virtual void printDeliveryNote() = 0;
    virtual void focusExpressNo() {}
    // Brings the program's main window to the front.
    virtual void showProgram() {}
};

// Runs the capture of `stamp` from the hand-off folder of the data folder `paths` (Tmp/),
// its automatic steps as the station's settings say (SysPar.ini); errors of the steps (a cell that is
// not a number or is negative, a page holding the separator's text or nested too deeply, a
// refused save, a print failure) are raised after the final step ran.
CaptureResult CaptureOrder(const AppPaths& paths, const QString& stamp, BillEditor& editor);

// The same from the hand-off file itself (what tovana-cli runs); the file is deleted. The
// file's name, when it is a stamp, is the stamp remembered with the bill.
CaptureResult CaptureFile(const QString& file, const AppPaths& paths, BillEditor& editor);

// The bill a hand-off of `stamp` with these file contents was captured into; 0 when none.
qint64 CapturedBill(const QString& stamp, const QByteArray& fileHash);

}  // namespace tovana::capture
