#include "support/pg_server.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QFile>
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

}  // namespace tovana::test
