#include "backup/db_snapshot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

#include "common/errors.h"
#include "common/file_utils.h"
#include "storage/connection.h"

namespace tovana {

bool IsSqliteDatabaseFile(const QString& path) {
    QFile f(path);
    if (!QFileInfo(path).isFile() || !f.open(QIODevice::ReadOnly))
        return false;
    return f.read(16) == QByteArray("SQLite format 3", 16);
}

DatabaseSnapshots::DatabaseSnapshots(QString scratchFolder) : scratchFolder_(std::move(scratchFolder)) {}

DatabaseSnapshots::~DatabaseSnapshots() {
    if (!folder_.isEmpty())
        DeleteDirTree(folder_);
}

void DatabaseSnapshots::Take(QList<BackupListItem>& items) {
    for (BackupListItem& item : items) {
        if (!IsSqliteDatabaseFile(item.path))
            continue;
        if (folder_.isEmpty()) {
            QDir().mkpath(scratchFolder_);
            folder_ = MakeTempSubDir(scratchFolder_);
        }
        const QString snapshot = folder_ + QString::number(&item - items.data()) + QStringLiteral(".db");
        QString error;
        try {
            QSqlDatabase db = storage::OpenOwnConnection(item.path, QStringLiteral("snapshot"));
            {
                QSqlQuery q(db);
                q.prepare(QStringLiteral("VACUUM INTO ?"));
                q.addBindValue(snapshot);
                if (!q.exec())
                    error = q.lastError().text();
            }
            storage::CloseOwnConnection(db);
        } catch (const AppError& e) {
            error = e.message();
        }
        if (!error.isEmpty())
            throw AppError(QStringLiteral("无法读取数据库：%1\n错误信息：%2")
                               .arg(QDir::toNativeSeparators(item.path), error));
        item.readFrom = snapshot;
    }
}

}  // namespace tovana
