// The table of bill fields: every field survives a save and a load, and the labels the
// other subsystems show for a field agree with the table.
#include <gtest/gtest.h>

#include "bills/bill_fields.h"
#include "bills/bill_list.h"
#include "bills/bill_store.h"
#include "print/data_items.h"
#include "storage/data_access.h"
#include "storage/schema_upgrade.h"
#include "support/storage_fixture.h"

using namespace tovana;
using namespace tovana::bills;

namespace {

class BillFieldsTest : public test::StorageTest {
  protected:
    void SetUp() override {
        StorageTest::SetUp();
        CreateDb();
        storage::UpgradeSchema(db());
    }
};

// A bill with a distinct value in every field of the table.
Bill EveryFieldSet() {
    Bill b;
    int n = 1;
    for (const BillField& f : BillFields()) {
        switch (f.type) {
            case FieldType::Integer:
                f.set(b, n);
                break;
            case FieldType::Text:
                f.set(b, f.column + QStringLiteral("文字") + QString::number(n));
                break;
            case FieldType::Money:
                f.set(b, n + 0.25);
                break;
            case FieldType::DateTime:
                f.set(b, QDateTime(QDate(2024, 1, 5), QTime(10, 30, n)));
                break;
            case FieldType::Flag:
                break;  // a new bill starts unprinted
        }
        ++n;
    }
    return b;
}

}  // namespace

TEST_F(BillFieldsTest, EveryFieldSurvivesASaveAndALoad) {
    Bill bill = EveryFieldSet();
    bill.id = SaveBill(bill, {});
    const std::optional<Bill> loaded = LoadBill(bill.id);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(*loaded, bill);
    // An update writes every field again and keeps the printed mark.
    storage::RunParamSql("update qh_expressList set Printed=1 where ID=?", {bill.id});
    Bill changed = bill;
    for (const BillField& f : BillFields())
        if (f.type == FieldType::Text)
            f.set(changed, f.get(bill).toString() + QStringLiteral("改"));
    SaveBill(changed, {});
    changed.printed = true;
    EXPECT_EQ(*LoadBill(bill.id), changed);
}

TEST(BillFieldTable, TheOtherSubsystemsNameAFieldAsTheTableDoes) {
    // Print data items of the bill.
    for (const print::HeaderItem& item : print::BillHeaderItems()) {
        if (item.source != print::ItemSource::Bill)
            continue;
        const BillField* f = FindBillField(item.column);
        ASSERT_NE(f, nullptr) << item.column.toStdString();
        EXPECT_EQ(f->printName, item.name) << item.column.toStdString();
    }
    // Filter items and the list's titles.
    EXPECT_EQ(FilterItems().size(), 17);
    EXPECT_EQ(FilterItems().first().name, QStringLiteral("打印状态"));
    EXPECT_EQ(FilterItems().at(4).name, QStringLiteral("收件人姓名"));
    EXPECT_EQ(FilterItems().last().column, QStringLiteral("FMemo"));
    EXPECT_EQ(FieldLabel("toName"), QStringLiteral("收件人姓名"));
    // Labels of messages.
    EXPECT_EQ(BillFieldLabel("TOADD"), QStringLiteral("地址"));
    EXPECT_EQ(BillFieldLabel("FlagMemo"), QStringLiteral("小旗备忘"));
    EXPECT_EQ(BillFieldLabel("SPEC"), QStringLiteral("规格"));
    EXPECT_EQ(BillFieldLabel("ID"), QString());
    EXPECT_EQ(
        BillListFilter::ColumnList(),
        QStringLiteral("ID,EPF,Printed,shipType,FNo,FDate,fromInfo,clientID,toName,toAdd,toUnit,toMphone,"
                       "toUnMPhone,toZip,toCity,Postage,TotalAmount,TotalMoney,innerGoods,FMemo"));
}
