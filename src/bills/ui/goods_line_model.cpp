// The goods lines of the bill on screen, held in memory until the bill is saved.
#include "bills/ui/goods_line_model.h"

#include <cmath>

namespace tovana::bills::ui {

namespace {

// Formats with up to 15 significant digits and drops trailing zeros, so a price of 2.50 shows as
// "2.5" and 0.1 shows as "0.1" rather than a long binary expansion.
QString NumberText(double v) {
    return QString::number(v, 'g', 15);
}

}  // namespace

// The document changed before these notices: the rows are announced after the fact.
GoodsLineModel::GoodsLineModel(BillDocument* document, QObject* parent)
    : QAbstractTableModel(parent), document_(document) {
    // By the time this fires the document has already replaced its list, so the reset pair is sent
    // back to back and views simply reread every row.
    connect(document, &BillDocument::linesReset, this, [this] {
        beginResetModel();
        endResetModel();
    });
    // The row already exists in the document, so the begin/end pair is sent together with no
    // change between them.
    connect(document, &BillDocument::lineInserted, this, [this](int row) {
        beginInsertRows({}, row, row);
        endInsertRows();
    });
    connect(document, &BillDocument::lineRemoved, this, [this](int row) {
        beginRemoveRows({}, row, row);
        endRemoveRows();
        // The numbers of the lines below move up.
        const int rows = rowCount();
        // After the last row is removed, `row` equals the new count and the refresh starts at 0.
        // For example, removing row 2 of 3 leaves 2 rows and refreshes 0..1. An empty table sends
        // nothing.
        if (rows > 0)
            emit dataChanged(index(row < rows ? row : 0, SeqNum), index(rows - 1, SeqNum));
    });
    // The whole row is refreshed because an edit to price, amount or discount also changes the
    // money cell.
    connect(document, &BillDocument::lineChanged, this,
            [this](int row) { emit dataChanged(index(row, 0), index(row, ColumnCount - 1)); });
}

const QList<GoodsLine>& GoodsLineModel::lines() const {
    return document_->lines();
}

const QList<qint64>& GoodsLineModel::deletedIds() const {
    return document_->deletedLineIds();
}

void GoodsLineModel::setLines(const QList<GoodsLine>& lines) {
    document_->setLines(lines);
}

int GoodsLineModel::appendLine(const GoodsLine& from) {
    return document_->appendLine(from);
}

void GoodsLineModel::removeLine(int row) {
    document_->removeLine(row);
}

double GoodsLineModel::sum(Column column) const {
    double s = 0;
    for (const GoodsLine& l : lines()) {
        switch (column) {
            case Amount:
                s += l.amount;
                break;
            case Discount:
                s += l.discount;
                break;
            case Money:
                s += l.money;
                break;
            case Price:
                s += l.price;
                break;
            default:
                break;
        }
    }
    // Rounds to 4 decimals to hide float noise: 0.1 + 0.2 = 0.30000000000000004 becomes 0.3.
    // Columns other than the four listed sum to 0.
    return std::round(s * 10000.0) / 10000.0;
}

int GoodsLineModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(lines().size());
}

int GoodsLineModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant GoodsLineModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= lines().size())
        return {};
    const GoodsLine& l = lines()[index.row()];
    // Right alignment relies on Price, Amount, Discount and Money being the last columns of the
    // enum.
    if (role == Qt::TextAlignmentRole && index.column() >= Price)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    switch (index.column()) {
        case SeqNum:
            // The number comes from the row position, not from the line's stored seqNum, so it
            // always reads 1..n in screen order.
            return index.row() + 1;  // the number the save gives the line
        case OrderId:
            return l.orderId;
        case ArtNo:
            return l.artNo;
        case GoodsName:
            return l.goodsName;
        case Spec:
            return l.spec;
        case Price:
            return NumberText(l.price);
        case Amount:
            return NumberText(l.amount);
        case Discount:
            return NumberText(l.discount);
        case Money:
            return NumberText(l.money);
        default:
            return {};
    }
}

bool GoodsLineModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::EditRole || index.row() >= lines().size())
        return false;
    // Edits a copy and writes it back with setLine, whose lineChanged notice refreshes the row.
    GoodsLine l = lines()[index.row()];
    // Texts are stored without line breaks (a pasted text may carry them).
    const QString text = WithoutLineBreaks(value.toString());
    double number = 0;
    if (index.column() >= Price) {
        bool ok = false;
        // A blank number cell stores 0; text that is not a number rejects the edit and leaves the
        // line unchanged (for example "abc" returns false, while "  " stores 0).
        number = text.trimmed().isEmpty() ? 0 : text.trimmed().toDouble(&ok);
        if (!text.trimmed().isEmpty() && !ok)
            return false;
    }
    switch (index.column()) {
        case OrderId:
            l.orderId = text;
            break;
        case ArtNo:
            l.artNo = text;
            break;
        case GoodsName:
            l.goodsName = text;
            break;
        case Spec:
            l.spec = text;
            break;
        case Price:
            l.price = number;
            break;
        case Amount:
            l.amount = number;
            break;
        case Discount:
            l.discount = number;
            break;
        case Money:
            // A typed money value goes through LineMoney with amount 1 and discount 0 rather than
            // being stored directly.
            l.money = LineMoney(1, number, 0);
            break;
        default:
            return false;
    }
    // Any change to price, amount or discount recomputes money from all three, which overwrites a
    // money value typed by hand earlier.
    if (index.column() == Price || index.column() == Amount || index.column() == Discount)
        l.money = LineMoney(l.amount, l.price, l.discount);
    document_->setLine(index.row(), l);
    return true;
}

Qt::ItemFlags GoodsLineModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    // SeqNum stays read-only because it is derived from the row.
    if (index.isValid() && index.column() != SeqNum)
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant GoodsLineModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    static const char* const titles[] = {"序号", "订单编号", "商家编码", "商品名称", "规格",
                                         "单价", "数量",     "折扣",     "金额"};
    // The titles must stay in the order of the Column enum; a section outside 0..ColumnCount-1
    // gives a null value.
    return section >= 0 && section < ColumnCount ? QString::fromUtf8(titles[section]) : QVariant();
}

}  // namespace tovana::bills::ui
