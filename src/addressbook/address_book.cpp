/*
 * Runs the statements of the sender, recipient and express company books on the main connection
 * and announces changes through the BookChanges singleton. Inserts, updates and category moves run
 * inside WriteBook, which hands them to storage::TranslateRefusedWrite with the field labels
 * below, so that a refused value names its field. Deletes and category assignment run directly.
 * Each function that changes a book emits that book's signal only after its statement has
 * returned, so a write that throws emits nothing. Default markers are set through SetOnlyDefault,
 * which clears them and sets one in a single transaction.
 */
#include "addressbook/address_book.h"

#include <QHash>
#include <QSqlQuery>

#include "common/errors.h"
#include "storage/connection.h"
#include "storage/data_access.h"

namespace tovana::addressbook {

using storage::RunParamSql;
using storage::RunSql;

namespace {

// Clears every default marker of the table and sets it on one row, together.
void SetOnlyDefault(const QString& table, const QString& keyColumn, qint64 id) {
    // Both updates are committed together at tx.commit(). An id that matches no row leaves every
    // marker cleared.
    storage::Transaction tx(storage::MainConnection());
    // The table and key column are formatted into the SQL text and only the id is bound, so
    // callers pass fixed names.
    RunSql(QStringLiteral("update %1 set isDefault=0").arg(table));
    RunParamSql(QStringLiteral("update %1 set isDefault=1 where %2=?").arg(table, keyColumn), {id});
    tx.commit();
}

}  // namespace

BookChanges* BookChanges::instance() {
    // Made on first use and never deleted, so it outlives every window connected to its signals.
    static BookChanges* changes = new BookChanges;
    return changes;
}

namespace {
void SendersChanged() {
    emit BookChanges::instance()->sendersChanged();
}
void RecipientsChanged() {
    emit BookChanges::instance()->recipientsChanged();
}
void CompaniesChanged() {
    emit BookChanges::instance()->companiesChanged();
}
}  // namespace

namespace {

// The labels the book windows show, by column.
QString BookFieldLabel(const QString& column) {
    // Keys are lower case because the lookup lowercases the column, so "toName" finds 姓名. An
    // unknown column gives an empty label.
    static const QHash<QString, QString> labels = {
        {QStringLiteral("fromname"), QStringLiteral("发件人")},
        {QStringLiteral("fromadd"), QStringLiteral("地址")},
        {QStringLiteral("fromunit"), QStringLiteral("单位名称")},
        {QStringLiteral("fromunmphone"), QStringLiteral("固定电话")},
        {QStringLiteral("frommphone"), QStringLiteral("手机")},
        {QStringLiteral("fromzip"), QStringLiteral("邮编")},
        {QStringLiteral("fromcity"), QStringLiteral("始发地")},
        {QStringLiteral("frommemo"), QStringLiteral("发件备注")},
        {QStringLiteral("ftype"), QStringLiteral("收件人分类")},
        {QStringLiteral("toname"), QStringLiteral("姓名")},
        {QStringLiteral("clientid"), QStringLiteral("客户ID")},
        {QStringLiteral("toadd"), QStringLiteral("地址")},
        {QStringLiteral("tounit"), QStringLiteral("单位名称")},
        {QStringLiteral("tounmphone"), QStringLiteral("电话")},
        {QStringLiteral("tomphone"), QStringLiteral("手机")},
        {QStringLiteral("tozip"), QStringLiteral("邮编")},
        {QStringLiteral("tocity"), QStringLiteral("目的地")},
        {QStringLiteral("shipname"), QStringLiteral("快递公司名称")},
        {QStringLiteral("website"), QStringLiteral("网址")},
    };
    return labels.value(column.toLower());
}

// Runs a write of a book; a value refused for its column is reported naming the field.
void WriteBook(const std::function<void()>& write) {
    storage::TranslateRefusedWrite(write, &BookFieldLabel);
}

}  // namespace

storage::DataSet SendersDataSet() {
    // In the order the rows were added, on both engines (a server hands an edited row back
    // last unless told the order).
    return storage::DataSet(QStringLiteral("select * from qh_fromInfo order by ID"));
}

qint64 SaveSender(const Sender& s) {
    // A name of only spaces is refused, but a valid name is stored untrimmed.
    if (s.fromName.trimmed().isEmpty())
        throw AppError(QStringLiteral("请输入发件人！"));
    // The order matches both the insert's column list and the update's SET list; the update
    // appends the id for its WHERE.
    const QVariantList values = {s.fromAdd,    s.fromUnit, s.fromName, s.fromUNMPhone,
                                 s.fromMPhone, s.fromZip,  s.fromCity, s.fromMemo};
    if (s.id == 0) {
        WriteBook([&] {
            RunParamSql(
                QStringLiteral("insert into qh_fromInfo(fromAdd,fromUnit,fromName,fromUNMPhone,fromMPhone,"
                               "fromZip,fromCity,fromMemo,isDefault) values(?,?,?,?,?,?,?,?,0)"),
                values);
        });
        // Read straight after the insert on the same connection, before the signal lets any other
        // code write.
        const qint64 id = storage::LastIdentity().toLongLong();
        SendersChanged();
        return id;
    }
    WriteBook([&] {
        RunParamSql(QStringLiteral("update qh_fromInfo set fromAdd=?,fromUnit=?,fromName=?,fromUNMPhone=?,"
                                   "fromMPhone=?,fromZip=?,fromCity=?,fromMemo=? where ID=?"),
                    values + QVariantList{s.id});
    });
    SendersChanged();
    return s.id;
}

void DeleteSender(qint64 id) {
    RunParamSql(QStringLiteral("delete from qh_fromInfo where ID=?"), {id});
    SendersChanged();
}

void SetDefaultSender(qint64 id) {
    SetOnlyDefault(QStringLiteral("qh_fromInfo"), QStringLiteral("ID"), id);
    SendersChanged();
}

QStringList RecipientCategories() {
    QStringList list;
    // A category of only spaces is dropped below, while one with surrounding spaces is kept as
    // stored.
    QSqlQuery q = storage::OpenSql(QStringLiteral("select distinct FType from toInfo order by FType"));
    while (q.next()) {
        const QString c = q.value(0).toString();
        if (!c.trimmed().isEmpty())
            list << c;
    }
    return list;
}

QString AssignMissingCategory(const QStringList& categories) {
    // For example, {"朋友"} gives every uncategorized row 朋友, while an empty list or two categories
    // give 我的分类. Only null or empty FType values are changed.
    const QString category = categories.size() == 1 ? categories.first() : kDefaultCategory;
    RunParamSql(QStringLiteral("update toInfo set FType=? where (FType is null or FType='')"), {category});
    RecipientsChanged();
    return category;
}

storage::DataSet RecipientsDataSet(const QString& category) {
    // A category is matched as typed ("%" and "_" in it are plain characters).
    const QString pattern = category.isEmpty() ? QStringLiteral("%") : storage::LikeEscape(category);
    return storage::DataSet(
        QStringLiteral("select * from toInfo where FType like ? escape '\\' order by toName"), {pattern});
}

void MoveRecipientToCategory(qint64 id, const QString& category) {
    WriteBook([&] { RunParamSql(QStringLiteral("update toInfo set FType=? where id=?"), {category, id}); });
    RecipientsChanged();
}

void DeleteRecipient(qint64 id) {
    RunParamSql(QStringLiteral("delete from toInfo where id=?"), {id});
    RecipientsChanged();
}

QString CheckCategory(const QString& category) {
    // Whitespace alone is refused; an accepted category is returned with its spaces.
    if (category.trimmed().isEmpty())
        throw AppError(QStringLiteral("请选择或输入一个收件人分类！"));
    return category;
}

qint64 SaveRecipient(qint64 id, const QString& category, const RecipientFields& f) {
    // The same column order serves the insert and the update, and the update appends the id.
    const QVariantList values = {category,   f.clientID, f.toName, f.toAdd,     f.toUnit,
                                 f.toMphone, f.toZip,    f.toCity, f.toUnMPhone};
    if (id == 0) {
        WriteBook([&] {
            RunParamSql(
                QStringLiteral("insert into toInfo(FType,clientID,toName,toAdd,toUnit,toMPhone,toZip,toCity,"
                               "toUNMPhone)values(?,?,?,?,?,?,?,?,?)"),
                values);
        });
        const qint64 newId = storage::LastIdentity().toLongLong();
        RecipientsChanged();
        return newId;
    }
    WriteBook([&] {
        RunParamSql(QStringLiteral(
                        "update toInfo set FType=?,clientID=?,toName=?,toAdd=?,toUnit=?,toMPhone=?,toZip=?,"
                        "toCity=?,toUNMPhone=? where id=?"),
                    values + QVariantList{id});
    });
    RecipientsChanged();
    return id;
}

bool AddBillRecipient(const RecipientFields& f, const std::function<std::optional<QString>()>& chooseCategory,
                      const std::function<bool(const QString&)>& confirmDuplicate) {
    // All eight fields are checked, and whitespace counts as blank.
    bool allBlank = true;
    for (const QString* s :
         {&f.clientID, &f.toName, &f.toAdd, &f.toUnit, &f.toMphone, &f.toZip, &f.toCity, &f.toUnMPhone})
        allBlank = allBlank && s->trimmed().isEmpty();
    if (allBlank)
        throw AppError(QStringLiteral("当前收件人信息全部为空，没有什么可保存的！"));
    // The category is asked before any lookup; a cancel returns false with nothing queried or
    // written.
    const std::optional<QString> category = chooseCategory();
    if (!category)
        return false;
    // A blank name skips the duplicate question entirely.
    if (!f.toName.trimmed().isEmpty() &&
        storage::ValueExists(storage::MainConnection(), QStringLiteral("toInfo"), QStringLiteral("toName"),
                             f.toName)) {
        const QString question =
            QStringLiteral("姓名为") + f.toName + QStringLiteral("的收件人信息已存在，确定要再次加入吗？");
        if (!confirmDuplicate(question))
            return false;
    }
    WriteBook([&] {
        RunParamSql(
            QStringLiteral("insert into toInfo(FType,clientID,toName,toAdd,toUnit,toMPhone,toZip,toCity,"
                           "toUNMPhone)values(?,?,?,?,?,?,?,?,?)"),
            {*category, f.clientID, f.toName, f.toAdd, f.toUnit, f.toMphone, f.toZip, f.toCity,
             f.toUnMPhone});
    });
    RecipientsChanged();
    return true;
}

storage::DataSet ExpressCompaniesDataSet() {
    return storage::DataSet(QStringLiteral("select * from shipType order by ID"));
}

int NextExpressCompanyId() {
    // Computes max(id)+1 on the server. A result of 0 or less, as from an empty table, becomes 1
    // below.
    int id = storage::LookupValue(storage::MainConnection(), QStringLiteral("max(id)+1"),
                                  QStringLiteral("shipType"), QString(), QString(), QString(),
                                  storage::ValueKind::Integer)
                 .toInt();
    if (id <= 0)
        id = 1;
    // With ids up to 254 present, the next would be 255 and is refused. Only max(id) counts, so
    // gaps below it are never reused.
    if (id == 255)
        throw AppError(QStringLiteral("最多只允许录入256家快递公司！"));
    return id;
}

QHash<int, QString> ExpressCompanyNames() {
    QHash<int, QString> names;
    QSqlQuery q = storage::OpenSql(QStringLiteral("select ID,shipName from shipType"));
    while (q.next())
        names.insert(q.value(0).toInt(), q.value(1).toString());
    return names;
}

int InsertExpressCompany(const QString& shipName, const QString& website) {
    // The id is chosen here rather than by the database, and the same value is bound and returned.
    const int id = NextExpressCompanyId();
    WriteBook([&] {
        RunParamSql(QStringLiteral("insert into shipType(ID,shipName,website) values(?,?,?)"),
                    {id, shipName, website});
    });
    CompaniesChanged();
    return id;
}

void UpdateExpressCompany(int id, const QString& shipName, const QString& website) {
    WriteBook([&] {
        RunParamSql(QStringLiteral("update shipType set shipName=?,website=? where ID=?"),
                    {shipName, website, id});
    });
    CompaniesChanged();
}

void DeleteExpressCompany(int id) {
    RunParamSql(QStringLiteral("delete from shipType where ID=?"), {id});
    CompaniesChanged();
}

void SetDefaultExpressCompany(int id) {
    SetOnlyDefault(QStringLiteral("shipType"), QStringLiteral("id"), id);
    CompaniesChanged();
}

}  // namespace tovana::addressbook
