#include "bills/bill_print_data.h"

#include <QSqlQuery>

#include "common/datetime_format.h"
#include "common/errors.h"
#include "storage/connection.h"
#include "storage/data_access.h"

namespace tovana::bills {

using print::DetailField;
using print::FieldKind;

namespace {

QString Money(const QVariant& v) {
    return QString::number(storage::RoundMoney(v.toDouble()), 'g', QLocale::FloatingPointShortest);
}

QString DateText(const QVariant& v) {
    const std::optional<QDateTime> dt = FromDbDateTime(v.toString());
    return dt ? FormatDateTime(*dt) : v.toString();
}

}  // namespace

formula::HeaderValues BuildNamedValues(const HeaderTexts& t) {
    formula::HeaderValues list;
    QSqlQuery sender =
        storage::OpenParamSql(QStringLiteral("select * from qh_fromInfo where ID=?"), {t.senderId});
    const bool hasSender = sender.next();
    auto s = [&](const char* column) {
        return hasSender ? sender.value(QString::fromLatin1(column)).toString() : QString();
    };
    list.Append(QStringLiteral("寄件人姓名"), s("fromName"));
    list.Append(QStringLiteral("寄件人电话"), s("fromUnMPhone"));
    list.Append(QStringLiteral("寄件人手机"), s("fromMPhone"));
    list.Append(QStringLiteral("寄件人地址"), s("fromAdd"));
    list.Append(QStringLiteral("寄件人单位名称"), s("fromUnit"));
    list.Append(QStringLiteral("寄件人邮编"), s("fromZip"));
    list.Append(QStringLiteral("始发地"), s("fromCity"));
    list.Append(QStringLiteral("发件备注"), s("fromMemo"));
    list.Append(QStringLiteral("成交时间"), t.dealTime);
    const QString company =
        storage::LookupValue(storage::MainConnection(), QStringLiteral("shipName"),
                             QStringLiteral("shipType"), QStringLiteral("ID"), QStringLiteral("= ?"),
                             QString(), storage::ValueKind::Text, {t.companyId})
            .toString();
    list.Append(QStringLiteral("快递公司"), company);
    list.Append(QStringLiteral("快递单号"), t.expressNo);
    list.Append(QStringLiteral("客户网名"), t.clientID);
    list.Append(QStringLiteral("收件人姓名"), t.toName);
    list.Append(QStringLiteral("收件人电话"), t.toUnMPhone);
    list.Append(QStringLiteral("收件人手机"), t.toMphone);
    list.Append(QStringLiteral("收件人地址"), t.toAdd);
    list.Append(QStringLiteral("收件人单位名称"), t.toUnit);
    list.Append(QStringLiteral("收件人邮编"), t.toZip);
    list.Append(QStringLiteral("目的地"), t.toCity);
    list.Append(QStringLiteral("内件说明"), t.innerGoods);
    list.Append(QStringLiteral("买家留言"), t.buyerComment);
    list.Append(QStringLiteral("备注"), t.memo);
    list.Append(QStringLiteral("小旗备忘录"), t.flagMemo);
    list.Append(QStringLiteral("运费"), t.postage);
    list.Append(QStringLiteral("实收金额"), t.totalMoney);
    return list;
}

formula::HeaderValues BillNamedValues(qint64 billId) {
    QSqlQuery bill =
        storage::OpenParamSql(QStringLiteral("select * from qh_expressList where ID=?"), {billId});
    if (!bill.next())
        throw AppError(QStringLiteral("找不到单据：%1").arg(billId));
    auto b = [&bill](const char* column) { return bill.value(QString::fromLatin1(column)).toString(); };
    HeaderTexts t;
    t.senderId = bill.value(QStringLiteral("fromInfo")).toLongLong();
    t.companyId = bill.value(QStringLiteral("shipType")).toInt();
    t.dealTime = DateText(bill.value(QStringLiteral("FDate")));
    t.expressNo = b("FNo");
    t.clientID = b("clientID");
    t.toName = b("toName");
    t.toUnMPhone = b("toUnMPhone");
    t.toMphone = b("toMphone");
    t.toAdd = b("toAdd");
    t.toUnit = b("toUnit");
    t.toZip = b("toZip");
    t.toCity = b("toCity");
    t.innerGoods = b("innerGoods");
    t.buyerComment = b("BuyerComment");
    t.memo = b("FMemo");
    t.flagMemo = b("FlagMemo");
    t.postage = Money(bill.value(QStringLiteral("Postage")));
    t.totalMoney = Money(bill.value(QStringLiteral("TotalMoney")));
    return BuildNamedValues(t);
}

QList<DetailField> DetailFields() {
    return {
        {"SeqNum", "序号", FieldKind::Number, true},   {"OrderID_taobao", "订单编号", FieldKind::Text, true},
        {"ArtNo", "商家编码", FieldKind::Text, true},  {"GoodsName", "商品名称", FieldKind::Text, true},
        {"SPEC", "规格", FieldKind::Text, true},       {"Price", "单价", FieldKind::Number, true},
        {"Amount", "数量", FieldKind::Number, true},   {"Discount", "折扣", FieldKind::Number, true},
        {"FMoney", "金额", FieldKind::Number, true},   {"ID", "ID", FieldKind::Number, false},
        {"ListID", "ListID", FieldKind::Number, false}};
}

void OpenBillDetail(storage::DataSet& dataSet, qint64 billId) {
    dataSet.setSql(
        QStringLiteral("select SeqNum,OrderID_taobao,ArtNo,GoodsName,SPEC,Price,Amount,Discount,FMoney,"
                       "ID,ListID from qh_expressDetail where ListID=? order by SeqNum,ID"),
        {billId});
    dataSet.open();
}

QList<DetailField> MultiPrintFields() {
    return {{"OrderID_taobao", "订单编号", FieldKind::Text, true},
            {"SeqNum", "序号", FieldKind::Number, true},
            {"ArtNo", "商家编码", FieldKind::Text, true},
            {"GoodsName", "商品名称", FieldKind::Text, true},
            {"SPEC", "规格", FieldKind::Text, true},
            {"Price", "单价", FieldKind::Number, true},
            {"Amount", "数量", FieldKind::Number, true},
            {"Discount", "折扣", FieldKind::Number, true},
            {"FMoney", "金额", FieldKind::Number, true},
            {"ID", "ID", FieldKind::Number, false},
            {"shipType", "shipType", FieldKind::Number, false},
            {"FNo", "快递单号", FieldKind::Text, true},
            {"FDate", "成交时间", FieldKind::DateTime, true},
            {"fromInfo", "fromInfo", FieldKind::Number, false},
            {"clientID", "客户网名", FieldKind::Text, true},
            {"toAdd", "收件人地址", FieldKind::Text, true},
            {"toName", "收件人姓名", FieldKind::Text, true},
            {"toUnMPhone", "收件人电话", FieldKind::Text, true},
            {"toMphone", "收件人手机", FieldKind::Text, true},
            {"toZip", "收件人邮编", FieldKind::Text, true},
            {"toCity", "目的地", FieldKind::Text, true},
            {"toUnit", "收件人单位名称", FieldKind::Text, true},
            {"FMemo", "备注", FieldKind::Text, true},
            {"innerGoods", "内件说明", FieldKind::Text, true},
            {"Postage", "运费", FieldKind::Number, true},
            {"TotalAmount", "TotalAmount", FieldKind::Number, false},
            {"TotalMoney", "实收金额", FieldKind::Number, true},
            {"fromName", "寄件人姓名", FieldKind::Text, true},
            {"fromAdd", "寄件人地址", FieldKind::Text, true},
            {"fromUnit", "寄件人单位名称", FieldKind::Text, true},
            {"fromUnMPhone", "寄件人电话", FieldKind::Text, true},
            {"fromMPhone", "寄件人手机", FieldKind::Text, true},
            {"fromZip", "寄件人邮编", FieldKind::Text, true},
            {"fromCity", "始发地", FieldKind::Text, true},
            {"fromMemo", "发件备注", FieldKind::Text, true},
            {"ExpressCompName", "快递公司名称", FieldKind::Text, true},
            {"shipName", "快递公司", FieldKind::Text, true},
            {"website", "快递公司网址", FieldKind::Text, true},
            {"FlagMemo", "小旗备忘录", FieldKind::Text, true},
            {"BuyerComment", "买家留言", FieldKind::Text, true}};
}

void OpenMultiPrint(storage::DataSet& dataSet, const QList<qint64>& ids, bool byNumber) {
    QStringList marks;
    QVariantList values;
    for (qint64 id : ids) {
        marks << QStringLiteral("?");
        values << id;
    }
    if (marks.isEmpty())
        marks << QStringLiteral("NULL");
    dataSet.setSql(
        QStringLiteral(
            "SELECT "
            "a.OrderID_taobao,a.SeqNum,a.ArtNo,a.GoodsName,a.SPEC,a.Price,a.Amount,a.Discount,a.FMoney,"
            "b.ID,b.shipType,b.FNo,b.FDate,b.fromInfo,b.clientID,b.toAdd,b.toName,b.toUnMPhone,b.toMphone,b."
            "toZip,"
            "b.toCity,b.toUnit,b.FMemo,b.innerGoods,b.Postage,b.TotalAmount,b.TotalMoney,"
            "c.fromName,c.fromAdd,c.fromUnit,c.fromUnMPhone,c.fromMPhone,c.fromZip,c.fromCity,c.fromMemo,"
            "d.ShipName as ExpressCompName,d.ShipName as shipName,d.website,b.FlagMemo,b.BuyerComment "
            "FROM ((qh_expressList b left outer JOIN qh_expressDetail a ON a.ListID = b.ID) "
            "left outer JOIN qh_fromInfo c ON b.fromInfo = c.ID) left outer JOIN shipType d ON b.shipType = "
            "d.ID "
            "where b.ID in (") +
            marks.join(u',') +
            (byNumber ? QStringLiteral(") order by b.FNo, b.ID, a.SeqNum, a.ID")
                      : QStringLiteral(") order by b.FDate desc, b.FNo desc, b.ID, a.SeqNum, a.ID")),
        values);
    dataSet.open();
}

}  // namespace tovana::bills
