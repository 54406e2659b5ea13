#include "backup/db_snapshot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

#include "common/errors.h"
#include "common/file_utils.h"
#include "storage/connection.h"
#include "storage/maintenance.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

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
    lock_.reset();
}

void DatabaseSnapshots::Take(QList<BackupListItem>& items) {
    for (BackupListItem& item : items) {
        if (!IsSqliteDatabaseFile(item.path))
            continue;
        if (folder_.isEmpty()) {
            QDir().mkpath(scratchFolder_);
            storage::RemoveSnapshotLeftovers(scratchFolder_);
            QByteArray name =
                QFile::encodeName(QDir(scratchFolder_).filePath(storage::SnapshotFolderPrefix())) + "XXXXXX";
            // mkdtemp makes the folder with mode 0700: nobody else can read the copy.
            if (!::mkdtemp(name.data()))
                throw AppError(
                    QStringLiteral("无法读取数据库：%1\n错误信息：无法在“%2”中创建临时文件夹。")
                        .arg(QDir::toNativeSeparators(item.path), QDir::toNativeSeparators(scratchFolder_)));
            folder_ = WithTrailingSlash(QFile::decodeName(name));
            lock_ = std::make_unique<FileLock>(folder_ + storage::SnapshotLockName());
            lock_->lockExclusive(0);
        }
        const QString snapshot = folder_ + QString::number(&item - items.data()) + QStringLiteral(".db");
        QString error;
        // SQLite writes into an empty file made here with mode 0600.
        const int fd =
            ::open(QFile::encodeName(snapshot).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0)
            ::close(fd);
        else
            error = QString::fromLocal8Bit(std::strerror(errno));
        if (error.isEmpty()) {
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
        }
        if (!error.isEmpty())
            throw AppError(QStringLiteral("无法读取数据库：%1\n错误信息：%2")
                               .arg(QDir::toNativeSeparators(item.path), error));
        item.readFrom = snapshot;
    }
}

}  // namespace tovana
