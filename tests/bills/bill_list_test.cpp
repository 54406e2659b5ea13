#include <gtest/gtest.h>

#include "bills/bill_list.h"
#include "storage/data_access.h"
#include "storage/data_set.h"
#include "storage/schema_upgrade.h"
#include "support/storage_fixture.h"

using namespace tovana;
using namespace tovana::bills;

namespace {

class BillListTest : public test::StorageTest {
  protected:
    void SetUp() override {
        StorageTest::SetUp();
        CreateDb();
        storage::UpgradeSchema(db());
        const QDate today = QDate::currentDate();
        struct Row {
            int daysAgo;
            const char* name;
            double postage;
            int printed;
            int company;
        } rows[] = {
            {0, "张三", 10, 1, 3}, {7, "O'Brien", 5, 0, 1}, {8, "张三丰", 8, 0, 3}, {30, "李四", 12, 1, 1}};
        for (const Row& r : rows) {
            storage::RunParamSql(
                "INSERT INTO qh_expressList(FDate,toName,Postage,Printed,shipType) VALUES(?,?,?,?,?)",
                {today.addDays(-r.daysAgo).toString("yyyy-MM-dd") + " 08:00:00", QString::fromUtf8(r.name),
                 r.postage, r.printed, r.company});
            storage::RunParamSql("INSERT INTO qh_expressDetail(ListID) VALUES(?)", {storage::LastIdentity()});
        }
    }
    QStringList Names(const BillListFilter& f) const {
        storage::DataSet ds(f.sql(), f.values());
        ds.open();
        QStringList names;
        for (int r = 0; r < ds.rowCount(); ++r)
            names << ds.value(r, "toName").toString();
        return names;
    }
};

}  // namespace

TEST_F(BillListTest, DefaultFilterClearAndConditions) {
    BillListFilter f;
    f.reset();
    ASSERT_EQ(f.conditions().size(), 1);
    EXPECT_EQ(f.conditions()[0].itemName, QStringLiteral("成交时间"));
    EXPECT_EQ(f.conditions()[0].valueText, ">=" + QDate::currentDate().addDays(-7).toString("yyyy-MM-dd"));
    EXPECT_EQ(Names(f), (QStringList{QStringLiteral("张三"), "O'Brien"}));
    f.clear();
    EXPECT_EQ(Names(f).size(), 4);

    // A second keyword of the same item replaces the first; an apostrophe is just a character.
    f.put(*BillListFilter::Keyword(QStringLiteral("收件人姓名"), "toName", QStringLiteral("张")));
    EXPECT_EQ(Names(f).size(), 2);
    f.put(*BillListFilter::Keyword(QStringLiteral("收件人姓名"), "toName", "o'b"));
    EXPECT_EQ(f.conditions().size(), 1);
    EXPECT_EQ(Names(f), QStringList{"O'Brien"});
    EXPECT_FALSE(BillListFilter::Keyword("x", "toName", " ' \r\n").has_value());

    f.clear();
    const FilterCondition range = BillListFilter::Range(QStringLiteral("运费"), "Postage", 10, 5);
    EXPECT_EQ(range.valueText, QStringLiteral(">=5 并且 <=10"));
    f.put(range);
    EXPECT_EQ(Names(f).size(), 3);
    // The footer sum covers the filtered rows.
    storage::DataSet ds(f.sql(), f.values());
    EXPECT_DOUBLE_EQ(storage::SumOfQuery(ds, "sum(Postage)", 0), 23);

    f.put(BillListFilter::YesNo(QStringLiteral("打印状态"), "Printed", true));
    EXPECT_EQ(Names(f), QStringList{QStringLiteral("张三")});
    f.put(BillListFilter::YesNo(QStringLiteral("打印状态"), "Printed", false));
    EXPECT_EQ(Names(f).size(), 2);

    f.clear();
    const QDate today = QDate::currentDate();
    const FilterCondition period =
        BillListFilter::DatePeriod(QStringLiteral("成交时间"), "FDate", today, today.addDays(-8));
    EXPECT_TRUE(period.valueText.startsWith(">=" + today.addDays(-8).toString("yyyy-MM-dd")));
    f.put(period);
    EXPECT_EQ(Names(f).size(), 3);
    f.put(BillListFilter::Company(QStringLiteral("快递公司"), "shipType", 1, QStringLiteral("顺丰速运")));
    EXPECT_EQ(Names(f), QStringList{"O'Brien"});
    EXPECT_EQ(FieldLabel("postage"), QStringLiteral("运费"));
    EXPECT_EQ(FieldLabel("ID"), "");
}

TEST_F(BillListTest, DeletingBillsTakesTheirGoodsLines) {
    DeleteBills({1, 3});
    EXPECT_EQ(Count("SELECT count(*) FROM qh_expressList"), 2);
    EXPECT_EQ(Count("SELECT count(*) FROM qh_expressDetail"), 2);
    EXPECT_EQ(Count("SELECT count(*) FROM qh_expressDetail WHERE ListID IN (1,3)"), 0);
}
