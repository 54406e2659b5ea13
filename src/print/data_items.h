#pragma once
// The catalogue of data items that template formulas name: the system items the print
// engine answers itself, the header items of a bill with where each value comes from, and
// the fields of a goods line. Bill printing builds its named values and its detail rows
// from it, for one bill and for a batch alike; the designer's data-item picker and
// print-item boxes offer its names.
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include "print/detail_data.h"

namespace tovana::print {

// System items answered by the engine.
inline constexpr QStringView kPageNo = u"页号";
inline constexpr QStringView kPageCount = u"页数";
inline constexpr QStringView kGroupPageNo = u"分类页号";
inline constexpr QStringView kGroupPageCount = u"分类页数";
inline constexpr QStringView kPrintDate = u"打印日期";
inline constexpr QStringView kOrganisation = u"软件使用单位";

// The system items a picker offers, in its order: 页号, 页数, 分类页号, 分类页数, 打印日期
// ("软件使用单位" is answered as well but not offered among them).
QStringList SystemItemNames();

// Where a header item's value comes from.
enum class ItemSource {
    Sender,   // a column of the bill's sender row (qh_fromInfo)
    Company,  // a column of the bill's express company row (shipType)
    Bill      // a column of the bill (qh_expressList)
};

struct HeaderItem {
    QString name;  // the item name formulas use
    ItemSource source;
    QString column;                    // the column it is read from
    FieldKind kind = FieldKind::Text;  // Number: money, printed as its shortest text
    QString batchColumn;               // its column in a batch of bills when not `column`

    const QString& BatchColumn() const { return batchColumn.isEmpty() ? column : batchColumn; }
};

// The header items of a bill in the order a print job receives them.
const QList<HeaderItem>& BillHeaderItems();
QStringList BillHeaderItemNames();

// The fields of a goods line in their order; ID and ListID are hidden.
const QList<DetailField>& GoodsLineFields();
// The display labels of the visible goods-line fields.
QStringList GoodsLineItemNames();

// Items a batch of bills offers besides the header items and goods-line fields: the
// company's name and web site (columns of shipType).
const QList<HeaderItem>& BatchOnlyItems();

}  // namespace tovana::print
