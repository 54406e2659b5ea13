#include "storage/parameters.h"

#include <QSqlQuery>

#include "storage/connection.h"
#include "storage/data_access.h"

namespace tovana::storage {

QString ReadComSys(const QString& name, const QString& defaultValue) {
    QSqlQuery q = OpenParamSql(QStringLiteral("select ParVal from ComSys where ParName = ?"), {name});
    if (!q.next())
        return defaultValue;
    return q.value(0).toString();
}

void WriteComSys(const QString& name, const QString& value, const QString& defaultValue) {
    const QString text = value.trimmed().isEmpty() ? defaultValue : value;
    Transaction tx(MainConnection());
    RunParamSql(QStringLiteral("delete from ComSys where ParName=?"), {name});
    RunParamSql(QStringLiteral("insert into ComSys(ParName,ParVal)values(?,?)"), {name, text});
    tx.commit();
}

void PutPageSet(const QString& code, const QString& flag, const QString& value) {
    const QString c = code.toUpper();
    const QString f = flag.toUpper();
    // Delete and insert together: a refused insert (a value over 252 characters) must not
    // lose the stored setting.
    Transaction tx(MainConnection());
    RunParamSql(QStringLiteral("Delete From ppPgSets Where (FCode=?) and (FFlag=?)"), {c, f});
    if (!value.isEmpty())
        RunParamSql(QStringLiteral("Insert Into ppPgSets(FCode,FFlag,FValue) Values (?,?,?)"), {c, f, value});
    tx.commit();
}

QString ReadPageSet(const QString& code, const QString& flag, const QString& defaultValue) {
    QSqlQuery q = OpenParamSql(
        QStringLiteral("select FValue from ppPgSets where FCode=:FCode and FFlag=:FFlag"), {code, flag});
    if (!q.next())
        return defaultValue;
    return q.value(0).toString();
}

void WritePageSet(const QString& code, const QString& flag, const QString& value) {
    const QString c = code.toUpper();
    const QString f = flag.toUpper();
    Transaction tx(MainConnection());
    RunParamSqlTimed(QStringLiteral("delete from pppgsets where FCode=:FCode and FFlag=:FFlag"), {c, f});
    RunParamSqlTimed(QStringLiteral("Insert Into ppPgSets(FCode,FFlag,FValue)values(:FCode,:FFlag,:FValue)"),
                     {c, f, value});
    tx.commit();
}

}  // namespace tovana::storage
