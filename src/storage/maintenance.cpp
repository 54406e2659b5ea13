#include "storage/maintenance.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

#include "common/datetime_format.h"
#include "common/errors.h"
#include "common/file_lock.h"
#include "common/file_utils.h"
#include "common/ini_file.h"
#include "common/text_utils.h"
#include "storage/connection.h"
#include "storage/data_access.h"
#include "storage/data_store.h"
#include "storage/schema_upgrade.h"

namespace tovana::storage {

bool CompactionDue(const QString& sysParIni, const QDate& today) {
    const QString last = ReadIni(sysParIni, QStringLiteral("PARAM"), QStringLiteral("LastCompactDate"));
    if (last.trimmed().isEmpty())
        return true;
    const auto date = ParseDateTime(last);
    if (!date)
        return true;
    return date->date().daysTo(today) >= 7;
}

bool CompactDatabase(QSqlDatabase db, QString* error) {
    // In place: SQLite rewrites the file through its own journal and locks, so every other
    // connection to the file stays on it. A copy swapped in by rename would leave them on
    // the old, deleted file.
    if (KnownDamage(db.databaseName())) {
        if (error)
            *error = *KnownDamage(db.databaseName());
        return false;
    }
    QSqlQuery q(db);
    if (q.exec(QStringLiteral("VACUUM")))
        return true;
    if (IsDamageError(q.lastError()))
        NoteDatabaseDamage(db.databaseName(), q.lastError().text());
    if (error)
        *error = DatabaseErrorMessage(q.lastError());
    return false;
}

bool CompactIfDue(QSqlDatabase db, const QString& sysParIni, const QDate& today, QString* failure) {
    if (!CompactionDue(sysParIni, today))
        return false;
    QString error;
    if (!CompactDatabase(db, &error)) {
        if (failure)
            *failure = QStringLiteral("整理数据库失败，下次启动时将再次整理。\n错误信息：") + error;
        return false;
    }
    try {
        WriteIni(sysParIni, QStringLiteral("PARAM"), {QStringLiteral("LastCompactDate")},
                 {today.toString(QStringLiteral("yyyy-MM-dd"))});
    } catch (const AppError&) {
        // The compaction itself succeeded; it runs again at the next start.
    }
    return true;
}

QString QuickCheck(QSqlDatabase db) {
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("PRAGMA quick_check(20)"))) {
        if (IsDamageError(q.lastError()))
            return q.lastError().text();
        throw AppError(DatabaseErrorMessage(q.lastError()));
    }
    QStringList problems;
    while (q.next())
        problems << q.value(0).toString();
    if (problems == QStringList{QStringLiteral("ok")})
        return {};
    return problems.isEmpty() ? QStringLiteral("quick_check") : problems.join(u'\n');
}

int RemoveCompactionLeftovers(const QString& folder) {
    int removed = 0;
    const QDir dir(folder);
    for (const QString& name : dir.entryList({QStringLiteral("~SM*.tmp")}, QDir::Files | QDir::Hidden)) {
        if (QFile::remove(dir.filePath(name)))
            ++removed;
    }
    return removed;
}

QString SnapshotFolderPrefix() {
    return QStringLiteral("tovana-snapshot-");
}

QString SnapshotLockName() {
    return QStringLiteral("snapshot.lock");
}

int RemoveSnapshotLeftovers(const QString& folder) {
    int removed = 0;
    const QDir dir(folder);
    const QStringList names = dir.entryList(
        {SnapshotFolderPrefix() + u'*'}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QString& name : names) {
        const QString path = dir.filePath(name);
        const QString lockFile = path + u'/' + SnapshotLockName();
        // A folder just made has its lock file a moment later.
        if (!QFileInfo::exists(lockFile) &&
            QFileInfo(path).lastModified().secsTo(QDateTime::currentDateTime()) < 60)
            continue;
        {
            // A backup that runs holds the lock; one that was killed holds nothing.
            FileLock lock(lockFile);
            if (!lock.lockExclusive(0))
                continue;
        }
        if (DeleteDirTree(path))
            ++removed;
    }
    return removed;
}

int RunRetention(QSqlDatabase db, QString* failure) {
    QString days;
    {
        QSqlQuery q = Select(db, QStringLiteral("select ParVal from ComSys where ParName = ?"),
                             {QStringLiteral("OnlySaveNearDays")});
        days = q.next() ? q.value(0).toString() : QStringLiteral("0");
    }
    qint64 n = 0;
    if (!ParseIntText(days, &n) || n <= 0)
        return 0;
    const QString cutoff = ToDbDateTime(QDateTime::currentDateTime().addDays(-n));
    try {
        Transaction tx(db);
        if (IsPostgres(db)) {
            // One station a day: the one that takes the lock first and finds today not done.
            QSqlQuery lock =
                Select(db, QStringLiteral("SELECT pg_try_advisory_xact_lock(?)"), {kRetentionLockKey});
            if (!lock.next() || !lock.value(0).toBool())
                return 0;
            const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
            QSqlQuery done = Select(db, QStringLiteral("SELECT ParVal FROM ComSys WHERE ParName = ?"),
                                    {QStringLiteral("LastRetentionDate")});
            if (done.next() && done.value(0).toString() == today)
                return 0;
            Exec(db, QStringLiteral("DELETE FROM ComSys WHERE ParName = ?"),
                 {QStringLiteral("LastRetentionDate")});
            Exec(db, QStringLiteral("INSERT INTO ComSys(ParName,ParVal) VALUES(?,?)"),
                 {QStringLiteral("LastRetentionDate"), today});
        }
        QSqlQuery del(db);
        del.prepare(QStringLiteral("delete from qh_expressList where FDate<?"));
        del.addBindValue(cutoff);
        if (!del.exec()) {
            if (IsDamageError(del.lastError())) {
                NoteDatabaseDamage(db.databaseName(), del.lastError().text());
                throw DamagedDatabaseError(db.databaseName(), del.lastError().text());
            }
            throw AppError(DatabaseErrorMessage(del.lastError()));
        }
        const int deleted = del.numRowsAffected();
        // Goods lines whose bill is gone, for whatever reason. The walk over every goods
        // line runs when bills were just deleted: every other place that deletes a bill
        // deletes its lines in the same transaction, so a start that deletes nothing
        // cannot find new orphans and stays quick.
        if (deleted > 0)
            Exec(db, QStringLiteral(
                         "delete from qh_expressDetail where ListID not in (select ID from qh_expressList)"));
        tx.commit();
        return deleted;
    } catch (const DamagedDatabaseError&) {
        throw;
    } catch (const AppError& e) {
        if (failure)
            *failure = QStringLiteral("删除过期单据失败，数据没有改变。\n错误信息：") + e.message();
        return 0;
    }
}

}  // namespace tovana::storage
