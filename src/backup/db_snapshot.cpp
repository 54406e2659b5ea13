#include "backup/db_snapshot.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include "common/errors.h"
#include "common/file_utils.h"
#include "storage/connection.h"
#include "storage/data_access.h"
#include "storage/maintenance.h"
#include "storage/table_copy.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace tovana {

constexpr qint64 kBusyRetryMs = 60000;

namespace {

// Copies the committed state of `dbFile` into the empty file `snapshot`; returns SQLite's
// error text, empty on success. A writer that commits one transaction after another can
// keep a reader out for longer than one busy timeout (each commit locks the file for a
// moment): a busy database is tried again for up to a minute before the backup gives up.
QString CopyInto(const QString& dbFile, const QString& snapshot) {
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        QSqlError failure;
        try {
            QSqlDatabase db = storage::OpenOwnConnection(dbFile, QStringLiteral("snapshot"));
            {
                QSqlQuery q(db);
                q.prepare(QStringLiteral("VACUUM INTO ?"));
                q.addBindValue(snapshot);
                if (!q.exec())
                    failure = q.lastError();
            }
            storage::CloseOwnConnection(db);
        } catch (const storage::ConnectionError& e) {
            failure = e.sqlError();
            if (!storage::IsBusyError(failure) || waited.elapsed() > kBusyRetryMs)
                return e.message();
        } catch (const AppError& e) {
            return e.message();
        }
        if (!failure.isValid())
            return {};
        if (!storage::IsBusyError(failure) || waited.elapsed() > kBusyRetryMs)
            return failure.text();
        // VACUUM INTO may have written part of the copy: start again from an empty file.
        QFile::resize(snapshot, 0);
        QThread::msleep(50);
    }
}

// Copies every table of the server into the empty file `snapshot`, made an SQLite database
// of the definitions' layout; returns the error text, empty on success.
QString CopyServerInto(const QString& serverUrl, const QString& snapshot) {
    QSqlDatabase server;
    QSqlDatabase file;
    QString error;
    try {
        server = storage::OpenOwnConnection(serverUrl, QStringLiteral("snapshot-server"));
        file = storage::OpenOwnConnection(snapshot, QStringLiteral("snapshot"));
        storage::CopyAllTables(server, file);
    } catch (const AppError& e) {
        error = e.message();
    }
    if (file.isValid())
        storage::CloseOwnConnection(file);
    if (server.isValid())
        storage::CloseOwnConnection(server);
    return error;
}

}  // namespace

void DatabaseSnapshots::setServer(const QString& dbFileName, const QString& serverUrl) {
    serverFile_ = QFileInfo(dbFileName).absoluteFilePath();
    serverUrl_ = serverUrl;
}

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
        const bool fromServer =
            !serverUrl_.isEmpty() && QFileInfo(item.path).absoluteFilePath() == serverFile_;
        if (error.isEmpty())
            error = fromServer ? CopyServerInto(serverUrl_, snapshot) : CopyInto(item.path, snapshot);
        if (!error.isEmpty())
            throw AppError(QStringLiteral("无法读取数据库：%1\n错误信息：%2")
                               .arg(QDir::toNativeSeparators(item.path), error));
        item.readFrom = snapshot;
    }
}

}  // namespace tovana
