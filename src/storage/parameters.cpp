/*
 * Reads and writes named parameters in ComSys and page settings in ppPgSets on the main
 * connection, and sends each named setting of SettingKeys either to the station's ini section or
 * to ComSys, by its place. Every writer deletes the old row and inserts the new one inside one
 * Transaction that commits only at its end. ReadSetting also copies a station setting's ComSys
 * value into the ini file the first time the file lacks it, so later reads stop at the file.
 */
#include "storage/parameters.h"

#include <QSqlQuery>

#include <stdexcept>

#include "common/ini_file.h"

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
    // A value of only blanks stores the default, so a blank parameter text is never kept.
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
    // An empty value only deletes, so ReadPageSet then returns its caller's default.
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
    // Unlike PutPageSet, an empty value is inserted as a row, so ReadPageSet returns the empty
    // text rather than the default.
    RunParamSqlTimed(QStringLiteral("delete from pppgsets where FCode=:FCode and FFlag=:FFlag"), {c, f});
    RunParamSqlTimed(QStringLiteral("Insert Into ppPgSets(FCode,FFlag,FValue)values(:FCode,:FFlag,:FValue)"),
                     {c, f, value});
    tx.commit();
}

const std::vector<SettingKey>& SettingKeys() {
    // Built once on first call; every default is text, as stored in the ini file or ComSys.
    static const std::vector<SettingKey> keys = {
        {"EXITAPPCONFIR", "0", SettingPlace::Station},
        {"PrintToPdf", "0", SettingPlace::Station},
        {"ShowSelf-OKI", "0", SettingPlace::Station},
        {"AutoSave-OKI", "0", SettingPlace::Station},
        {"PrintExpress-OKI", "0", SettingPlace::Station},
        {"PrintShipBill-OKI", "0", SettingPlace::Station},
        {"BILLNONEWTYPE", "0", SettingPlace::Shared},
        {"ExpressShipBillBindPrint", "0", SettingPlace::Shared},
        {"TradeStateUseForOKI", "1", SettingPlace::Shared},
        {"OnlySaveNearDays", "0", SettingPlace::Shared},
    };
    return keys;
}

const SettingKey& FindSettingKey(const QString& name) {
    for (const SettingKey& key : SettingKeys())
        if (name == QLatin1String(key.name))
            return key;
    // An unknown name is a programming error, not bad data, hence logic_error rather than
    // AppError.
    throw std::logic_error("unknown setting " + name.toStdString());
}

QString StationSection() {
    return QStringLiteral("Station");
}

QString ReadSetting(const QString& sysParIni, const QString& name) {
    const SettingKey& key = FindSettingKey(name);
    const QString fallback = QString::fromLatin1(key.defaultValue);
    // Shared keys never look at sysParIni, which may then be empty.
    if (key.place == SettingPlace::Shared)
        return ReadComSys(name, fallback);
    // A text no setting holds marks a key the file does not have.
    static const QString kAbsent = QStringLiteral("\x01");
    const QString stored =
        sysParIni.isEmpty() ? kAbsent : ReadIni(sysParIni, StationSection(), name, kAbsent);
    if (stored != kAbsent)
        return stored;
    // With no ComSys row either, the default comes back and nothing is written, so the same lookup
    // repeats on the next call.
    QSqlQuery q = OpenParamSql(QStringLiteral("select ParVal from ComSys where ParName = ?"), {name});
    if (!q.next())
        return fallback;
    const QString earlier = q.value(0).toString();
    // The ComSys row stays; the file now wins on every later read.
    if (!sysParIni.isEmpty())
        WriteIni(sysParIni, StationSection(), {name}, {earlier});
    return earlier;
}

void WriteSetting(const QString& sysParIni, const QString& name, const QString& value) {
    const SettingKey& key = FindSettingKey(name);
    const QString fallback = QString::fromLatin1(key.defaultValue);
    if (key.place == SettingPlace::Shared) {
        WriteComSys(name, value, fallback);
        return;
    }
    // A station setting never falls back to ComSys for writing.
    if (sysParIni.isEmpty())
        throw std::logic_error("no settings file for the station setting " + name.toStdString());
    // For example, writing "  " to PrintToPdf stores its default "0".
    WriteIni(sysParIni, StationSection(), {name}, {value.trimmed().isEmpty() ? fallback : value});
}

}  // namespace tovana::storage
