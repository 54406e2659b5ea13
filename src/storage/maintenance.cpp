#include "storage/maintenance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

#include "common/datetime_format.h"
#include "common/errors.h"
#include "common/ini_file.h"
#include "common/text_utils.h"
#include "storage/connection.h"
#include "storage/data_access.h"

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

bool CompactDatabase(QSqlDatabase db) {
    // In place: SQLite rewrites the file through its own journal and locks, so every other
    // connection to the file stays on it. A copy swapped in by rename would leave them on
    // the old, deleted file.
    QSqlQuery q(db);
    return q.exec(QStringLiteral("VACUUM"));
}

bool CompactIfDue(QSqlDatabase db, const QString& sysParIni, const QDate& today) {
    if (!CompactionDue(sysParIni, today))
        return false;
    if (!CompactDatabase(db))
        return false;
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
    if (!q.exec(QStringLiteral("PRAGMA quick_check(20)")))
        return q.lastError().text();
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

int RunRetention(QSqlDatabase db) {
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
        QSqlQuery del(db);
        del.prepare(QStringLiteral("delete from qh_expressList where FDate<?"));
        del.addBindValue(cutoff);
        if (!del.exec())
            throw AppError(del.lastError().text());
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
    } catch (const AppError&) {
        return 0;
    }
}

}  // namespace tovana::storage
