#pragma once
// A check of one formula before it is stored: does it parse, and does every data item it
// names exist? The formula is evaluated with sample values: every known item answers 1,
// then 0 (so that both branches of an if() are met), once as texts (as header values come)
// and once as numbers (as number fields of goods lines come). The formula fails the check
// only when it gives the error result with both kinds of value, so a formula that is right
// for one kind of data is not refused. Unknown names are no error of the language (an
// unknown item prints its own name): callers show them as a warning.
#include <QString>
#include <QStringList>
#include <QStringView>

namespace tovana::formula {

struct FormulaCheck {
    QString error;                 // the error result ("#语法") when evaluation fails
    QStringList unknownItems;      // data items that are not known, in the order met
    QStringList unknownFunctions;  // names written as calls that are no function

    bool ok() const { return error.isEmpty() && unknownItems.isEmpty() && unknownFunctions.isEmpty(); }
};

// Checks `formula` with the number format `numberFormat`; `knownItems` are the data item
// names a print job answers (compared exactly, as the print job does).
FormulaCheck CheckFormula(QStringView formula, QStringView numberFormat, const QStringList& knownItems);

}  // namespace tovana::formula
