#include "storage/connection.h"

#include <QAtomicInt>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>

#include "common/errors.h"
#include "storage/data_store.h"

namespace tovana::storage {
namespace {

const QString kMainName = QStringLiteral("MainConnection");

QString ConnectFailedMessage(const QString& detail) {
    return QStringLiteral("连接数据库失败，错误信息：\n") + detail;
}

// Runs the probe on an opened connection; on failure the connection is closed again and
// the error returned.
QSqlError Probe(QSqlDatabase& db, const QString& sql) {
    QSqlQuery probe(db);
    if (!probe.exec(sql)) {
        const QSqlError error = probe.lastError();
        probe.finish();
        db.close();
        return error;
    }
    probe.finish();
    return {};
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
    return Probe(db, QStringLiteral("SELECT count(*) FROM sqlite_master"));
}

// Opens a server: the address's parts go to the driver one by one (it quotes them), the
// password comes from libpq's password file. A server that does not answer fails within
// seconds rather than hanging the start. The server's notices (an index that exists already,
// say) are not sent: libpq would print them on standard error, where tovana-cli promises
// nothing but failures.
QSqlError OpenServerAndProbe(QSqlDatabase& db, const ServerAddress& address) {
    db.setHostName(address.host);
    db.setPort(address.port);
    db.setDatabaseName(address.database);
    db.setUserName(address.user);
    db.setConnectOptions(QStringLiteral("connect_timeout=5;options='-c client_min_messages=warning'"));
    if (!db.open())
        return db.lastError();
    return Probe(db, QStringLiteral("SELECT 1"));
}

// Registers a connection under `name` and opens the file or server; on failure nothing
// stays registered and AppError carries the connection failure message.
QSqlDatabase AddAndOpen(const QString& name, const QString& dbFile) {
    if (IsServerUrl(dbFile)) {
        const ServerAddress address = ParseServerUrl(dbFile);
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        const QSqlError error = db.isValid()
                                    ? OpenServerAndProbe(db, address)
                                    : QSqlError(QStringLiteral("没有安装 PostgreSQL 数据库驱动（QPSQL）。"),
                                                {}, QSqlError::ConnectionError);
        if (error.isValid()) {
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
            throw ConnectionError(
                ConnectFailedMessage(QStringLiteral("无法连接数据库服务器 %1（数据库 %2，用户 %3）。\n")
                                         .arg(address.hostAndPort(), address.database, address.user) +
                                     error.text().trimmed()),
                error);
        }
        return db;
    }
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

QString ServerAddress::url() const {
    QUrl u;
    u.setScheme(QStringLiteral("postgresql"));
    u.setHost(host);
    u.setPort(port);
    u.setUserName(user);
    u.setPath(u'/' + database);
    return u.toString(QUrl::FullyEncoded);
}

QString ServerAddress::hostAndPort() const {
    return host + u':' + QString::number(port);
}

bool IsServerUrl(const QString& text) {
    const QString t = text.trimmed();
    return t.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive) ||
           t.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
}

ServerAddress ParseServerUrl(const QString& text) {
    const QString bad =
        QStringLiteral("数据库服务器地址不正确：%1\n应写作 postgresql://用户@主机:端口/数据库");
    const QUrl u(text.trimmed(), QUrl::StrictMode);
    if (!u.isValid() || !IsServerUrl(text))
        throw AppError(bad.arg(text));
    // A password in the address would end up in settings files and process lists.
    if (!u.password().isEmpty())
        throw AppError(QStringLiteral("数据库服务器地址中不能写密码，请把密码写入密码文件 ~/.pgpass。"));
    if (u.hasQuery() || u.hasFragment())
        throw AppError(bad.arg(text));
    ServerAddress a;
    a.host = u.host();
    a.port = u.port(5432);
    a.user = u.userName();
    a.database = u.path();
    if (a.database.startsWith(u'/'))
        a.database.remove(0, 1);
    if (a.host.isEmpty() || a.user.isEmpty() || a.database.isEmpty() || a.database.contains(u'/') ||
        a.port <= 0 || a.port > 65535)
        throw AppError(bad.arg(text));
    return a;
}

Engine EngineOf(const QSqlDatabase& db) {
    return db.driverName() == QLatin1String("QPSQL") ? Engine::Postgres : Engine::Sqlite;
}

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
    if (db.isOpen() && !IsPostgres(db) && KnownDamage(db.databaseName())) {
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
