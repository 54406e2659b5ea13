/*
 * Tests the bill list's filter and its reads against the stored bills. The first fixture stores
 * four bills dated relative to today, so that the default seven-day filter, keyword, range,
 * yes/no, date period and company conditions each keep a known set of names. The second fixture
 * stores 1100 bills on each engine and checks four things: parts read by offset join into the
 * whole list in every order, the count and sums come from one read, opening the list matches the
 * separate reads, and marking and deleting reach every bill.
 */
#include <gtest/gtest.h>

#include <QDateTime>

#include "bills/bill_list.h"
#include "bills/bill_service.h"
#include "common/errors.h"
#include "list_bills.h"
#include "storage/data_access.h"
#include "storage/data_set.h"
#include "storage/schema_upgrade.h"
#include "support/storage_fixture.h"

using namespace tovana;
using namespace tovana::bills;

namespace {

// Four bills at 0, 7, 8 and 30 days ago, each with a single goods line.
class BillListTest : public test::StorageTest {
  protected:
    void SetUp() override {
        StorageTest::SetUp();
        CreateDb();
        storage::UpgradeSchema(db());
        // Dates are relative to today so that the default cutoff of today minus seven keeps the
        // bills of 0 and 7 days ago and drops those of 8 and 30.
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
            // LastIdentity gives the ID of the bill just inserted, so each bill gets exactly one
            // detail row for the deletion test to count.
            storage::RunParamSql("INSERT INTO qh_expressDetail(ListID) VALUES(?)", {storage::LastIdentity()});
        }
    }
    // Runs the filter's SQL with its bound values and returns toName in the query's row order.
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
    // The cutoff is inclusive, so the 7-day-old O'Brien stays, listed after today's bill.
    EXPECT_EQ(Names(f), (QStringList{QStringLiteral("张三"), "O'Brien"}));
    f.clear();
    EXPECT_EQ(Names(f).size(), 4);

    // A second keyword of the same item replaces the first; an apostrophe is just a character.
    f.put(*BillListFilter::Keyword(QStringLiteral("收件人姓名"), "toName", QStringLiteral("张")));
    // "张" matches both 张三 and 张三丰.
    EXPECT_EQ(Names(f).size(), 2);
    // Put replaces the earlier keyword of the same item. The expectation counts on lowercase "o'b"
    // matching O'Brien.
    f.put(*BillListFilter::Keyword(QStringLiteral("收件人姓名"), "toName", "o'b"));
    EXPECT_EQ(f.conditions().size(), 1);
    EXPECT_EQ(Names(f), QStringList{"O'Brien"});
    // A keyword of only blanks, line breaks and an apostrophe yields no condition at all.
    EXPECT_FALSE(BillListFilter::Keyword("x", "toName", " ' \r\n").has_value());

    f.clear();
    // The bounds are passed as 10, 5, yet the text reads >=5 and <=10. Postages 10, 5 and 8 pass
    // and 12 does not, hence 3 rows summing to 23.
    const FilterCondition range = BillListFilter::Range(QStringLiteral("运费"), "Postage", 10, 5);
    EXPECT_EQ(range.valueText, QStringLiteral(">=5 并且 <=10"));
    f.put(range);
    EXPECT_EQ(Names(f).size(), 3);
    // The footer sum covers the filtered rows.
    storage::DataSet ds(f.sql(), f.values());
    EXPECT_DOUBLE_EQ(storage::SumOfQuery(ds, "sum(Postage)", 0), 23);

    // Within the range only 张三 is printed; the false condition replaces the true one and keeps
    // O'Brien and 张三丰.
    f.put(BillListFilter::YesNo(QStringLiteral("打印状态"), "Printed", true));
    EXPECT_EQ(Names(f), QStringList{QStringLiteral("张三")});
    f.put(BillListFilter::YesNo(QStringLiteral("打印状态"), "Printed", false));
    EXPECT_EQ(Names(f).size(), 2);

    f.clear();
    const QDate today = QDate::currentDate();
    // The later date is passed first; the text starts at today minus eight, so the period keeps
    // the bills of 0, 7 and 8 days ago.
    const FilterCondition period =
        BillListFilter::DatePeriod(QStringLiteral("成交时间"), "FDate", today, today.addDays(-8));
    EXPECT_TRUE(period.valueText.startsWith(">=" + today.addDays(-8).toString("yyyy-MM-dd")));
    f.put(period);
    EXPECT_EQ(Names(f).size(), 3);
    // Company 1 also has 李四, but only O'Brien falls inside the period.
    f.put(BillListFilter::Company(QStringLiteral("快递公司"), "shipType", 1, QStringLiteral("顺丰速运")));
    EXPECT_EQ(Names(f), QStringList{"O'Brien"});
    // The lowercase "postage" still finds the Postage label; ID has no label and gives an empty
    // string.
    EXPECT_EQ(FieldLabel("postage"), QStringLiteral("运费"));
    EXPECT_EQ(FieldLabel("ID"), "");
}

TEST_F(BillListTest, DeletingBillsTakesTheirGoodsLines) {
    // Bills 1 and 3 go with their detail rows, leaving two of each.
    DeleteBills({1, 3});
    EXPECT_EQ(Count("SELECT count(*) FROM qh_expressList"), 2);
    EXPECT_EQ(Count("SELECT count(*) FROM qh_expressDetail"), 2);
    EXPECT_EQ(Count("SELECT count(*) FROM qh_expressDetail WHERE ListID IN (1,3)"), 0);
}

namespace {

// A list longer than several parts, on each engine.
class BillListPartsTest : public test::UpgradedEngineTest {
  protected:
    // More bills than four parts of 256, so the last part is short.
    static constexpr int kBills = 1100;
    void SetUp() override {
        UpgradedEngineTest::SetUp();
        if (IsSkipped())
            return;
        test::InsertListBills(kBills);
    }
    // Takes the first column of each row as the bill's id.
    static QVector<qint64> IdsOf(const QVector<QVariantList>& rows) {
        QVector<qint64> ids;
        for (const QVariantList& r : rows)
            ids << r.value(0).toLongLong();
        return ids;
    }
};

TEST_P(BillListPartsTest, PartsReadOneAfterTheOtherMakeTheWholeListInEachOrder) {
    BillListFilter f;
    f.clear();
    // The empty order means the list's own order; TOTALMONEY in upper case must be accepted too.
    const ListOrder orders[] = {{}, {"toName", false}, {"TOTALMONEY", true}, {"Printed", false}};
    for (const ListOrder& order : orders) {
        SCOPED_TRACE(order.column.toStdString());
        // A count of -1 reads from the first row to the end.
        const QVector<QVariantList> whole = ReadBillList(f, order, 0, -1);
        ASSERT_EQ(whole.size(), kBills);
        EXPECT_EQ(whole.first().size(), BillListFilter::Columns().size());
        QVector<QVariantList> parts;
        for (int first = 0; first < kBills; first += 256)
            parts += ReadBillList(f, order, first, 256);
        EXPECT_EQ(IdsOf(parts), IdsOf(whole));
        EXPECT_EQ(ReadBillListIds(f, order), IdsOf(whole));
        // The order holds over the whole list, not within a part only.
        const int column =
            int(BillListFilter::Columns().indexOf(order.column.isEmpty() ? "FDate" : "toName"));
        if (order.column.isEmpty() || order.column == "toName") {
            for (int r = 1; r < whole.size(); ++r) {
                const QString a = whole[r - 1][column].toString(), b = whole[r][column].toString();
                ASSERT_TRUE(order.column.isEmpty() ? a >= b : a <= b) << r;
            }
        }
    }
    // Newest first, then the number, then the id for bills of the same time and number.
    const QVector<QVariantList> top = ReadBillList(f, {}, 0, 3);
    EXPECT_EQ(IdsOf(top), (QVector<qint64>{1100, 1099, 1098}));
}

// Each bill i has postage i mod 13 plus 0.25 and money i times 1.5. TotalAmount is zero for all of
// them.
TEST_P(BillListPartsTest, CountAndSumsCoverEveryBillOfTheFilterInOneRead) {
    BillListFilter f;
    f.clear();
    double postage = 0, money = 0;
    for (int i = 1; i <= kBills; ++i) {
        postage += (i % 13) + 0.25;
        money += i * 1.5;
    }
    ListSums sums = SumBillList(f);
    EXPECT_EQ(sums.count, kBills);
    EXPECT_DOUBLE_EQ(sums.sums.value("Postage"), postage);
    EXPECT_DOUBLE_EQ(sums.sums.value("TotalMoney"), money);
    EXPECT_DOUBLE_EQ(sums.sums.value("TotalAmount"), 0);
    f.put(BillListFilter::YesNo(QStringLiteral("打印状态"), "Printed", true));
    sums = SumBillList(f);
    // Half the bills, 550, are printed.
    EXPECT_EQ(sums.count, kBills / 2);
    // A keyword that matches nothing gives a count of zero, zero sums and an empty first part.
    f.put(*BillListFilter::Keyword(QStringLiteral("收件人姓名"), "toName", "no such name"));
    sums = SumBillList(f);
    EXPECT_EQ(sums.count, 0);
    EXPECT_DOUBLE_EQ(sums.sums.value("Postage"), 0);
    EXPECT_TRUE(ReadBillList(f, {}, 0, 256).isEmpty());
}

// The list opened with a keyword reads the bills once when it keeps few of them, and shows
// what the count, the sums and the first part read one by one show, in every order; a
// keyword that keeps more bills than the one read holds, or none at all, the same.
TEST_P(BillListPartsTest, OpeningWithAKeywordShowsWhatTheSeparateReadsShow) {
    // The limit is the most bills read in one go; 3 and 100 fall below the count some keywords
    // keep.
    struct Case {
        const char* keyword;  // empty: no keyword
        qint64 limit;         // bills read in one go at most
    } cases[] = {{"收件人00", 5000}, {"收件人00", 3}, {"收件人", 5000},
                 {"收件人", 100},    {"没有", 5000},  {"", 5000}};
    const ListOrder orders[] = {{}, {"toName", true}};
    for (const Case& c : cases) {
        for (const ListOrder& order : orders) {
            SCOPED_TRACE(std::string(c.keyword) + " / " + std::to_string(c.limit) + " / " +
                         order.column.toStdString());
            BillListFilter f;
            // Resets the filter relative to a fixed date rather than today.
            f.reset(QDate(2024, 3, 2));
            // An empty keyword string adds no condition.
            if (*c.keyword)
                f.put(*BillListFilter::Keyword(QStringLiteral("收件人姓名"), "toName",
                                               QString::fromUtf8(c.keyword)));
            // The part size is 256. Its count, sums and rows must equal those of SumBillList and
            // of the first ReadBillList part.
            const ListStart start = OpenBillList(f, order, 256, c.limit);
            const ListSums sums = SumBillList(f);
            EXPECT_EQ(start.sums.count, sums.count);
            for (const QString& column : {QStringLiteral("Postage"), QStringLiteral("TotalMoney")})
                EXPECT_DOUBLE_EQ(start.sums.sums.value(column), sums.sums.value(column));
            EXPECT_EQ(start.rows, ReadBillList(f, order, 0, 256));
        }
    }
}

TEST_P(BillListPartsTest, AnOrderByAColumnNotOfTheListIsRefused) {
    // The filter is left as constructed. A column outside the list, a name with SQL appended and a
    // bare number must each throw AppError.
    BillListFilter f;
    for (const QString& column :
         {QStringLiteral("FlagMemo"), QStringLiteral("toName;delete from shipType"), QStringLiteral("1")})
        EXPECT_THROW(ReadBillList(f, {column, false}, 0, 10), AppError) << column.toStdString();
}

TEST_P(BillListPartsTest, DeletingAndMarkingAWholeListOfBills) {
    BillListFilter f;
    f.clear();
    QList<qint64> ids;
    for (const qint64 id : ReadBillListIds(f, {}))
        ids << id;
    // Clears the printed mark on every bill, then sets it on the first 1050 ids.
    BillService::MarkPrinted(ids, false);
    EXPECT_EQ(Count("SELECT count(*) FROM qh_expressList WHERE Printed=1"), 0);
    BillService::MarkPrinted(ids.mid(0, 1050), true);
    EXPECT_EQ(Count("SELECT count(*) FROM qh_expressList WHERE Printed=1"), 1050);
    // Deletes all but the last id, which leaves one bill, one detail row and that id alone in the
    // list.
    DeleteBills(ids.mid(0, 1099));
    EXPECT_EQ(Count("SELECT count(*) FROM qh_expressList"), 1);
    EXPECT_EQ(Count("SELECT count(*) FROM qh_expressDetail"), 1);
    EXPECT_EQ(ReadBillListIds(f, {}), QVector<qint64>{ids.last()});
}

TOVANA_INSTANTIATE_ENGINES(BillListPartsTest);

}  // namespace
