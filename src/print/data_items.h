#pragma once
// The catalogue of data items that template formulas name: the system items the print
// engine answers itself, the header items of a bill with where each value comes from, and
// the fields of a goods line. Bill printing builds its named values and its detail rows
// from it, for one bill and for a batch alike; the designer's data-item picker and
// print-item boxes offer its names.
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include "print/detail_data.h"

#include <functional>

namespace tovana::print {

// System items answered by the engine.
inline constexpr QStringView kPageNo = u"页号";
inline constexpr QStringView kPageCount = u"页数";
inline constexpr QStringView kGroupPageNo = u"分类页号";
inline constexpr QStringView kGroupPageCount = u"分类页数";
inline constexpr QStringView kPrintDate = u"打印日期";
inline constexpr QStringView kOrganisation = u"软件使用单位";
// The goods of the bill being printed, "name×quantity" joined by "，", for a label that
// has no grid (a thermal label's 物品).
inline constexpr QStringView kGoodsList = u"商品清单";

// What the system items are answered from: the page being drawn and its job.
struct SystemItemState {
    int pageNo = 0, pageCount = 0, groupPageNo = 0, groupPageCount = 0;
    QDateTime printTime;   // the job's clock, read once when the job started
    QString organisation;  // the text the job answers for "软件使用单位"
    // The goods of the current bill (商品清单), read only when asked for.
    std::function<QString()> goodsList;
};

// A data item the print engine answers itself, before any detail field or named value of
// the same name.
struct SystemItem {
    QStringView name;
    bool offered;  // listed among the pickers' 系统变量
    // The value, marked as a text; `numberFormat` is the element's (打印日期 uses it as a
    // date-time picture).
    QString (*value)(const SystemItemState& state, QStringView numberFormat);
};

// Every system item, in the order the pickers list them: 页号, 页数, 分类页号, 分类页数,
// 打印日期, 商品清单, then "软件使用单位", which is answered but not offered.
const QList<SystemItem>& SystemItems();
// The system item named exactly `name`, or null.
const SystemItem* FindSystemItem(QStringView name);
// The names of the system items the pickers offer, in their order.
QStringList SystemItemNames();
// The names of every system item (the offered ones and "软件使用单位").
QStringList AllSystemItemNames();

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
