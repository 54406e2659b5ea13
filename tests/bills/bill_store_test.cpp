/*
 * Tests the bill store on both engines: entry checks in their order, line money, and saving a bill
 * with lines as an insert and then an update. It also covers rollback of a failed save, Chinese
 * messages for refused values, the duplicate-recipient question, neighbour navigation, cleanup of
 * unsaved lines, and the bulk writer used by the report import. Entry() builds a valid entry whose
 * number and name carry spaces and whose nickname holds an apostrophe, so the save tests also
 * check trimming and quoting. Line() derives money through LineMoney, keeping line money and bill
 * totals consistent.
 */
#include <gtest/gtest.h>

#include <QSqlQuery>

#include "bills/bill_bulk_writer.h"
#include "bills/bill_store.h"
#include "common/errors.h"
#include "storage/data_access.h"
#include "storage/schema_upgrade.h"
#include "support/storage_fixture.h"

using namespace tovana;
using namespace tovana::bills;

namespace {

class BillStoreTest : public test::UpgradedEngineTest {
  protected:
    // The surrounding spaces of the waybill number and the name are stripped on save, while the
    // apostrophe in the nickname reads back unchanged.
    static BillEntry Entry() {
        BillEntry e;
        e.expressCompanyId = 3;
        e.fromKey = "1";
        e.templateKey = "2";
        e.expressNo = " SF100 ";
        e.dealTime = "2024-1-5 10:30:00";
        e.toName = QStringLiteral(" 张三 ");
        e.clientID = "buyer'1";
        e.toAdd = QStringLiteral("杭州");
        return e;
    }
    static GoodsLine Line(double amount, double price, double discount, const QString& name = "T") {
        GoodsLine l;
        l.amount = amount;
        l.price = price;
        l.discount = discount;
        l.goodsName = name;
        l.money = LineMoney(amount, price, discount);
        return l;
    }
};

}  // namespace

TOVANA_INSTANTIATE_ENGINES(BillStoreTest);

// The same entry is filled step by step. Each step supplies what the previous refusal asked for,
// so CheckBillEntry must report the first failing rule: name or nickname, then sender, template,
// missing deal time and finally invalid deal time.
TEST(BillRules, ChecksInTheirOrder) {
    BillEntry e;
    struct Step {
        std::function<void(BillEntry&)> fill;
        EntryField field;
        const char* message;
    } steps[] = {
        {[](BillEntry&) {}, EntryField::Name, "“客户网名”和“姓名”至少要填入一项！"},
        {[](BillEntry& x) { x.clientID = "nick"; }, EntryField::Sender, "请选择一个发件地址！"},
        {[](BillEntry& x) { x.fromKey = "1"; }, EntryField::Template, "请选择一种快递面单！"},
        {[](BillEntry& x) { x.templateKey = "1"; }, EntryField::DealTime, "请输入成交时间!"},
        {[](BillEntry& x) { x.dealTime = "2024-13-01"; }, EntryField::DealTime, "您输入的成交时间不正确!"},
    };
    for (const Step& s : steps) {
        s.fill(e);
        const auto refused = CheckBillEntry(e);
        ASSERT_TRUE(refused.has_value()) << s.message;
        EXPECT_EQ(refused->field, s.field);
        EXPECT_EQ(refused->message, QString::fromUtf8(s.message));
    }
    // A deal time without seconds and without zero padding passes the check.
    e.dealTime = "2024-1-5 9:00";
    EXPECT_FALSE(CheckBillEntry(e).has_value());  // a nickname alone is enough
    // LineMoney is amount × price − discount: 2 × 10.5 − 1 = 20, and 3 × 0.3333 − 0 = 0.9999,
    // compared exactly.
    EXPECT_EQ(LineMoney(2, 10.5, 1), 20);
    EXPECT_EQ(LineMoney(3, 0.3333, 0), 0.9999);
    // Both CR and LF are removed, in any combination, which is why "T恤\r\n白" is stored as "T恤白".
    EXPECT_EQ(WithoutLineBreaks("a\r\nb\nc\r"), "abc");
}

TEST_P(BillStoreTest, NewBillThenUpdateNeverInsertsTwice) {
    BillEntry e = Entry();
    const QList<GoodsLine> lines = {Line(2, 10.5, 1, "T恤\r\n白"), Line(1, 5, 0)};
    // currentBillId is 0, so the save inserts and returns the new row's ID.
    const qint64 id = SaveBill(BillFromEntry(e, lines), lines);
    EXPECT_GT(id, 0);
    const auto stored = LoadBill(id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->fno, "SF100");
    EXPECT_EQ(stored->toName, QStringLiteral("张三"));
    EXPECT_EQ(stored->clientID, "buyer'1");
    EXPECT_EQ(stored->fdate, QDateTime(QDate(2024, 1, 5), QTime(10, 30)));
    // The total amount is 2 + 1 = 3, and 20 + 5 = 25 fills the blank total.
    EXPECT_EQ(stored->totalAmount, 3);
    EXPECT_EQ(stored->totalMoney, 25);  // blank 实收金额: the sum of the line amounts
    EXPECT_FALSE(stored->printed);
    QList<GoodsLine> saved = LoadGoodsLines(id);
    ASSERT_EQ(saved.size(), 2);
    EXPECT_EQ(saved[0].goodsName, QStringLiteral("T恤白"));
    EXPECT_EQ(saved[0].money, 20);
    // SeqNum is given by position, 1 and 2.
    EXPECT_EQ(saved[1].seqNum, 2);

    // The stored bill saved again: an update, lines edited and one deleted; Printed kept.
    storage::RunParamSql("update qh_expressList set Printed=1 where ID=?", {id});
    // With currentBillId set, the save updates that row; the ids in the third argument are deleted
    // from the lines.
    e.currentBillId = id;
    e.totalMoney = "0";
    saved[0].amount = 4;
    saved << Line(1, 1, 0, "new");
    const qint64 deleted = saved[1].id;
    saved.removeAt(1);
    EXPECT_EQ(SaveBill(BillFromEntry(e, saved), saved, {deleted}), id);
    EXPECT_EQ(Count("SELECT count(*) FROM qh_expressList"), 1);
    const auto again = LoadBill(id);
    EXPECT_TRUE(again->printed);
    EXPECT_EQ(again->totalMoney, 0);  // a typed 0 stays 0
    const QList<GoodsLine> now = LoadGoodsLines(id);
    ASSERT_EQ(now.size(), 2);
    // 4 × 10.5 − 1 = 41.
    EXPECT_EQ(now[0].money, 41);
    EXPECT_EQ(now[1].goodsName, "new");
    EXPECT_EQ(now[1].seqNum, 2);
}

TEST_P(BillStoreTest, FailedSaveStoresNothing) {
    BillEntry e = Entry();
    e.expressNo = QString(21, '1');  // longer than the column
    const QList<GoodsLine> lines = {Line(1, 1, 0)};
    // The bill row and its lines are both absent afterwards, so they are written in one
    // transaction.
    EXPECT_THROW(SaveBill(BillFromEntry(e, lines), lines), AppError);
    EXPECT_EQ(Count("SELECT count(*) FROM qh_expressList"), 0);
    EXPECT_EQ(Count("SELECT count(*) FROM qh_expressDetail"), 0);
}

TEST_P(BillStoreTest, ARefusedValueIsReportedInChineseNamingTheField) {
    struct Case {
        std::function<void(Bill&, GoodsLine&)> spoil;
        QString message;
    };
    // Each case spoils the Bill after BillFromEntry, past the entry checks, so the refusal comes
    // from the save. The message names the field's label and its length or range.
    const Case cases[] = {
        {[](Bill& b, GoodsLine&) { b.toAdd = QString(320, u'路'); },
         QStringLiteral("“地址”的内容超过了255个字符，请缩短后再保存！")},
        {[](Bill& b, GoodsLine&) { b.toName = QString(51, u'王'); },
         QStringLiteral("“姓名”的内容超过了50个字符，请缩短后再保存！")},
        {[](Bill&, GoodsLine& l) { l.goodsName = QString(256, u'x'); },
         QStringLiteral("“商品名称”的内容超过了255个字符，请缩短后再保存！")},
        {[](Bill& b, GoodsLine&) { b.shipType = 300; },
         QStringLiteral("“快递公司”的数值超出了允许的范围，请修改后再保存！")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        GoodsLine line = Line(1, 1, 0);
        Bill bill = BillFromEntry(Entry(), {line});
        c.spoil(bill, line);
        try {
            SaveBill(bill, {line});
            ADD_FAILURE() << "saved";
        } catch (const AppError& e) {
            EXPECT_EQ(e.message(), c.message);
        }
        // Each refused save leaves both tables empty before the next case.
        EXPECT_EQ(Count("SELECT count(*) FROM qh_expressList"), 0);
        EXPECT_EQ(Count("SELECT count(*) FROM qh_expressDetail"), 0);
    }
    // The entry boxes take these lengths.
    EXPECT_EQ(BillFieldLength("toAdd"), 255);
    EXPECT_EQ(BillFieldLength("ArtNo"), 20);
    // The lookup gives 0 for BuyerComment.
    EXPECT_EQ(BillFieldLength("BuyerComment"), 0);
}

TEST_P(BillStoreTest, DuplicateRecipientQuestion) {
    // The stored bill is eight days and one hour older than `now`, which sets up the look-back
    // cases below.
    const QDateTime now(QDate(2024, 1, 20), QTime(12, 0));
    storage::RunSql(
        "INSERT INTO qh_expressList(ID,toName,clientID,FDate) VALUES(1,'张三','other','2024-01-12 "
        "11:00:00')");
    BillEntry e = Entry();
    e.toName = QStringLiteral("张三");
    e.clientID = "nobody";
    // A look-back of 0 days searches all bills. The name matches although the nickname differs,
    // and the question quotes both values.
    const auto q = DuplicateRecipientQuestion(e, 0, now);
    ASSERT_TRUE(q);
    EXPECT_EQ(*q, QStringLiteral("在以前的单据中，\n与客户网名为[nobody]或姓名为[张三]的用户有过交易，\n"
                                 "为避免重复填单，请仔细检查是否确认要保存？"));
    EXPECT_FALSE(DuplicateRecipientQuestion(e, 7, now));  // eight days ago
    EXPECT_TRUE(DuplicateRecipientQuestion(e, 9, now));
    e.currentBillId = 1;  // the bill itself does not count
    EXPECT_FALSE(DuplicateRecipientQuestion(e, 0, now));
    e.currentBillId = 0;
    e.toName = "";
    e.clientID = "OTHER";  // nickname alone, any case
    EXPECT_TRUE(DuplicateRecipientQuestion(e, 0, now));
    e.clientID = "O'Brien";  // an apostrophe is only a character
    EXPECT_FALSE(DuplicateRecipientQuestion(e, 0, now));
}

TEST_P(BillStoreTest, NeighboursAndUnsavedLines) {
    storage::RunSql("INSERT INTO qh_expressList(ID) VALUES(3),(7),(9)");
    // NeighbourBill gives the next higher or lower ID, 0 past the end, and from 0 going forward
    // the smallest ID.
    EXPECT_EQ(NeighbourBill(7, true), 9);
    EXPECT_EQ(NeighbourBill(7, false), 3);
    EXPECT_EQ(NeighbourBill(9, true), 0);
    EXPECT_EQ(NeighbourBill(0, true), 3);
    storage::RunSql("INSERT INTO qh_expressDetail(ListID) VALUES(0),(7)");
    // Only lines with ListID 0 are removed; bill 7's line stays.
    DeleteUnsavedGoodsLines();
    EXPECT_EQ(Count("SELECT count(*) FROM qh_expressDetail"), 1);
}

// The report import's writer on either engine: bills and their goods lines read back as
// they were added, each line under its own bill.
TEST_P(BillStoreTest, TheBulkWriterAddsBillsThatReadBackAsWritten) {
    QList<qint64> ids;
    {
        // The writer runs inside the caller's transaction on db(), which is committed before the
        // bills are read back.
        storage::Transaction tx(db());
        BillBulkWriter writer(db());
        for (int i = 0; i < 2; ++i) {
            Bill b;
            b.shipType = 3;
            b.epf = 2;
            b.fno = QStringLiteral("YT%1").arg(i);
            b.fdate = QDateTime(QDate(2024, 1, 5), QTime(10, 30 + i));
            b.fromInfo = 1;
            b.clientID = QStringLiteral("买家%1").arg(i);
            b.toName = QStringLiteral("张三");
            b.totalAmount = 2;
            b.totalMoney = 31.5;
            // addBill returns the new ID, which is then passed as the parent of that bill's goods
            // line.
            const qint64 id = writer.addBill(b);
            ids << id;
            GoodsLine l = Line(2, 15.75, 0, QStringLiteral("袜子%1").arg(i));
            l.seqNum = 1;
            l.orderId = QStringLiteral("58%1").arg(i);
            writer.addGoodsLine(l, id);
        }
        tx.commit();
    }
    ASSERT_EQ(ids.size(), 2);
    ASSERT_NE(ids[0], ids[1]);
    for (int i = 0; i < 2; ++i) {
        const std::optional<Bill> b = LoadBill(ids[i]);
        ASSERT_TRUE(b.has_value());
        EXPECT_EQ(b->clientID, QStringLiteral("买家%1").arg(i));
        EXPECT_EQ(b->fdate, QDateTime(QDate(2024, 1, 5), QTime(10, 30 + i)));
        EXPECT_EQ(b->totalMoney, 31.5);
        EXPECT_FALSE(b->printed);
        const QList<GoodsLine> lines = LoadGoodsLines(ids[i]);
        ASSERT_EQ(lines.size(), 1);
        EXPECT_EQ(lines[0].goodsName, QStringLiteral("袜子%1").arg(i));
        // 2 × 15.75 − 0 = 31.5, matching the bill's total.
        EXPECT_EQ(lines[0].money, 31.5);
        EXPECT_EQ(lines[0].seqNum, 1);
    }
}
