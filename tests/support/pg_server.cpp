#include "support/pg_server.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>

#include "common/errors.h"
#include "storage/connection.h"
#include "storage/pgpass.h"

namespace tovana::test {
namespace {

QString StateDir() {
    return QStringLiteral(TOVANA_BINARY_DIR "/pg-test");
}

}  // namespace

QString TestServerUrl() {
    const QString given = qEnvironmentVariable("TOVANA_TEST_PG_URL").trimmed();
    if (!given.isEmpty())
        return given;
    QFile file(StateDir() + QStringLiteral("/url"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString url = QString::fromUtf8(file.readAll()).trimmed();
    const QString passFile = StateDir() + QStringLiteral("/pgpass");
    if (!qEnvironmentVariableIsSet("PGPASSFILE") && QFile::exists(passFile))
        qputenv("PGPASSFILE", QFile::encodeName(passFile));
    return url;
}

QString TestServerPassword() {
    const QString url = TestServerUrl();
    if (url.isEmpty())
        return {};
    const storage::ServerAddress address = storage::ParseServerUrl(url);
    QFile file(storage::PasswordFile());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QStringList wanted = {address.host, QString::number(address.port), address.database, address.user};
    for (const QString& line : QString::fromUtf8(file.read(1 << 20)).split(u'\n')) {
        // host:port:database:user:password, ":" and "\" escaped with "\".
        QStringList fields{QString()};
        for (qsizetype i = 0; i < line.size(); ++i) {
            if (line[i] == u'\\' && i + 1 < line.size())
                fields.last() += line[++i];
            else if (line[i] == u':' && fields.size() < 5)
                fields << QString();
            else
                fields.last() += line[i];
        }
        if (fields.size() != 5)
            continue;
        bool matches = true;
        for (int i = 0; i < 4; ++i)
            matches = matches && (fields[i] == QLatin1String("*") || fields[i] == wanted[i]);
        if (matches)
            return fields[4];
    }
    return {};
}

bool ServerRequired() {
    return qEnvironmentVariable("TOVANA_SYSTEM_INSTALL_TEST") == QLatin1String("1");
}

ServerDatabase::ServerDatabase() {
    admin_ = TestServerUrl();
    if (admin_.isEmpty()) {
        error_ = QStringLiteral("TOVANA_TEST_PG_URL is not set and the pg_server fixture wrote no address");
        return;
    }
    static QAtomicInt counter;
    name_ = QStringLiteral("tovana_t%1_%2")
                .arg(QCoreApplication::applicationPid())
                .arg(counter.fetchAndAddRelaxed(1));
    try {
        QSqlDatabase db = storage::OpenOwnConnection(admin_, QStringLiteral("test-admin"));
        QSqlQuery q(db);
        // The name is made here of letters, digits and "_" only.
        if (!q.exec(QStringLiteral("CREATE DATABASE %1").arg(name_)))
            error_ = q.lastError().text();
        q.finish();
        storage::CloseOwnConnection(db);
    } catch (const AppError& e) {
        error_ = e.message();
    }
    if (!error_.isEmpty())
        return;
    storage::ServerAddress address = storage::ParseServerUrl(admin_);
    address.database = name_;
    url_ = address.url();
}

ServerDatabase::~ServerDatabase() {
    if (url_.isEmpty())
        return;
    try {
        QSqlDatabase db = storage::OpenOwnConnection(admin_, QStringLiteral("test-admin"));
        QSqlQuery q(db);
        q.exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name_));
        q.finish();
        storage::CloseOwnConnection(db);
    } catch (const AppError&) {
        // The cluster goes away with the fixture's cleanup anyway.
    }
}

PrivateServer::PrivateServer() {
    static QAtomicInt counter;
    state_ = QDir::temp().filePath(QStringLiteral("tovana-private-pg-%1-%2")
                                       .arg(QCoreApplication::applicationPid())
                                       .arg(counter.fetchAndAddRelaxed(1)));
    QDir().mkpath(state_);
    // The shared server's password file first, so that its tests still find theirs.
    TestServerUrl();  // points PGPASSFILE at the shared cluster's file when there is one
    const QString shared = storage::PasswordFile();
    if (!run(QStringLiteral("start")))
        return;
    QFile url(state_ + QStringLiteral("/url"));
    QFile own(state_ + QStringLiteral("/pgpass"));
    if (!url.open(QIODevice::ReadOnly) || !own.open(QIODevice::ReadOnly)) {
        error_ = QStringLiteral("no PostgreSQL server programs (/usr/lib/postgresql/*/bin)");
        return;
    }
    QByteArray lines = own.readAll();
    QFile other(shared);
    if (!shared.isEmpty() && other.open(QIODevice::ReadOnly))
        lines += other.readAll();
    QFile joined(state_ + QStringLiteral("/pgpass-all"));
    if (!joined.open(QIODevice::WriteOnly) || joined.write(lines) != lines.size()) {
        error_ = joined.errorString();
        return;
    }
    joined.close();
    joined.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    hadPassFile_ = qEnvironmentVariableIsSet("PGPASSFILE");
    oldPassFile_ = qgetenv("PGPASSFILE");
    qputenv("PGPASSFILE", QFile::encodeName(joined.fileName()));
    url_ = QString::fromUtf8(url.readAll()).trimmed();
}

PrivateServer::~PrivateServer() {
    run(QStringLiteral("stop"));
    if (!url_.isEmpty()) {
        if (hadPassFile_)
            qputenv("PGPASSFILE", oldPassFile_);
        else
            qunsetenv("PGPASSFILE");
    }
    QDir(state_).removeRecursively();
}

bool PrivateServer::pause() {
    return run(QStringLiteral("pause"));
}

bool PrivateServer::resume() {
    return run(QStringLiteral("resume"));
}

bool PrivateServer::run(const QString& command) {
    QProcess p;
    // Every commit survives the immediate stop of pause().
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TOVANA_PG_DURABLE"), QStringLiteral("1"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("bash"),
            {QStringLiteral(TOVANA_SOURCE_DIR "/scripts/pg-test-server.sh"), command, state_});
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        error_ = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
        if (error_.isEmpty())
            error_ = QStringLiteral("pg-test-server.sh %1 failed").arg(command);
        return false;
    }
    return true;
}

}  // namespace tovana::test
