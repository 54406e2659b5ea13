#pragma once
// Reading the marketplace's pages of one hand-off: the goods lines of the buyer's orders
// whose trade state the seller allows (from the order list), the recipient, the buyer's
// message and the seller's flag memo (from the order's detail panel).
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <string_view>

#include "bills/bill_store.h"
#include "common/handoff_file.h"

namespace tovana::capture {

struct CapturedOrder {
    QList<bills::GoodsLine> lines;
    double postage = 0;   // the postage of the taken orders
    double received = 0;  // the amounts received for them
    QString flagMemo;
    QString name, mobile, phone, address, zip, buyerComment, destination;
    // The deal time the page shows for the first taken order; invalid when it shows none.
    QDateTime dealTime;
    // A taken order still waits for the buyer's payment ("等待买家付款").
    bool unpaid = false;
    // Set when a price, quantity or amount cell was not a number: the reading stopped
    // there; the lines before it are kept and nothing of the detail panel was read. Also
    // set, with nothing read, when a page nests too deeply to be parsed.
    QString error;
};

// The trade states, indexes 0–5, as "TradeStateUseForOKI" and the settings dialog count them.
QStringList TradeStateNames();

// Reads both pages. `tradeStates` is the parameter "TradeStateUseForOKI" (digits 0–5; any
// other character is ignored).
CapturedOrder ReadOrderPages(const HandOff& handOff, const QString& tradeStates);
// The same on the two pages as UTF-8 text.
CapturedOrder ReadOrderPagesUtf8(const QString& nickname, std::string_view listHtml,
                                 std::string_view detailHtml, const QString& tradeStates);

// The message for pages that cannot be read as the marketplace's pages.
QString ChangedPageMessage();

// Parses a decimal amount ("95.00", "-3", "1,280.00", blanks around it allowed); nothing otherwise.
std::optional<double> ParseAmount(const QString& text);

}  // namespace tovana::capture
