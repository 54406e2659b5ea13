#pragma once
// The one-click capture ("灵犀快印"): reads the hand-off file of a stamp, starts a new bill
// in the bill editor, fills it from the order pages and then, as the parameters
// "AutoSave-OKI", "PrintExpress-OKI", "PrintShipBill-OKI" and "ShowSelf-OKI" say, saves it,
// prints the express waybill and the delivery note and brings the program to the front.
// The hand-off file is deleted in every case.
#include <QString>

#include "bills/bill_store.h"
#include "capture/order_page.h"

namespace tovana::capture {

// What the capture does with the bill editor. The bill window provides it on screen;
// tovana-cli provides a headless one.
class BillEditor {
  public:
    virtual ~BillEditor() = default;
    // Shows the entry tab.
    virtual void showEntry() {}
    // Clears the entry and starts a new bill (deal time now, a proposed number).
    virtual void newBill() = 0;
    virtual void appendLine(const bills::GoodsLine& line) = 0;
    virtual void showFlagMemo(const QString& memo) = 0;
    // Recipient, nickname, buyer's message, postage and received totals, destination.
    virtual void fillRecipient(const QString& nickname, const CapturedOrder& order) = 0;
    // The save of the entry (checks, duplicate question); raises when it is refused.
    virtual void save() = 0;
    // Numbers the goods lines 1..n without saving.
    virtual void renumberLines() = 0;
    virtual void printExpressWaybill() = 0;
    virtual void printDeliveryNote() = 0;
    virtual void focusExpressNo() {}
    // Brings the program's main window to the front.
    virtual void showProgram() {}
};

enum class CaptureResult {
    Blank,           // no stamp: nothing happened
    InvalidStamp,    // not 1–20 digits: nothing was read or deleted
    NoFile,          // no hand-off file of that stamp
    Unreadable,      // too large or not readable
    NoSeparator,     // the separator is missing
    NicknameLength,  // the nickname is below 2 or above 30 bytes
    Filled,          // the bill was filled (and saved/printed as the parameters say)
};

// Runs the capture of `stamp` (Tmp/ of the data folder); errors of the steps (a cell that is
// not a number, a refused save, a print failure) are raised after the final step ran.
CaptureResult CaptureOrder(const QString& stamp, BillEditor& editor);

// The same from the hand-off file itself (what tovana-cli runs); the file is deleted.
CaptureResult CaptureFile(const QString& file, BillEditor& editor);

}  // namespace tovana::capture
