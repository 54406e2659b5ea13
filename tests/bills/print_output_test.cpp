/*
 * Checks how printed PDFs are named and which waybill numbers a batch print yields. The name test
 * feeds template codes and number lists to PdfFileName and compares whole file names. The batch
 * test stores three bills in a freshly upgraded database, opens them with OpenMultiPrint, and
 * reads back BatchExpressNumbers, the list a batch file's name is built from.
 */
#include <gtest/gtest.h>

#include "bills/bill_print_data.h"
#include "bills/print_output.h"
#include "storage/data_access.h"
#include "storage/schema_upgrade.h"
#include "support/storage_fixture.h"

namespace tovana::bills {
namespace {

// The code's prefix, in either case, picks 快递单 or 发货单. The number is trimmed and characters barred
// from file names become underscores. A batch names its first non-empty number and the bill count,
// so {"", "YT1"} gives 发货单_YT1等2单.pdf.
TEST(PdfFileNameTest, SaysWhatTheFileHolds) {
    const struct {
        const char* code;
        QStringList numbers;
        const char* name;
    } cases[] = {
        {"express_sign_user_3", {"SF1234567890"}, "快递单_SF1234567890.pdf"},
        {"EXPRESS_SIGN_USER_12", {" YT9876 "}, "快递单_YT9876.pdf"},
        {"shipbill_sign_user_00", {"ZT1"}, "发货单_ZT1.pdf"},
        {"SHIPBILL_SIGN_USER_00", {"ZT1"}, "发货单_ZT1.pdf"},
        // Characters a file name may not hold, and a name that would end in a dot.
        {"express_sign_user_1", {"SF/12\\3:4*5?6\"7<8>9|0"}, "快递单_SF_12_3_4_5_6_7_8_9_0.pdf"},
        {"express_sign_user_1", {QStringLiteral("a\tb\nc")}, "快递单_a_b_c.pdf"},
        {"express_sign_user_1", {"../x.."}, "快递单__x.pdf"},
        // No number.
        {"express_sign_user_1", {""}, "快递单_无单号.pdf"},
        {"shipbill_sign_user_00", {"  "}, "发货单_无单号.pdf"},
        {"shipbill_sign_user_00", {"..."}, "发货单_无单号.pdf"},
        {"shipbill_sign_user_00", {}, "发货单_无单号.pdf"},
        // Batches: the first number and the count of bills.
        {"express_sign_user_1", {"SF1", "YT1", "ZT1"}, "快递单_SF1等3单.pdf"},
        {"shipbill_sign_user_00", {"", "YT1"}, "发货单_YT1等2单.pdf"},
        {"shipbill_sign_user_00", {"", ""}, "发货单_2单.pdf"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PdfFileName(QString::fromUtf8(c.code), c.numbers).toStdString(), c.name)
            << c.code << " " << c.numbers.join(u',').toStdString();
    // A very long number is cut.
    EXPECT_EQ(PdfFileName("express_sign_user_1", {QString(300, u'9')}),
              "快递单_" + QString(64, u'9') + ".pdf");
}

class BatchNumbersTest : public test::StorageTest {
  protected:
    void SetUp() override {
        StorageTest::SetUp();
        CreateDb();
        storage::UpgradeSchema(db());
        storage::Exec(db(),
                      "INSERT INTO qh_expressList(ID,shipType,FNo,FDate,toName) VALUES"
                      "(1,1,'SF1','2026-12-01 10:00:00','王五'),(2,1,'','2026-12-02 10:00:00','赵六'),"
                      "(3,1,'SF3','2026-12-03 10:00:00','钱七')");
        // Bill 1 has two goods lines and bill 2 has none, so the batch shows one number per bill
        // whatever its line count.
        storage::Exec(
            db(),
            "INSERT INTO qh_expressDetail(ListID,SeqNum,GoodsName) VALUES(1,1,'a'),(1,2,'b'),(3,1,'c')");
    }
};

TEST_F(BatchNumbersTest, OneNumberPerBillInPrintOrder) {
    storage::DataSet ds;
    OpenMultiPrint(ds, {1, 2, 3}, false);  // newest first
    // Bill 2's empty number keeps its place in print order instead of being dropped, so the count
    // in the file name still covers all three bills.
    EXPECT_EQ(BatchExpressNumbers(ds), (QStringList{"SF3", "", "SF1"}));
    EXPECT_EQ(PdfFileName("express_sign_user_1", BatchExpressNumbers(ds)), "快递单_SF3等3单.pdf");
    OpenMultiPrint(ds, {1, 3}, true);  // by number
    EXPECT_EQ(BatchExpressNumbers(ds), (QStringList{"SF1", "SF3"}));
}

}  // namespace
}  // namespace tovana::bills
