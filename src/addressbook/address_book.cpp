#include "addressbook/address_book.h"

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
    storage::Transaction tx(storage::MainConnection());
    RunSql(QStringLiteral("update %1 set isDefault=0").arg(table));
    RunParamSql(QStringLiteral("update %1 set isDefault=1 where %2=?").arg(table, keyColumn), {id});
    tx.commit();
}

}  // namespace

storage::DataSet SendersDataSet() {
    return storage::DataSet(QStringLiteral("select * from qh_fromInfo"));
}

qint64 SaveSender(const Sender& s) {
    if (s.fromName.trimmed().isEmpty())
        throw AppError(QStringLiteral("请输入发件人！"));
    const QVariantList values = {s.fromAdd,    s.fromUnit, s.fromName, s.fromUNMPhone,
                                 s.fromMPhone, s.fromZip,  s.fromCity, s.fromMemo};
    if (s.id == 0) {
        RunParamSql(
            QStringLiteral("insert into qh_fromInfo(fromAdd,fromUnit,fromName,fromUNMPhone,fromMPhone,"
                           "fromZip,fromCity,fromMemo,isDefault) values(?,?,?,?,?,?,?,?,0)"),
            values);
        return storage::LastIdentity().toLongLong();
    }
    RunParamSql(QStringLiteral("update qh_fromInfo set fromAdd=?,fromUnit=?,fromName=?,fromUNMPhone=?,"
                               "fromMPhone=?,fromZip=?,fromCity=?,fromMemo=? where ID=?"),
                values + QVariantList{s.id});
    return s.id;
}

void DeleteSender(qint64 id) {
    RunParamSql(QStringLiteral("delete from qh_fromInfo where ID=?"), {id});
}

void SetDefaultSender(qint64 id) {
    SetOnlyDefault(QStringLiteral("qh_fromInfo"), QStringLiteral("ID"), id);
}

QStringList RecipientCategories() {
    QStringList list;
    QSqlQuery q = storage::OpenSql(QStringLiteral("select distinct FType from toInfo order by FType"));
    while (q.next()) {
        const QString c = q.value(0).toString();
        if (!c.trimmed().isEmpty())
            list << c;
    }
    return list;
}

QString AssignMissingCategory(const QStringList& categories) {
    const QString category = categories.size() == 1 ? categories.first() : kDefaultCategory;
    RunParamSql(QStringLiteral("update toInfo set FType=? where (FType is null or FType='')"), {category});
    return category;
}

storage::DataSet RecipientsDataSet(const QString& category) {
    // A category is matched as typed ("%" and "_" in it are plain characters).
    const QString pattern = category.isEmpty() ? QStringLiteral("%") : storage::LikeEscape(category);
    return storage::DataSet(
        QStringLiteral("select * from toInfo where FType like ? escape '\\' order by toName"), {pattern});
}

void MoveRecipientToCategory(qint64 id, const QString& category) {
    RunParamSql(QStringLiteral("update toInfo set FType=? where id=?"), {category, id});
}

void DeleteRecipient(qint64 id) {
    RunParamSql(QStringLiteral("delete from toInfo where id=?"), {id});
}

QString CheckCategory(const QString& category) {
    if (category.trimmed().isEmpty())
        throw AppError(QStringLiteral("请选择或输入一个收件人分类！"));
    return category;
}

qint64 SaveRecipient(qint64 id, const QString& category, const RecipientFields& f) {
    const QVariantList values = {category,   f.clientID, f.toName, f.toAdd,     f.toUnit,
                                 f.toMphone, f.toZip,    f.toCity, f.toUnMPhone};
    if (id == 0) {
        RunParamSql(
            QStringLiteral("insert into toInfo(FType,clientID,toName,toAdd,toUnit,toMPhone,toZip,toCity,"
                           "toUNMPhone)values(?,?,?,?,?,?,?,?,?)"),
            values);
        return storage::LastIdentity().toLongLong();
    }
    RunParamSql(
        QStringLiteral("update toInfo set FType=?,clientID=?,toName=?,toAdd=?,toUnit=?,toMPhone=?,toZip=?,"
                       "toCity=?,toUNMPhone=? where id=?"),
        values + QVariantList{id});
    return id;
}

bool AddBillRecipient(const RecipientFields& f, const std::function<std::optional<QString>()>& chooseCategory,
                      const std::function<bool(const QString&)>& confirmDuplicate) {
    bool allBlank = true;
    for (const QString* s :
         {&f.clientID, &f.toName, &f.toAdd, &f.toUnit, &f.toMphone, &f.toZip, &f.toCity, &f.toUnMPhone})
        allBlank = allBlank && s->trimmed().isEmpty();
    if (allBlank)
        throw AppError(QStringLiteral("当前收件人信息全部为空，没有什么可保存的！"));
    const std::optional<QString> category = chooseCategory();
    if (!category)
        return false;
    if (!f.toName.trimmed().isEmpty() &&
        storage::ValueExists(storage::MainConnection(), QStringLiteral("toInfo"), QStringLiteral("toName"),
                             f.toName)) {
        const QString question =
            QStringLiteral("姓名为") + f.toName + QStringLiteral("的收件人信息已存在，确定要再次加入吗？");
        if (!confirmDuplicate(question))
            return false;
    }
    RunParamSql(
        QStringLiteral("insert into toInfo(FType,clientID,toName,toAdd,toUnit,toMPhone,toZip,toCity,"
                       "toUNMPhone)values(?,?,?,?,?,?,?,?,?)"),
        {*category, f.clientID, f.toName, f.toAdd, f.toUnit, f.toMphone, f.toZip, f.toCity, f.toUnMPhone});
    return true;
}

storage::DataSet ExpressCompaniesDataSet() {
    return storage::DataSet(QStringLiteral("select * from shipType"));
}

int NextExpressCompanyId() {
    int id = storage::LookupValue(storage::MainConnection(), QStringLiteral("max(id)+1"),
                                  QStringLiteral("shipType"), QString(), QString(), QString(),
                                  storage::ValueKind::Integer)
                 .toInt();
    if (id <= 0)
        id = 1;
    if (id == 255)
        throw AppError(QStringLiteral("最多只允许录入256家快递公司！"));
    return id;
}

int InsertExpressCompany(const QString& shipName, const QString& website) {
    const int id = NextExpressCompanyId();
    RunParamSql(QStringLiteral("insert into shipType(ID,shipName,website) values(?,?,?)"),
                {id, shipName, website});
    return id;
}

void UpdateExpressCompany(int id, const QString& shipName, const QString& website) {
    RunParamSql(QStringLiteral("update shipType set shipName=?,website=? where ID=?"),
                {shipName, website, id});
}

void DeleteExpressCompany(int id) {
    RunParamSql(QStringLiteral("delete from shipType where ID=?"), {id});
}

void SetDefaultExpressCompany(int id) {
    SetOnlyDefault(QStringLiteral("shipType"), QStringLiteral("id"), id);
}

}  // namespace tovana::addressbook
