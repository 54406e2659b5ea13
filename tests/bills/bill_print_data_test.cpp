#include <gtest/gtest.h>

#include "bills/bill_print_data.h"
#include "common/errors.h"
#include "formula/header_values.h"
#include "storage/data_access.h"
#include "storage/schema_upgrade.h"
#include "support/storage_fixture.h"

namespace tovana::bills {
namespace {

class BillPrintDataTest : public test::StorageTest {
  protected:
    void SetUp() override {
        StorageTest::SetUp();
        CreateDb();
        storage::UpgradeSchema(db());
        storage::Exec(db(),
                      "INSERT INTO shipType(ID,shipName,website) VALUES(1,'顺丰速运','www.sf-express.com')");
        storage::Exec(db(),
                      "INSERT INTO qh_fromInfo(ID,fromName,fromMPhone,fromAdd,fromCity) "
                      "VALUES(4,'李四','13800001111','杭州文一西路','杭州')");
        storage::Exec(
            db(),
            "INSERT INTO qh_expressList(ID,shipType,FNo,FDate,fromInfo,toName,toAdd,Postage,TotalMoney) "
            "VALUES(1,1,'SF002','2026-12-01 10:20:00',4,'王五','深圳',12,158.5),"
            "(2,9,'SF001','2026-12-02 00:00:00',0,'赵六','北京',0,0)");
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
    EXPECT_EQ(names,
              QStringList({"寄件人姓名", "寄件人电话",     "寄件人手机", "寄件人地址", "寄件人单位名称",
                           "寄件人邮编", "始发地",         "发件备注",   "成交时间",   "快递公司",
                           "快递单号",   "客户网名",       "收件人姓名", "收件人电话", "收件人手机",
                           "收件人地址", "收件人单位名称", "收件人邮编", "目的地",     "内件说明",
                           "买家留言",   "备注",           "小旗备忘录", "运费",       "实收金额"}));
    EXPECT_EQ(*h.Find(u"寄件人姓名"), "李四");
    EXPECT_EQ(*h.Find(u"快递公司"), "顺丰速运");
    EXPECT_EQ(*h.Find(u"成交时间"), "2026-12-1 10:20:00");
    EXPECT_EQ(*h.Find(u"实收金额"), "158.5");
    // Without a sender row and with an unknown company the items are empty.
    const formula::HeaderValues h2(BillNamedValues(2));
    EXPECT_TRUE(h2.Find(u"寄件人姓名")->isEmpty());
    EXPECT_TRUE(h2.Find(u"快递公司")->isEmpty());
    EXPECT_EQ(*h2.Find(u"成交时间"), "2026-12-2");
    EXPECT_THROW(BillNamedValues(99), AppError);
}

TEST_F(BillPrintDataTest, BatchDataSetHasARowPerGoodsLineAndKeepsBillsWithoutLines) {
    storage::DataSet ds;
    OpenMultiPrint(ds, {1, 2}, true);  // by waybill number: SF001 (bill 2) first
    ASSERT_EQ(ds.rowCount(), 3);
    EXPECT_EQ(ds.value(0, "ID").toInt(), 2);
    EXPECT_TRUE(ds.value(0, "GoodsName").isNull());
    EXPECT_EQ(ds.value(1, "GoodsName").toString(), "T恤");
    EXPECT_EQ(ds.value(2, "fromName").toString(), "李四");
    EXPECT_EQ(ds.value(2, "ExpressCompName").toString(), "顺丰速运");
    OpenMultiPrint(ds, {1, 2}, false);  // newest deal time first
    EXPECT_EQ(ds.value(0, "ID").toInt(), 2);
    EXPECT_EQ(ds.value(2, "ID").toInt(), 1);

    print::DetailData data(ds, MultiPrintFields());
    ASSERT_EQ(data.fields().size(), ds.fieldNames().size());
    EXPECT_EQ(data.fields()[data.findField("快递公司名称")].name, "ExpressCompName");
    EXPECT_FALSE(data.fields()[data.findField("ID")].visible);
    // The carrier's name under the item name single printing uses, as well.
    ASSERT_GE(data.findField("快递公司"), 0);
    EXPECT_EQ(data.value(2, data.findField("快递公司")).toString(), "顺丰速运");
    // A bill id never becomes statement text.
    OpenMultiPrint(ds, {}, true);
    EXPECT_EQ(ds.rowCount(), 0);
}

TEST_F(BillPrintDataTest, GoodsLinesOfOneBill) {
    storage::DataSet ds;
    OpenBillDetail(ds, 1);
    ASSERT_EQ(ds.rowCount(), 2);
    EXPECT_EQ(ds.value(0, "GoodsName").toString(), "T恤");
    print::DetailData data(ds, DetailFields());
    QStringList visible;
    for (const auto& f : data.fields())
        if (f.visible)
            visible << f.label;
    EXPECT_EQ(visible, QStringList({"序号", "订单编号", "商家编码", "商品名称", "规格", "单价", "数量",
                                    "折扣", "金额"}));
}

}  // namespace
}  // namespace tovana::bills
