#include "storage/connection.h"

#include <QAtomicInt>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

#include "common/errors.h"
#include "storage/data_store.h"

namespace tovana::storage {
namespace {

const QString kMainName = QStringLiteral("MainConnection");

QString ConnectFailedMessage(const QString& detail) {
    return QStringLiteral("连接数据库失败，错误信息：\n") + detail;
}

// Opens the file with the driver and proves that it is an SQLite database by reading
// its schema (the driver opens anything lazily). Returns the error; none on success.
QSqlError OpenAndProbe(QSqlDatabase& db, const QString& dbFile) {
    if (!QFileInfo::exists(dbFile))
        return QSqlError(QStringLiteral("数据库文件不存在：") + dbFile, {}, QSqlError::ConnectionError);
    db.setDatabaseName(dbFile);
    // Wait a moment for a database another process is writing.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!db.open())
        return db.lastError();
    QSqlQuery probe(db);
    if (!probe.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"))) {
        const QSqlError error = probe.lastError();
        probe.finish();
        db.close();
        return error;
    }
    probe.finish();
    return {};
}

// Registers a connection under `name` and opens the file; on failure nothing stays
// registered and AppError carries the connection failure message.
QSqlDatabase AddAndOpen(const QString& name, const QString& dbFile) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    const QSqlError error = OpenAndProbe(db, dbFile);
    if (error.isValid()) {
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
        QString text = error.text();
        if (text.trimmed().isEmpty())
            text = QStringLiteral("数据库文件无法打开：") + dbFile;
        throw ConnectionError(ConnectFailedMessage(text), error);
    }
    return db;
}

}  // namespace

void OpenMainConnection(const QString& dbFile) {
    CloseMainConnection();
    AddAndOpen(kMainName, dbFile);
}

QSqlDatabase MainConnection() {
    if (!QSqlDatabase::contains(kMainName))
        return {};
    QSqlDatabase db = QSqlDatabase::database(kMainName, false);
    // Once the file is known to be damaged, SQLite itself refuses every write on the
    // connection, whichever way a statement reaches it.
    if (db.isOpen() && KnownDamage(db.databaseName())) {
        QSqlQuery q(db);
        q.exec(QStringLiteral("PRAGMA query_only=1"));
    }
    return db;
}

bool IsMainConnected() {
    if (!QSqlDatabase::contains(kMainName))
        return false;
    return QSqlDatabase::database(kMainName, false).isOpen();
}

void CloseMainConnection() {
    if (QSqlDatabase::contains(kMainName)) {
        {
            QSqlDatabase db = QSqlDatabase::database(kMainName, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(kMainName);
    }
    detail::EndDataStoreSession();
}

QSqlDatabase OpenOwnConnection(const QString& dbFile, const QString& purpose) {
    static QAtomicInt counter;
    return AddAndOpen(QStringLiteral("%1-%2").arg(purpose).arg(counter.fetchAndAddRelaxed(1)), dbFile);
}

void CloseOwnConnection(QSqlDatabase& db) {
    const QString name = db.connectionName();
    db.close();
    db = QSqlDatabase();
    if (!name.isEmpty())
        QSqlDatabase::removeDatabase(name);
}

}  // namespace tovana::storage
