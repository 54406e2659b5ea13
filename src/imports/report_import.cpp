#include "imports/report_import.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QList>

#include <algorithm>
#include <cmath>
#include <span>

#include "bills/bill_store.h"
#include "common/datetime_format.h"
#include "common/errors.h"
#include "imports/csv_reader.h"
#include "storage/connection.h"
#include "storage/data_access.h"

namespace tovana::imports {
namespace {

// A column of a report: found by its header name (compared trimmed); when the header has
// no such name, by its spreadsheet letter, unless the name is required.
struct ColumnSpec {
    const char16_t* name;
    char letter;
    bool nameRequired = false;
};

// The order report's columns, in the order of OrderColumn.
enum OrderColumn {
    kOrderNo,
    kBuyer,
    kPaid,
    kMessage,
    kName,
    kAddress,
    kPhone,
    kMobile,
    kCreated,
    kWaybillNo,
    kCompany,
    kRemark,
    kQuantity,
    kOrderColumns
};
constexpr ColumnSpec kOrderSpecs[kOrderColumns] = {
    {u"订单编号", 'A'},         {u"买家会员名", 'B', true}, {u"买家实际支付金额", 'I'}, {u"买家留言", 'L'},
    {u"收货人姓名", 'M'},       {u"收货地址", 'N'},         {u"联系电话", 'P'},         {u"联系手机", 'Q'},
    {u"订单创建时间", 'R'},     {u"物流单号", 'V'},         {u"物流公司", 'W'},         {u"订单备注", 'X'},
    {u"宝贝总数量", 'Y', true},
};

enum ItemColumn { kItemOrderNo, kTitle, kPrice, kItemQuantity, kAttributes, kArticleCode, kItemColumns };
constexpr ColumnSpec kItemSpecs[kItemColumns] = {
    {u"订单编号", 'A', true}, {u"标题", 'B'},     {u"价格", 'C'},
    {u"购买数量", 'D'},       {u"商品属性", 'F'}, {u"商家编码", 'J'},
};

const QString kOrderReadFailed = QStringLiteral("读取订单报表失败！如果已打开，请先关闭。");
const QString kItemReadFailed = QStringLiteral("读取宝贝报表失败！如果已打开，请先关闭。");

// One report read into memory, with the field index of each column it is read by.
struct Report {
    QList<CsvRecord> rows;  // data rows, header left out
    QList<int> columns;     // per spec
    QString label;          // "订单报表" / "宝贝报表", for messages about a row

    const QString& field(qsizetype row, int column) const { return rows[row].fields[columns[column]]; }
};

[[noreturn]] void Refuse(const QString& failMessage, const QString& reason) {
    throw AppError(failMessage + u'\r' + reason);
}

Report ReadReport(const QString& path, std::span<const ColumnSpec> specs, const QString& failMessage,
                  const QString& label) {
    const QString shown = QDir::toNativeSeparators(path);
    QFile file(path);
    if (!QFileInfo(path).isFile())
        Refuse(failMessage, QStringLiteral("文件不存在：") + shown);
    if (!file.open(QIODevice::ReadOnly))
        Refuse(failMessage, QStringLiteral("无法打开文件：") + shown + QStringLiteral("（") +
                                file.errorString() + QStringLiteral("）"));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        Refuse(failMessage, QStringLiteral("无法读取文件：") + shown + QStringLiteral("（") +
                                file.errorString() + QStringLiteral("）"));
    if (HasForeignByteOrderMark(bytes))
        Refuse(failMessage, QStringLiteral("文件的编码既不是GBK也不是带BOM的UTF-8：") + shown);

    CsvTable table = ParseCsv(DecodeReportBytes(bytes));
    if (table.records.isEmpty())
        Refuse(failMessage, QStringLiteral("文件中没有标题行：") + shown);
    QStringList header = table.records.takeFirst().fields;
    for (QString& name : header)
        name = name.trimmed();
    while (!header.isEmpty() && header.last().isEmpty())  // after a trailing comma
        header.removeLast();

    Report report;
    report.label = label;
    for (const ColumnSpec& spec : specs) {
        const QString name = QString::fromUtf16(spec.name);
        qsizetype index = header.indexOf(name);
        if (index < 0 && !spec.nameRequired && spec.letter - 'A' < header.size())
            index = spec.letter - 'A';
        if (index < 0) {
            // A report saved again as UTF-8 without the mark has its names only in UTF-8.
            if (!bytes.startsWith("\xEF\xBB\xBF") && QString::fromUtf8(bytes.left(4096)).contains(name))
                Refuse(failMessage, QStringLiteral("文件的编码既不是GBK也不是带BOM的UTF-8：") + shown);
            Refuse(failMessage, QStringLiteral("这不是淘宝导出的报表，找不到“%1”一列：").arg(name) + shown);
        }
        report.columns << static_cast<int>(index);
    }
    // Every data row has at least as many fields as the header (the reports end each row
    // with a comma); a shorter row, or a quoted field left open at the end, is cut short.
    if (table.truncated)
        Refuse(failMessage,
               QStringLiteral("第%1行不完整，文件可能没有下载完整：").arg(table.truncatedLine) + shown);
    for (const CsvRecord& row : table.records) {
        if (row.fields.size() < header.size())
            Refuse(failMessage, QStringLiteral("第%1行不完整，文件可能没有下载完整：").arg(row.line) + shown);
    }
    report.rows = std::move(table.records);
    return report;
}

[[noreturn]] void BadValue(const Report& report, qsizetype row, const ColumnSpec& spec, const QString& kind,
                           const QString& value) {
    throw AppError(QStringLiteral("%1第%2行的“%3”不是%4：%5")
                       .arg(report.label)
                       .arg(report.rows[row].line)
                       .arg(QString::fromUtf16(spec.name), kind, value));
}

// A number of a report; blank counts as 0.
double NumberValue(const Report& report, qsizetype row, int column, std::span<const ColumnSpec> specs) {
    const QString text = report.field(row, column).trimmed();
    if (text.isEmpty())
        return 0;
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value) || std::fabs(value) > 1e12)
        BadValue(report, row, specs[column], QStringLiteral("数字"), text);
    return value;
}

// A whole number: rounded to the nearest, halves to the even neighbour.
qint64 WholeValue(const Report& report, qsizetype row, int column, std::span<const ColumnSpec> specs) {
    const double value = NumberValue(report, row, column, specs);
    if (std::fabs(value) > 2147483647.0)
        BadValue(report, row, specs[column], QStringLiteral("整数"), report.field(row, column).trimmed());
    return static_cast<qint64>(std::nearbyint(value));
}

QString WithoutLeadingApostrophe(const QString& text) {
    return text.startsWith(u'\'') ? text.mid(1) : text;
}

QString WaybillNumber(const QString& text) {
    QString number = text.trimmed();
    if (number.startsWith(QLatin1String("No:")))
        number = number.mid(3).trimmed();
    return number;
}

QString DealTime(const Report& report, qsizetype row) {
    QString text = report.field(row, kCreated).trimmed();
    text.replace(u'/', u'-');
    const std::optional<QDateTime> time = ParseDateTime(text);
    if (!time)
        BadValue(report, row, kOrderSpecs[kCreated], QStringLiteral("日期时间"), text);
    return ToDbDateTime(*time);
}

struct Template {
    int id = 0;
    int company = 0;
};

// The waybill templates by the name of their express company (compared trimmed and
// without regard to case); the template with the lowest id for each company.
QHash<QString, Template> TemplatesByCompanyName() {
    QHash<QString, Template> templates;
    QSqlQuery q =
        storage::OpenSql(QStringLiteral("select a.ID,a.ExpressComp,b.shipName from qh_EPFList a "
                                        "left outer join shipType b on b.ID=a.ExpressComp order by a.ID"));
    while (q.next()) {
        const QString name = q.value(2).toString().trimmed().toCaseFolded();
        if (!name.isEmpty() && !templates.contains(name))
            templates.insert(name, Template{q.value(0).toInt(), q.value(1).toInt()});
    }
    return templates;
}

void CheckSameFolder(const ImportRequest& request) {
    if (request.itemReport.isEmpty())
        return;
    const auto folder = [](const QString& path) {
        const QFileInfo info(path);
        const QString canonical = QFileInfo(info.absolutePath()).canonicalFilePath();
        return canonical.isEmpty() ? QDir::cleanPath(info.absolutePath()) : canonical;
    };
    if (folder(request.orderReport) != folder(request.itemReport))
        throw AppError(QStringLiteral("订单报表和宝贝报表必须放在同一个目录下！"));
}

// The order rows to import: total quantity above 0, ordered by the buyer's name (rows of
// one buyer keep their order in the report).
QList<qsizetype> OrderRowsToImport(const Report& orders) {
    QList<qsizetype> rows;
    QList<QString> keys(orders.rows.size());
    for (qsizetype i = 0; i < orders.rows.size(); ++i) {
        if (WholeValue(orders, i, kQuantity, kOrderSpecs) > 0) {
            rows << i;
            keys[i] = orders.field(i, kBuyer).toCaseFolded();
        }
    }
    std::stable_sort(rows.begin(), rows.end(), [&](qsizetype a, qsizetype b) {
        const int byKey = keys[a].compare(keys[b]);
        if (byKey != 0)
            return byKey < 0;
        // Names that differ only in case stay apart, each one's rows together.
        return orders.field(a, kBuyer) < orders.field(b, kBuyer);
    });
    return rows;
}

// Runs one insert; a refusal of the database names the report row it came from.
void Store(storage::PreparedStatement& statement, const QVariantList& values, const Report& report,
           qsizetype row) {
    try {
        statement.run(values);
    } catch (const AppError& e) {
        throw AppError(QStringLiteral("%1第%2行：").arg(report.label).arg(report.rows[row].line) +
                       e.message());
    }
}

const QString kInsertBill = QStringLiteral(
    "insert into qh_expressList(shipType,FNo,FDate,clientID,fromInfo,Postage,toAdd,toName,toUnMPhone,"
    "toMphone,toZip,toCity,toUnit,innerGoods,FMemo,TotalAmount,TotalMoney,EPF,FlagMemo,BuyerComment,Printed)"
    "values(?,?,?,?,?,0,?,?,?,?,?,?,'','','',?,?,?,?,?,0)");
const QString kInsertLine = QStringLiteral(
    "insert into qh_expressDetail(ListID,SeqNum,ArtNo,GoodsName,SPEC,Price,Amount,Discount,FMoney,"
    "OrderID_taobao)values(?,0,?,?,?,?,?,0,?,?)");

}  // namespace

AddressParts SplitReportAddress(const QString& text) {
    AddressParts parts;
    const qsizetype n = text.size();
    bool withPostcode = n >= 8 && text.at(n - 8) == u'(' && text.at(n - 1) == u')';
    for (qsizetype i = n - 7; withPostcode && i < n - 1; ++i)
        withPostcode = text.at(i) >= u'0' && text.at(i) <= u'9';
    if (withPostcode) {
        parts.postcode = text.mid(n - 7, 6);
        parts.address = text.left(n - 8);
    } else {
        parts.address = text;
    }
    const qsizetype blank = text.indexOf(u' ');
    if (blank >= 0) {
        const QString rest = text.mid(blank + 1).trimmed();
        const qsizetype next = rest.indexOf(u' ');
        if (next >= 0)
            parts.destination = rest.left(next).trimmed();
    }
    return parts;
}

ImportSummary ImportReports(const ImportRequest& request, const ImportProgress& progress) {
    if (request.orderReport.trimmed().isEmpty())
        throw AppError(QStringLiteral("请先选择订单报表！"));
    CheckSameFolder(request);
    const Report orders =
        ReadReport(request.orderReport, kOrderSpecs, kOrderReadFailed, QStringLiteral("订单报表"));
    Report items;
    const bool withItems = !request.itemReport.isEmpty();
    if (withItems)
        items = ReadReport(request.itemReport, kItemSpecs, kItemReadFailed, QStringLiteral("宝贝报表"));

    ImportSummary summary;
    QSqlDatabase db = storage::MainConnection();
    try {
        const QList<qsizetype> rows = OrderRowsToImport(orders);
        // The goods lines of each order, in the report's order.
        QHash<QString, QList<qsizetype>> linesOfOrder;
        linesOfOrder.reserve(items.rows.size());
        for (qsizetype i = 0; i < items.rows.size(); ++i)
            linesOfOrder[items.field(i, kItemOrderNo).trimmed()].append(i);

        // The default sender, else the one with the lowest id; 0 when there is none.
        const qint64 sender =
            storage::LookupValue(db, QStringLiteral("ID"), QStringLiteral("qh_fromInfo"), QString(),
                                 QString(), QStringLiteral("order by isDefault desc,id limit 1"),
                                 storage::ValueKind::Integer)
                .toLongLong();
        const QHash<QString, Template> templates = TemplatesByCompanyName();

        const int total = static_cast<int>(rows.size());
        const int step = std::max(1, total / 200);
        if (progress)
            progress(0, total);

        storage::Transaction tx(db);
        storage::PreparedStatement insertBill(db, kInsertBill);
        std::optional<storage::PreparedStatement> insertLine;
        if (withItems)
            insertLine.emplace(db, kInsertLine);
        // Until a row names a known company, bills get no company and no template.
        Template current;
        QString previousBuyer;
        qint64 billId = 0;
        for (int n = 0; n < total; ++n) {
            const qsizetype row = rows[n];
            const QString company = orders.field(row, kCompany).trimmed();
            if (!company.isEmpty()) {
                const auto found = templates.constFind(company.toCaseFolded());
                if (found != templates.constEnd())
                    current = *found;
            }
            const QString buyer = orders.field(row, kBuyer);
            const bool newBill = !request.mergeSameBuyer || n == 0 || buyer != previousBuyer;
            previousBuyer = buyer;
            if (newBill) {
                const AddressParts address = SplitReportAddress(orders.field(row, kAddress));
                Store(insertBill,
                      {current.company, WaybillNumber(orders.field(row, kWaybillNo)), DealTime(orders, row),
                       buyer, sender, address.address, orders.field(row, kName),
                       WithoutLeadingApostrophe(orders.field(row, kPhone)),
                       WithoutLeadingApostrophe(orders.field(row, kMobile)), address.postcode,
                       address.destination, WholeValue(orders, row, kQuantity, kOrderSpecs),
                       storage::RoundMoney(NumberValue(orders, row, kPaid, kOrderSpecs)), current.id,
                       WithoutLeadingApostrophe(orders.field(row, kRemark)), orders.field(row, kMessage)},
                      orders, row);
                billId = insertBill.lastInsertId();
                ++summary.bills;
            }
            ++summary.orders;
            if (withItems) {
                const auto lines = linesOfOrder.constFind(orders.field(row, kOrderNo).trimmed());
                if (lines != linesOfOrder.constEnd()) {
                    for (const qsizetype line : *lines) {
                        const double price = NumberValue(items, line, kPrice, kItemSpecs);
                        const qint64 amount = WholeValue(items, line, kItemQuantity, kItemSpecs);
                        Store(*insertLine,
                              {billId, bills::WithoutLineBreaks(items.field(line, kArticleCode)),
                               bills::WithoutLineBreaks(items.field(line, kTitle)),
                               bills::WithoutLineBreaks(items.field(line, kAttributes)),
                               storage::RoundMoney(price), amount,
                               bills::LineMoney(static_cast<double>(amount), price, 0),
                               bills::WithoutLineBreaks(items.field(line, kItemOrderNo).trimmed())},
                              items, line);
                        ++summary.goodsLines;
                    }
                }
            }
            if (progress && ((n + 1) % step == 0 || n + 1 == total))
                progress(n + 1, total);
        }
        tx.commit();
    } catch (const AppError& e) {
        throw AppError(QStringLiteral("导入失败，错误信息：\r") + e.message());
    }
    return summary;
}

}  // namespace tovana::imports
