#include "storage/connection.h"

#include <QAtomicInt>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>

#include "common/errors.h"
#include "storage/data_access.h"
#include "storage/data_store.h"
#include "storage/server_connection.h"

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
// password comes from libpq's password file unless one is given. A server that does not
// answer fails within seconds rather than hanging the start. The server's notices (an index
// that exists already, say) are not sent: libpq would print them on standard error, where
// tovana-cli promises nothing but failures.
QSqlError OpenServerAndProbe(QSqlDatabase& db, const ServerAddress& address, const QString& password = {},
                             int timeoutSeconds = 5) {
    if (!db.isValid())
        return QSqlError(QStringLiteral("没有安装 PostgreSQL 数据库驱动（QPSQL）。"), {},
                         QSqlError::ConnectionError);
    db.setHostName(address.host);
    db.setPort(address.port);
    db.setDatabaseName(address.database);
    db.setUserName(address.user);
    if (!password.isEmpty())
        db.setPassword(password);
    db.setConnectOptions(
        QStringLiteral("connect_timeout=%1;options='-c client_min_messages=warning'").arg(timeoutSeconds));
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
        const QSqlError error = OpenServerAndProbe(db, address);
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

// A short explanation of libpq's commonest connection failures, for the seller.
QString ServerFailureHint(const QString& text) {
    struct Hint {
        const char* marker;
        const char* hint;
    };
    static const Hint kHints[] = {
        {"Connection refused", "服务器拒绝连接：请检查地址和端口，以及数据库服务是否已启动。"},
        {"timeout expired", "连接超时：请检查网络和服务器地址。"},
        {"could not translate host name", "找不到这个服务器地址。"},
        {"password authentication failed", "用户名或密码不正确。"},
        {"no password supplied", "没有密码：请输入密码，或把密码写入密码文件。"},
        {"no pg_hba.conf entry", "服务器不允许这台电脑连接（请在服务器的 pg_hba.conf 中允许）。"},
        {"does not exist", "服务器上没有这个数据库或用户。"},
    };
    for (const Hint& h : kHints) {
        if (text.contains(QLatin1String(h.marker), Qt::CaseInsensitive))
            return QString::fromUtf8(h.hint);
    }
    return {};
}

}  // namespace

ServerTestResult TestServerConnection(const ServerAddress& address, const QString& password,
                                      int timeoutSeconds) {
    static QAtomicInt counter;
    const QString name = QStringLiteral("server-test-%1").arg(counter.fetchAndAddRelaxed(1));
    ServerTestResult result;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        const QSqlError error = OpenServerAndProbe(db, address, password, timeoutSeconds);
        db.close();
        if (error.isValid()) {
            QString detail = error.databaseText().trimmed();
            if (detail.isEmpty())
                detail = error.text().trimmed();
            const QString hint = ServerFailureHint(detail);
            result.message = QStringLiteral("无法连接到数据服务器 %1：%2")
                                 .arg(address.hostAndPort(), hint.isEmpty() ? detail : hint + u'\n' + detail);
        } else {
            result.connected = true;
            result.message = QStringLiteral("连接成功！\n数据服务器 %1，数据库 %2，用户 %3。")
                                 .arg(address.hostAndPort(), address.database, address.user);
        }
    }
    QSqlDatabase::removeDatabase(name);
    return result;
}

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
    // An IPv6 address in brackets, so that its port stands apart.
    const QString shown = host.contains(u':') ? u'[' + host + u']' : host;
    return shown + u':' + QString::number(port);
}

bool IsServerUrl(const QString& text) {
    const QString t = text.trimmed();
    return t.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive) ||
           t.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
}

namespace {

// An address as a message may show it: without a password, options or anything that does
// not read as an address (a password may hide in any of them).
QString ShownAddress(const QString& text) {
    const QUrl u(text.trimmed(), QUrl::StrictMode);
    if (!u.isValid() || !IsServerUrl(text))
        return QStringLiteral("（无法识别）");
    return u.toString(QUrl::RemovePassword | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

}  // namespace

ServerAddress ParseServerUrl(const QString& text) {
    // The refusal's text, made only when the address is refused.
    const auto bad = [&text] {
        return AppError(
            QStringLiteral("数据库服务器地址不正确：%1\n应写作 postgresql://用户@主机:端口/数据库")
                .arg(ShownAddress(text)));
    };
    const QUrl u(text.trimmed(), QUrl::StrictMode);
    if (!u.isValid() || !IsServerUrl(text))
        throw bad();
    // A password in the address would end up in settings files and process lists.
    if (!u.password().isEmpty())
        throw AppError(QStringLiteral("数据库服务器地址中不能写密码，请把密码写入密码文件 ~/.pgpass。"));
    if (u.hasQuery() || u.hasFragment())
        throw bad();
    ServerAddress a;
    a.host = u.host();
    a.port = u.port(5432);
    a.user = u.userName();
    a.database = u.path();
    if (a.database.startsWith(u'/'))
        a.database.remove(0, 1);
    if (a.host.isEmpty() || a.user.isEmpty() || a.database.isEmpty() || a.database.contains(u'/') ||
        a.port <= 0 || a.port > 65535)
        throw bad();
    return a;
}

Engine EngineOf(const QSqlDatabase& db) {
    return db.driverName() == QLatin1String("QPSQL") ? Engine::Postgres : Engine::Sqlite;
}

void OpenMainConnection(const QString& dbFile) {
    CloseMainConnection();
    AddAndOpen(kMainName, dbFile);
}

namespace {

// Since when a lost server did not answer the attempt to reach it again: the next attempt
// waits a moment, so an action of many statements fails at once instead of waiting for the
// server once per statement.
QElapsedTimer& LastFailedReconnect() {
    static QElapsedTimer timer;
    return timer;
}
constexpr qint64 kReconnectPauseMs = 3000;

// The main connection to a server that went away is opened again with the same address, at
// the next statement of the next action. Never inside a transaction: its statements would
// run one by one on a new session without it, so they fail and the transaction rolls back.
void ReconnectLostServer(QSqlDatabase& db) {
    if (InTransaction(db))
        return;
    QElapsedTimer& failed = LastFailedReconnect();
    if (failed.isValid() && failed.elapsed() < kReconnectPauseMs)
        return;
    ServerAddress address;
    address.host = db.hostName();
    address.port = db.port();
    address.database = db.databaseName();
    address.user = db.userName();
    db.close();
    if (OpenServerAndProbe(db, address, db.password()).isValid())
        failed.start();
    else
        failed.invalidate();
}

}  // namespace

bool MainServerLost() {
    if (!QSqlDatabase::contains(kMainName))
        return false;
    const QSqlDatabase db = QSqlDatabase::database(kMainName, false);
    return IsPostgres(db) && !db.isOpen();
}

QSqlDatabase MainConnection() {
    if (!QSqlDatabase::contains(kMainName))
        return {};
    QSqlDatabase db = QSqlDatabase::database(kMainName, false);
    if (IsPostgres(db) && !db.isOpen())
        ReconnectLostServer(db);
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
    LastFailedReconnect().invalidate();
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
