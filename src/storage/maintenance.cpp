#include "storage/maintenance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>

#include <unistd.h>
#include <cstdio>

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

bool CompactDatabase(const QString& dbFile) {
    if (!QFileInfo::exists(dbFile))
        return false;
    const QFileInfo info(dbFile);
    QString temp;
    do {
        temp = info.absolutePath() + QStringLiteral("/~SM") +
               PadZero(QRandomGenerator::global()->bounded(10000000), 7) + QStringLiteral(".tmp");
    } while (QFileInfo::exists(temp));

    bool ok = false;
    try {
        QSqlDatabase db = OpenOwnConnection(dbFile, QStringLiteral("compact"));
        try {
            // Hold the file exclusively from here to the replacement: a lock held by another
            // process means the database is in use and is left alone.
            Exec(db, QStringLiteral("PRAGMA busy_timeout=0"));
            Exec(db, QStringLiteral("PRAGMA locking_mode=EXCLUSIVE"));
            Exec(db, QStringLiteral("BEGIN EXCLUSIVE"));
            Exec(db, QStringLiteral("COMMIT"));
            Exec(db, QStringLiteral("VACUUM INTO ?"), {temp});
            bool sound = false;
            {
                QSqlDatabase check = OpenOwnConnection(temp, QStringLiteral("compact-check"));
                {
                    QSqlQuery q = Select(check, QStringLiteral("PRAGMA quick_check"));
                    sound = q.next() && q.value(0).toString() == QLatin1String("ok");
                }
                CloseOwnConnection(check);
            }
            if (sound) {
                QFile f(temp);
                if (f.open(QIODevice::ReadWrite)) {
                    f.flush();
                    ::fsync(f.handle());
                    f.close();
                }
                QFile::setPermissions(temp, QFile::permissions(dbFile));
                ok =
                    ::rename(QFile::encodeName(temp).constData(), QFile::encodeName(dbFile).constData()) == 0;
            }
        } catch (const AppError&) {
            ok = false;
        }
        CloseOwnConnection(db);
    } catch (const AppError&) {
        ok = false;
    }
    if (QFileInfo::exists(temp))
        QFile::remove(temp);
    return ok;
}

bool CompactIfDue(const QString& dbFile, const QString& sysParIni, const QDate& today) {
    if (!CompactionDue(sysParIni, today))
        return false;
    if (!CompactDatabase(dbFile))
        return false;
    try {
        WriteIni(sysParIni, QStringLiteral("PARAM"), {QStringLiteral("LastCompactDate")},
                 {today.toString(QStringLiteral("yyyy-MM-dd"))});
    } catch (const AppError&) {
        // The compaction itself succeeded; it runs again at the next start.
    }
    return true;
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
            Exec(db,
                 QStringLiteral("delete from qh_expressDetail where ListID not in (select ID from qh_expressList)"));
        tx.commit();
        return deleted;
    } catch (const AppError&) {
        return 0;
    }
}

}  // namespace tovana::storage
