#include <gtest/gtest.h>

#include "bills/numbering.h"
#include "common/errors.h"
#include "storage/data_access.h"
#include "storage/parameters.h"
#include "storage/schema_upgrade.h"
#include "support/storage_fixture.h"

using namespace tovana;
using namespace tovana::bills;

TEST(BillNumbering, IncrementBillNo) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"0099", "0100"},
        {"999", "1000"},
        {"SF0099", "SF0100"},
        {"A-9", "A-10"},
        {"12AB", ""},
        {"", ""},
        {"7", "8"},
        {"SF9", "SF10"},
        {"-5", "-4"},
        {"YT12345678901", "YT12345678902"},
        {"中通0009", "中通0010"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IncrementBillNo(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
    // A run of digits too long for a 64-bit number is an error, not a wrong number.
    EXPECT_THROW(IncrementBillNo("12345678901234567890"), AppError);
    EXPECT_THROW(IncrementBillNo("SF99999999999999999999"), AppError);
    EXPECT_THROW(IncrementBillNo("9223372036854775807"), AppError);
}

class ProposeTest : public test::UpgradedEngineTest {
  protected:
    void SetUp() override {
        UpgradedEngineTest::SetUp();
        if (IsSkipped())
            return;
        storage::RunSql(
            "INSERT INTO qh_EPFList(ID,FName,ExpressComp) VALUES(1,'中通',3),(2,'无公司',0),(3,'顺丰',1)");
    }
    void Bill(int company, const QString& no, const QString& date = "2024-01-05 10:00:00") {
        storage::RunParamSql("INSERT INTO qh_expressList(shipType,FNo,FDate) VALUES(?,?,?)",
                             {company, no, date});
    }
};

TOVANA_INSTANTIATE_ENGINES(ProposeTest);

TEST_P(ProposeTest, ModesOfTheSettings) {
    EXPECT_EQ(ExpressCompanyOfTemplate("1"), 3);
    EXPECT_EQ(ExpressCompanyOfTemplate("2"), 0);
    EXPECT_EQ(ExpressCompanyOfTemplate("99"), 0);
    EXPECT_EQ(ExpressCompanyOfTemplate(""), 0);
    // Unknown company: no proposal at all (the entry keeps its text).
    EXPECT_FALSE(ProposeBillNo(0).has_value());

    // No bill of the company yet: empty proposal in modes 0 and 1.
    EXPECT_EQ(ProposeBillNo(3), QString());
    storage::WriteComSys("BILLNONEWTYPE", "1", "0");
    EXPECT_EQ(ProposeBillNo(3), QString());

    Bill(3, "10");
    Bill(3, "9");
    Bill(1, "SF500");
    storage::WriteComSys("BILLNONEWTYPE", "0", "0");
    EXPECT_EQ(ProposeBillNo(3), "10");  // text order picks 9
    EXPECT_EQ(ProposeBillNo(1), "SF501");
    storage::WriteComSys("BILLNONEWTYPE", "1", "0");
    Bill(3, "5");
    EXPECT_EQ(ProposeBillNo(3), "6");  // the last entered bill, though smaller
    storage::WriteComSys("BILLNONEWTYPE", "2", "0");
    EXPECT_EQ(ProposeBillNo(3), QString());
    storage::WriteComSys("BILLNONEWTYPE", "258", "0");  // only the low eight bits count: 2
    EXPECT_EQ(ProposeBillNo(3), QString());
    storage::WriteComSys("BILLNONEWTYPE", "7", "0");
    EXPECT_EQ(ProposeBillNo(3), QString());
    storage::WriteComSys("BILLNONEWTYPE", "abc", "0");
    EXPECT_THROW(ProposeBillNo(3), AppError);
}

// Numbers of another carrier, imported onto the company's template, do not take over "largest
// number + 1": it continues the numbers that look like the company's latest ones.
TEST_P(ProposeTest, TheLargestNumberIsTakenAmongNumbersThatLookLikeTheCompanys) {
    for (const char* no : {"731234567890", "731234567891", "731234567889"})
        Bill(3, no);
    Bill(3, "KDN000002");     // another prefix and length, sorted above the digits
    Bill(3, "ZT9999999999");  // the same length, another prefix
    Bill(3, "");
    EXPECT_EQ(ProposeBillNo(3), "731234567892");
    // Where the other numbers are most of the latest ones, they are the company's now.
    for (int i = 3; i < 8; ++i)
        Bill(3, QStringLiteral("KDN00000%1").arg(i));
    EXPECT_EQ(ProposeBillNo(3), "KDN000008");
}

TEST_P(ProposeTest, DateAndRunningCount) {
    storage::WriteComSys("BILLNONEWTYPE", "3", "0");
    const QDate day(2024, 1, 5);
    EXPECT_EQ(ProposeBillNo(3, day), "202401050001");
    for (int i = 0; i < 4; ++i)
        Bill(i % 2 ? 1 : 3, "x");  // all companies count
    Bill(3, "y", "2024-01-04 23:59:59");
    Bill(3, "y", "2024-01-06 00:00:00");
    Bill(3, "z", "2024-01-05 23:59:59");
    EXPECT_EQ(ProposeBillNo(3, day), "202401050006");
}
