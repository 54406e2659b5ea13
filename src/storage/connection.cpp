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
// its schema (the driver opens anything lazily). Returns the error text, empty on success.
QString OpenAndProbe(QSqlDatabase& db, const QString& dbFile) {
    if (!QFileInfo::exists(dbFile))
        return QStringLiteral("数据库文件不存在：") + dbFile;
    db.setDatabaseName(dbFile);
    // Wait a moment for a database another process is writing.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!db.open())
        return db.lastError().text();
    QSqlQuery probe(db);
    if (!probe.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"))) {
        const QString text = probe.lastError().text();
        probe.finish();
        db.close();
        return text;
    }
    probe.finish();
    return {};
}

// Registers a connection under `name` and opens the file; on failure nothing stays
// registered and AppError carries the connection failure message.
QSqlDatabase AddAndOpen(const QString& name, const QString& dbFile) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    const QString error = OpenAndProbe(db, dbFile);
    if (!error.isEmpty()) {
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
        throw AppError(ConnectFailedMessage(error));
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
    return QSqlDatabase::database(kMainName, false);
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
