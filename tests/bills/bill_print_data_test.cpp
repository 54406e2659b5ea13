/*
 * Tests what bills offer to printing, on a fixture database holding one carrier, one sender, two
 * bills and two goods lines of bill 1. BillNamedValues gives the named header items of one bill.
 * OpenMultiPrint and MultiPrintRows give a batch data set with a row per goods line.
 * OpenBillDetail with DetailFields gives one bill's lines, and GoodsLineRows gives rows from
 * editor lines. One test checks that a PrintEngine fed by batch rows prints every header item
 * exactly as an engine fed by the single-bill values does.
 */
#include <gtest/gtest.h>

#include "bills/bill_print_data.h"
#include "common/errors.h"
#include "formula/header_values.h"
#include "formula/number_format.h"
#include "formula/value.h"
#include "print/data_items.h"
#include "print/print_engine.h"
#include "storage/data_access.h"
#include "storage/schema_upgrade.h"
#include "support/storage_fixture.h"

namespace tovana::bills {
namespace {

class BillPrintDataTest : public test::StorageTest {
  protected:
    // The base setup comes first and the schema is upgraded before the inserts, because the
    // INSERTs need the tables the upgrade creates.
    void SetUp() override {
        StorageTest::SetUp();
        CreateDb();
        storage::UpgradeSchema(db());
        storage::Exec(db(),
                      "INSERT INTO shipType(ID,shipName,website) VALUES(1,'顺丰速运','www.sf-express.com')");
        storage::Exec(db(),
                      "INSERT INTO qh_fromInfo(ID,fromName,fromMPhone,fromAdd,fromCity) "
                      "VALUES(4,'李四','13800001111','杭州文一西路','杭州')");
        // Bill 2 names carrier 9 and sender 0, which match no row, so every value joined from
        // those tables comes out empty. Its waybill number sorts before bill 1's, while its deal
        // time is the later one; that is why the two orderings tested below disagree.
        storage::Exec(
            db(),
            "INSERT INTO "
            "qh_expressList(ID,shipType,FNo,FDate,fromInfo,toName,toAdd,Postage,TotalMoney,clientID,"
            "toUnMPhone,toMphone,toZip,toCity,toUnit,innerGoods,BuyerComment,FMemo,FlagMemo) "
            "VALUES(1,1,'SF002','2026-12-01 10:20:00',4,'王五','深圳',12,158.5,'buyer_1','0755-1234567',"
            "'13912345678','518057','深圳','某某公司','衣服','红色|XL','a|b@c','2026-12-03'),"
            "(2,9,'SF001','2026-12-02 00:00:00',0,'赵六','北京',0,0.1,'','','','','','','','','','')");
        // The lines are inserted out of sequence order, so the expectation that T恤 comes first
        // shows that lines are read by SeqNum and not in insertion order.
        storage::Exec(db(),
                      "INSERT INTO qh_expressDetail(ListID,SeqNum,GoodsName,FMoney) "
                      "VALUES(1,2,'牛仔裤',59.5),(1,1,'T恤',99)");
    }
};

TEST_F(BillPrintDataTest, NamedValuesOfAStoredBill) {
    const formula::HeaderValues h = BillNamedValues(1);
    QStringList names;
    for (const auto& [name, value] : h.entries())
        names << name;
    // entries() keeps a fixed order; the test pins all 25 names in it, not just the set.
    EXPECT_EQ(names,
              QStringList({"寄件人姓名", "寄件人电话",     "寄件人手机", "寄件人地址", "寄件人单位名称",
                           "寄件人邮编", "始发地",         "发件备注",   "成交时间",   "快递公司",
                           "快递单号",   "客户网名",       "收件人姓名", "收件人电话", "收件人手机",
                           "收件人地址", "收件人单位名称", "收件人邮编", "目的地",     "内件说明",
                           "买家留言",   "备注",           "小旗备忘录", "运费",       "实收金额"}));
    EXPECT_EQ(*h.Find(u"寄件人姓名"), "李四");
    EXPECT_EQ(*h.Find(u"快递公司"), "顺丰速运");
    // The stored day's leading zero is dropped in the printed deal time.
    EXPECT_EQ(*h.Find(u"成交时间"), "2026-12-1 10:20:00");
    EXPECT_EQ(*h.Find(u"实收金额"), "158.5");
    // Without a sender row and with an unknown company the items are empty.
    const formula::HeaderValues h2(BillNamedValues(2));
    EXPECT_TRUE(h2.Find(u"寄件人姓名")->isEmpty());
    EXPECT_TRUE(h2.Find(u"快递公司")->isEmpty());
    // A deal time at midnight prints as the date alone, with no time part.
    EXPECT_EQ(*h2.Find(u"成交时间"), "2026-12-2");
    // An id with no stored bill throws instead of returning empty values.
    EXPECT_THROW(BillNamedValues(99), AppError);
}

TEST_F(BillPrintDataTest, BatchDataSetHasARowPerGoodsLineAndKeepsBillsWithoutLines) {
    storage::DataSet ds;
    OpenMultiPrint(ds, {1, 2}, true);  // by waybill number: SF001 (bill 2) first
    // Bill 1 gives two rows, one per goods line, and bill 2 still gives one row although it has no
    // lines.
    ASSERT_EQ(ds.rowCount(), 3);
    EXPECT_EQ(ds.value(0, "ID").toInt(), 2);
    // The goods columns of a bill without lines are null, not empty strings.
    EXPECT_TRUE(ds.value(0, "GoodsName").isNull());
    EXPECT_EQ(ds.value(1, "GoodsName").toString(), "T恤");
    // Bill columns such as the sender and carrier name repeat on each of the bill's goods-line
    // rows.
    EXPECT_EQ(ds.value(2, "fromName").toString(), "李四");
    EXPECT_EQ(ds.value(2, "ExpressCompName").toString(), "顺丰速运");
    OpenMultiPrint(ds, {1, 2}, false);  // newest deal time first
    EXPECT_EQ(ds.value(0, "ID").toInt(), 2);
    EXPECT_EQ(ds.value(2, "ID").toInt(), 1);

    print::DataSetRows data = MultiPrintRows(ds);
    // There is one print field per data-set column; the field's name is the column and its label
    // is the Chinese item name.
    ASSERT_EQ(data.fields().size(), ds.fieldNames().size());
    EXPECT_EQ(data.fields()[data.findField("快递公司名称")].name, "ExpressCompName");
    EXPECT_FALSE(data.fields()[data.findField("ID")].visible);
    // The carrier's name under the item name single printing uses, as well.
    ASSERT_GE(data.findField("快递公司"), 0);
    EXPECT_EQ(data.value(2, data.findField("快递公司")).toString(), "顺丰速运");
    // The row of the bill without goods lines has no line.
    EXPECT_EQ(QList<bool>({data.hasLine(0), data.hasLine(1), data.hasLine(2)}),
              QList<bool>({false, true, true}));
    // A bill id never becomes statement text.
    OpenMultiPrint(ds, {}, true);
    // An empty id list gives an empty set, not every bill.
    EXPECT_EQ(ds.rowCount(), 0);
}

TEST_F(BillPrintDataTest, GoodsLinesOfOneBill) {
    storage::DataSet ds;
    OpenBillDetail(ds, 1);
    ASSERT_EQ(ds.rowCount(), 2);
    EXPECT_EQ(ds.value(0, "GoodsName").toString(), "T恤");
    print::DataSetRows data(ds, DetailFields());
    QStringList visible;
    for (const auto& f : data.fields())
        if (f.visible)
            visible << f.label;
    // Only these labels are visible, in this order; the other DetailFields stay hidden.
    EXPECT_EQ(visible, QStringList({"序号", "订单编号", "商家编码", "商品名称", "规格", "单价", "数量",
                                    "折扣", "金额"}));
}

// What a label prints for the item `name` with the number format `pic`.
QString Printed(print::PrintEngine& engine, const QString& name, const QString& pic) {
    const QString v = formula::EvalFormula(name, pic, nullptr, &engine);
    // Values marked as text print unmarked. Anything else, such as 实收金额 or 成交时间 in the spot checks
    // below, goes through FormatNumberText with the picture.
    return formula::IsText(v) ? formula::Unmark(v) : formula::FormatNumberText(v, pic);
}

TEST_F(BillPrintDataTest, ABatchOffersEveryNamedValueOfSinglePrintingWithTheSameValue) {
    for (qint64 id : {1, 2}) {
        const formula::HeaderValues named = BillNamedValues(id);
        storage::DataSet lines;
        OpenBillDetail(lines, id);
        print::DataSetRows lineRows(lines, DetailFields());
        // The single engine gets the header values plus the bill's line rows keyed by ListID. The
        // batch engine gets no header values at all, so every batch result must come from the row
        // data keyed by ID.
        print::PrintEngine single({}, print::JobData{{}, named, &lineRows, QStringLiteral("ListID")});
        storage::DataSet batchSet;
        OpenMultiPrint(batchSet, {id}, true);
        print::DataSetRows batchRows = MultiPrintRows(batchSet);
        print::PrintEngine batch({}, print::JobData{{}, {}, &batchRows, QStringLiteral("ID")});
        // The catalogue's header items, no more and no fewer, in its order.
        QStringList names;
        for (const auto& [name, value] : named.entries())
            names << name;
        EXPECT_EQ(names, print::BillHeaderItemNames());
        for (const QString& name : names)
            for (const QString& pic : {QString(), QStringLiteral("0.00"), QStringLiteral("yyyy年m月d日")}) {
                SCOPED_TRACE(QStringLiteral("bill %1 %2 %3").arg(id).arg(name, pic).toStdString());
                EXPECT_EQ(Printed(batch, name, pic), Printed(single, name, pic));
            }
    }
    // Spot checks of what both print.
    storage::DataSet batchSet;
    OpenMultiPrint(batchSet, {1}, true);
    print::DataSetRows batchRows = MultiPrintRows(batchSet);
    print::PrintEngine batch({}, print::JobData{{}, {}, &batchRows, QStringLiteral("ID")});
    EXPECT_EQ(Printed(batch, "快递公司", {}), "顺丰速运");
    EXPECT_EQ(Printed(batch, "快递公司名称", {}), "顺丰速运");
    EXPECT_EQ(Printed(batch, "买家留言", {}), "红色|XL");
    EXPECT_EQ(Printed(batch, "实收金额", {}), "158.5");
    // The zip code is a number to the formula engine, so a numeric picture pads it with decimals.
    EXPECT_EQ(Printed(batch, "收件人邮编", "0.00"), "518057.00");
    EXPECT_EQ(Printed(batch, "成交时间", "yyyy年m月d日"), "2026年12月1日");
}

TEST_F(BillPrintDataTest, TheEditorsLinesAreDetailRowsHoweverManyThereAre) {
    QList<GoodsLine> lines;
    for (int i = 1; i <= 600; ++i) {
        GoodsLine l;
        // Only the first line has a stored id; the rest are unsaved (id 0).
        l.id = i == 1 ? 77 : 0;
        l.goodsName = QStringLiteral("商品%1").arg(i);
        l.price = 2.5;
        l.amount = 2;
        l.money = 5;
        lines << l;
    }
    // 7 is the bill id that every row reports as ListID.
    GoodsLineRows rows(lines, 7);
    QStringList labels;
    for (const print::DetailField& f : rows.fields())
        if (f.visible)
            labels << f.label;
    EXPECT_EQ(labels, print::GoodsLineItemNames());
    ASSERT_EQ(rows.rowCount(), 600);
    struct Case {
        int row;
        const char* field;
        QVariant value;
    };
    // 序号 is the 1-based position, so row 599 gives 600. An unsaved line's ID stays 0, and 金额
    // compares as text, so 5.0 must print as "5".
    for (const Case& c : {Case{599, "序号", 600}, Case{599, "商品名称", "商品600"}, Case{0, "ListID", 7},
                          Case{0, "ID", 77}, Case{1, "ID", 0}, Case{3, "金额", 5.0}, Case{3, "单价", 2.5}}) {
        SCOPED_TRACE(c.field);
        const int f = rows.findField(QString::fromUtf8(c.field));
        ASSERT_GE(f, 0);
        EXPECT_EQ(rows.value(c.row, f).toString(), c.value.toString());
    }
}

}  // namespace
}  // namespace tovana::bills
