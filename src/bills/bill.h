#pragma once
// The bill as plain values: the stored bill (its header fields, described one by one in
// bill_fields.h), its goods lines, and the entry of a bill as the seller types it. No
// widgets and no statements here.
#include <QDateTime>
#include <QList>
#include <QString>

namespace tovana::bills {

struct GoodsLine {
    qint64 id = 0;      // 0: not stored yet
    qint64 listId = 0;  // owning bill; 0 while the bill is new
    int seqNum = 0;
    QString orderId;  // OrderID_taobao
    QString artNo;
    QString goodsName;
    QString spec;
    double price = 0;
    double amount = 0;
    double discount = 0;
    double money = 0;  // FMoney

    bool operator==(const GoodsLine&) const = default;
};

// Amount × price − discount in money arithmetic (four decimals, rounded to the nearest).
double LineMoney(double amount, double price, double discount);

// The text without carriage returns and line feeds (goods-line texts are stored so).
QString WithoutLineBreaks(const QString& text);

struct Bill {
    qint64 id = 0;  // 0: a new bill
    int shipType = 0;
    int epf = 0;
    QString fno;
    QDateTime fdate;
    qint64 fromInfo = 0;
    QString clientID, toName, toUnMPhone, toMphone, toZip, toCity, toUnit, toAdd;
    QString innerGoods, fmemo, flagMemo, buyerComment;
    double postage = 0;
    double totalAmount = 0;
    double totalMoney = 0;
    bool printed = false;

    bool operator==(const Bill&) const = default;
};

// What the entry form holds, as typed.
struct BillEntry {
    qint64 currentBillId = 0;
    int expressCompanyId = 0;
    QString fromKey;      // selected sender, empty when none
    QString templateKey;  // selected waybill template, empty when none
    QString expressNo;
    QString dealTime;
    QString clientID, toName, toUnMPhone, toMphone, toZip, toCity, toUnit, toAdd;
    QString innerGoods, fmemo, flagMemo, buyerComment;
    QString postage;     // blank counts as 0
    QString totalMoney;  // blank (or not a number): the sum of the line amounts
    // The waybill number the program proposed for this new bill; while the number is still
    // it, the save draws the number afresh inside its transaction (another station may
    // have used the proposal meanwhile). Empty when nothing was proposed.
    QString proposedNo;

    bool operator==(const BillEntry&) const = default;
};

}  // namespace tovana::bills
