/*
 * Tests the address book functions against a fresh, upgraded database. The areas covered are
 * senders and their single default, recipient categories, adding a bill's recipient behind a
 * duplicate-name question, express company ID allocation, field length checks and the change
 * signals. Each test gets its own database from the fixture. Column reads query results back as
 * text. NamedSender and Recipient build records that carry only the fields a test needs.
 * ExpectMessage requires the exact AppError text a refused call raises.
 */
#include <gtest/gtest.h>

#include <QSqlQuery>

#include "addressbook/address_book.h"
#include "common/errors.h"
#include "storage/data_access.h"
#include "storage/schema_upgrade.h"
#include "support/storage_fixture.h"

using namespace tovana;
using namespace tovana::addressbook;

namespace {

class AddressBookTest : public test::StorageTest {
  protected:
    // Each test starts on a newly created database brought to the current schema, so every table
    // used below exists and is empty.
    void SetUp() override {
        StorageTest::SetUp();
        CreateDb();
        storage::UpgradeSchema(db());
    }
    // Returns the first column of every row, as text, in result order; an empty list when the
    // query yields no rows.
    QStringList Column(const QString& sql) const {
        QStringList out;
        QSqlQuery q = storage::OpenSql(sql);
        while (q.next())
            out << q.value(0).toString();
        return out;
    }
};

// Id 0 saves a new sender; an existing id makes the same call an edit of that row.
Sender NamedSender(qint64 id, const QString& name, const QString& address = {}) {
    Sender s;
    s.id = id;
    s.fromName = name;
    s.fromAdd = address;
    return s;
}

RecipientFields Recipient(const QString& clientID, const QString& name, const QString& mobile = {}) {
    RecipientFields f;
    f.clientID = clientID;
    f.toName = name;
    f.toMphone = mobile;
    return f;
}

// Passes only when f throws an AppError with exactly this message; a normal return is a failure,
// and other exception types are not caught here.
void ExpectMessage(const std::function<void()>& f, const QString& message) {
    try {
        f();
        ADD_FAILURE() << "no error, expected " << message.toStdString();
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), message);
    }
}

}  // namespace

// A name of only spaces counts as blank. Setting a second default moves the marker rather than
// adding one. Deleting the default row leaves no default at all.
TEST_F(AddressBookTest, SendersAndTheirOneDefault) {
    ExpectMessage([] { SaveSender(NamedSender(0, "   ")); }, QStringLiteral("请输入发件人！"));
    EXPECT_EQ(Count("SELECT count(*) FROM qh_fromInfo"), 0);
    const qint64 a = SaveSender(NamedSender(0, "张三", "杭州'西湖"));
    const qint64 b = SaveSender(NamedSender(0, "李四"));
    SetDefaultSender(a);
    SetDefaultSender(b);
    EXPECT_EQ(Column("SELECT fromName FROM qh_fromInfo WHERE isDefault=1"),
              QStringList{QStringLiteral("李四")});
    const Sender edited = NamedSender(b, QStringLiteral("李四四"));
    SaveSender(edited);
    // An edit keeps the default marker; a blank name is refused on edit too.
    EXPECT_EQ(Column("SELECT fromName FROM qh_fromInfo WHERE isDefault=1"),
              QStringList{QStringLiteral("李四四")});
    ExpectMessage([&] { SaveSender(NamedSender(b, "")); }, QStringLiteral("请输入发件人！"));
    DeleteSender(b);
    EXPECT_EQ(Count("SELECT count(*) FROM qh_fromInfo WHERE isDefault=1"), 0);
    EXPECT_EQ(Column("SELECT fromAdd FROM qh_fromInfo"), QStringList{QStringLiteral("杭州'西湖")});
}

TEST_F(AddressBookTest, CategoriesForRowsWithoutOne) {
    EXPECT_TRUE(RecipientCategories().isEmpty());
    // Both an empty text and NULL count as having no category.
    storage::RunSql("INSERT INTO toInfo(toName,FType) VALUES('a',''),('b',NULL)");
    // No category at all: the rows get "我的分类" and, with the list still empty, every
    // row is shown.
    const QStringList none = RecipientCategories();
    EXPECT_TRUE(none.isEmpty());
    EXPECT_EQ(AssignMissingCategory(none), kDefaultCategory);
    storage::DataSet all = RecipientsDataSet(QString());
    all.open();
    EXPECT_EQ(all.rowCount(), 2);
    EXPECT_EQ(RecipientCategories(), QStringList{kDefaultCategory});

    // Exactly one category: rows without one join it.
    storage::RunSql("UPDATE toInfo SET FType='老客户''s 100%'");
    storage::RunSql("INSERT INTO toInfo(toName) VALUES('c')");
    EXPECT_EQ(AssignMissingCategory(RecipientCategories()), QStringLiteral("老客户's 100%"));
    // Row d brings a second category, so the rows without one (here e) get kDefaultCategory
    // instead of joining either of them.
    storage::RunSql("INSERT INTO toInfo(toName,FType) VALUES('d','老客户''s 1000'),('e','')");
    EXPECT_EQ(AssignMissingCategory(RecipientCategories()), kDefaultCategory);

    // A category with "%" in its name shows only its own rows, ordered by name.
    storage::DataSet one = RecipientsDataSet(QStringLiteral("老客户's 100%"));
    one.open();
    QStringList names;
    for (int r = 0; r < one.rowCount(); ++r)
        names << one.value(r, "toName").toString();
    EXPECT_EQ(names, (QStringList{"a", "b", "c"}));

    // Four categories follow: the two "老客户's" ones, kDefaultCategory (given to e at 204) and the
    // new one.
    MoveRecipientToCategory(one.value(0, "id").toLongLong(), QStringLiteral("新分类"));
    EXPECT_EQ(RecipientCategories().size(), 4);
    ExpectMessage([] { CheckCategory("  "); }, QStringLiteral("请选择或输入一个收件人分类！"));
}

TEST_F(AddressBookTest, AddingTheBillsRecipient) {
    int asked = 0;
    auto category = [] { return std::optional<QString>(QStringLiteral("我的分类")); };
    auto answer = [&](bool yes) {
        return [&asked, yes](const QString& q) {
            ++asked;
            EXPECT_EQ(q, QStringLiteral("姓名为O'Neil的收件人信息已存在，确定要再次加入吗？"));
            return yes;
        };
    };
    // Each text field given is blank or only spaces, so the call refuses before asking for a
    // category or a duplicate answer.
    ExpectMessage(
        [&] {
            AddBillRecipient(
                [] {
                    RecipientFields f = Recipient(" ", "", "");
                    f.toUnMPhone = " ";
                    return f;
                }(),
                category, answer(true));
        },
        QStringLiteral("当前收件人信息全部为空，没有什么可保存的！"));
    // A phone number alone is enough, stored as typed.
    EXPECT_TRUE(AddBillRecipient(Recipient("", "", " 13800000000 "), category, answer(true)));
    // The mobile number keeps its surrounding spaces.
    EXPECT_EQ(Column("SELECT toMphone FROM toInfo"), QStringList{" 13800000000 "});
    // Cancelled category: nothing added.
    EXPECT_FALSE(AddBillRecipient(
        Recipient("", "O'Neil"), [] { return std::optional<QString>(); }, answer(true)));
    // Not asked: the O'Neil at 244 was cancelled and never stored, so no row with that name exists
    // yet.
    EXPECT_TRUE(AddBillRecipient(Recipient("buyer1", "O'Neil"), category, answer(true)));
    EXPECT_EQ(asked, 0);
    // The name again (other case): asked once; No adds nothing, Yes adds.
    EXPECT_FALSE(
        AddBillRecipient(Recipient("", "o'neil"), category, [&](const QString&) { return ++asked, false; }));
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(AddBillRecipient(Recipient("", "O'Neil"), category, answer(true)));
    EXPECT_EQ(asked, 2);
    // The three rows are the phone-only one, buyer1 and the second O'Neil.
    EXPECT_EQ(Count("SELECT count(*) FROM toInfo"), 3);
    // "_" in a name is no wildcard: "O_Neil" is a new name.
    EXPECT_TRUE(AddBillRecipient(Recipient("", "O_Neil"), category, answer(false)));
    EXPECT_EQ(asked, 2);
}

// The first company gets ID 1. At 266 the new ID is 254, one above the highest remaining (253).
// With ID 255 present, the next would be 256.
TEST_F(AddressBookTest, ExpressCompanyIds) {
    EXPECT_EQ(InsertExpressCompany(QStringLiteral("顺丰速运"), "www.sf-express.com"), 1);
    for (int i = 2; i <= 254; ++i)
        storage::RunParamSql("INSERT INTO shipType(ID,shipName) VALUES(?,?)", {i, "x"});
    // With IDs 1 to 254 all taken, the limit message comes before any insert.
    ExpectMessage([] { InsertExpressCompany("more", ""); }, QStringLiteral("最多只允许录入256家快递公司！"));
    DeleteExpressCompany(254);
    EXPECT_EQ(InsertExpressCompany("again", ""), 254);
    // A row with id 255 from elsewhere: 256 does not fit, the database refuses it.
    storage::RunSql("DELETE FROM shipType WHERE ID=254");
    storage::RunSql("INSERT INTO shipType(ID,shipName) VALUES(255,'imported')");
    EXPECT_THROW(InsertExpressCompany("too many", ""), AppError);
    // Setting a second default moves the marker, so only ID 1 is left marked.
    SetDefaultExpressCompany(3);
    SetDefaultExpressCompany(1);
    EXPECT_EQ(Column("SELECT ID FROM shipType WHERE isDefault=1"), QStringList{"1"});
    UpdateExpressCompany(1, QStringLiteral("顺丰"), "");
    EXPECT_EQ(Column("SELECT shipName FROM shipType WHERE ID=1"), QStringList{QStringLiteral("顺丰")});
}

TEST_F(AddressBookTest, ARefusedValueIsReportedInChineseNamingTheFieldAndChangesAreAnnounced) {
    int senders = 0, recipients = 0, companies = 0;
    auto* changes = BookChanges::instance();
    // The connections live only as long as this object, so the lambdas capturing these locals are
    // disconnected when the test ends.
    QObject context;
    QObject::connect(changes, &BookChanges::sendersChanged, &context, [&] { ++senders; });
    QObject::connect(changes, &BookChanges::recipientsChanged, &context, [&] { ++recipients; });
    QObject::connect(changes, &BookChanges::companiesChanged, &context, [&] { ++companies; });

    Sender s;
    // 51 characters, one over the sender name's limit of 50; the message names the field.
    s.fromName = QString(51, u'张');
    try {
        SaveSender(s);
        ADD_FAILURE() << "saved";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("“发件人”的内容超过了50个字符，请缩短后再保存！"));
    }
    RecipientFields r;
    // 21 digits, one over the postcode's limit of 20.
    r.toZip = QString(21, u'1');
    try {
        SaveRecipient(0, kDefaultCategory, r);
        ADD_FAILURE() << "saved";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("“邮编”的内容超过了20个字符，请缩短后再保存！"));
    }
    EXPECT_EQ(senders + recipients, 0);  // nothing changed, nothing announced

    s.fromName = QStringLiteral("张三");
    const qint64 id = SaveSender(s);
    SetDefaultSender(id);
    r.toZip = QStringLiteral("310000");
    SaveRecipient(0, kDefaultCategory, r);
    const int company = InsertExpressCompany(QStringLiteral("顺丰速运"), QString());
    UpdateExpressCompany(company, QStringLiteral("顺丰快递"), QString());
    // Two sender signals (save and set default), one recipient signal, and two company signals
    // (insert and update). The refused saves above emitted none.
    EXPECT_EQ(senders, 2);
    EXPECT_EQ(recipients, 1);
    EXPECT_EQ(companies, 2);
    EXPECT_EQ(ExpressCompanyNames().value(company), QStringLiteral("顺丰快递"));
}
