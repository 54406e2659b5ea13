/*
 * Turns the fields a person typed for a PostgreSQL server into a checked ServerAddress, turns
 * addresses back into fields, and stores the chosen server. ServerAddressOf trims every field,
 * checks host, port, database and user in that order, and raises ServerFieldError for the first
 * bad one. It then writes the address as URL text and parses it back through ParseServerUrl and
 * FieldsOf, so it returns only an address that reads back as the typed fields. SaveServerChoice
 * depends on this; it writes the password file before the setting.
 */
#include "storage/server_connection.h"

#include <QUrl>

#include "storage/data_store.h"
#include "storage/pgpass.h"

namespace tovana::storage {
namespace {

// True as soon as any character is in Unicode's control category; the same test is applied to the
// host, the database and the user.
bool HasControlCharacter(const QString& text) {
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control)
            return true;
    }
    return false;
}

// The port as typed: 1 to 5 decimal digits with a value 1..65535; 0 otherwise.
int PortOf(const QString& text) {
    // The length limit keeps toInt within int. For example, "8080" gives 8080, "+80" gives 0
    // because '+' is not a digit, and "70000" passes the digit loop but fails the range and gives
    // 0.
    if (text.isEmpty() || text.size() > 5)
        return 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return 0;
    }
    const int port = text.toInt();
    return port >= 1 && port <= 65535 ? port : 0;
}

}  // namespace

ServerAddress ServerAddressOf(const ServerFields& typed) {
    // Every later check and message uses this trimmed copy, never the fields as typed.
    const ServerFields f{typed.host.trimmed(), typed.port.trimmed(), typed.database.trimmed(),
                         typed.user.trimmed()};
    // The same host message serves the URL check below and three read-back failures.
    const QString badHost = QStringLiteral("数据服务器的地址不正确：%1").arg(f.host);
    if (f.host.isEmpty())
        throw ServerFieldError(ServerField::Host,
                               QStringLiteral("请输入数据服务器的地址（主机名或IP地址）。"));
    // QUrl in strict mode with the postgresql scheme judges the host as a URL host would be
    // judged; a refused host leaves the URL invalid or its host empty.
    QUrl hostCheck;
    hostCheck.setScheme(QStringLiteral("postgresql"));
    hostCheck.setHost(f.host, QUrl::StrictMode);
    if (HasControlCharacter(f.host) || !hostCheck.isValid() || hostCheck.host().isEmpty())
        throw ServerFieldError(ServerField::Host, badHost);
    // PortOf reports every unusable text as 0, so 0 is the single failure value.
    const int port = PortOf(f.port);
    if (port == 0)
        throw ServerFieldError(ServerField::Port, QStringLiteral("端口应为1到65535之间的整数。"));
    if (f.database.isEmpty())
        throw ServerFieldError(ServerField::Database, QStringLiteral("请输入数据库名称。"));
    if (HasControlCharacter(f.database) || f.database.contains(u'/'))
        throw ServerFieldError(ServerField::Database, QStringLiteral("数据库名称不正确：%1").arg(f.database));
    if (f.user.isEmpty())
        throw ServerFieldError(ServerField::User, QStringLiteral("请输入用户名。"));
    if (HasControlCharacter(f.user))
        throw ServerFieldError(ServerField::User, QStringLiteral("用户名不正确：%1").arg(f.user));

    ServerAddress address;
    address.host = f.host;
    address.port = port;
    address.database = f.database;
    address.user = f.user;
    // What is stored is the address text: it must read back as what was typed (the host
    // in the form the address writes it, e.g. in lower case).
    ServerFields back;
    // If the written address text does not parse at all, the fault is blamed on the host.
    try {
        back = FieldsOf(ParseServerUrl(address.url()));
    } catch (const AppError&) {
        throw ServerFieldError(ServerField::Host, badHost);
    }
    if (back.host.isEmpty() || back.host.compare(f.host, Qt::CaseInsensitive) != 0)
        throw ServerFieldError(ServerField::Host, badHost);
    // The comparison is with the number, not the typed text, so a typed "0080" passes as 80.
    if (back.port != QString::number(port))
        throw ServerFieldError(ServerField::Port, QStringLiteral("端口应为1到65535之间的整数。"));
    if (back.database != f.database)
        throw ServerFieldError(ServerField::Database, QStringLiteral("数据库名称不正确：%1").arg(f.database));
    if (back.user != f.user)
        throw ServerFieldError(ServerField::User, QStringLiteral("用户名不正确：%1").arg(f.user));
    address.host = back.host;
    return address;
}

ServerFields FieldsOf(const ServerAddress& address) {
    return {address.host, QString::number(address.port), address.database, address.user};
}

ServerFields FieldsOfServerUrl(const QString& url) {
    return FieldsOf(ParseServerUrl(url));
}

bool SaveServerChoice(const QString& sysParIni, const std::optional<ServerAddress>& server,
                      const QString& password, const QString& passwordFile) {
    // Reading the old setting first lets the return value report whether the text actually
    // changed. Clearing an already empty setting writes nothing and returns false.
    const QString before = ReadServerSetting(sysParIni);
    const QString after = server ? server->url() : QString();
    // The password first: a setting never points at a server whose password was not saved.
    if (server && !password.isEmpty())
        SavePassword(passwordFile, *server, password);
    if (after != before)
        WriteServerSetting(sysParIni, after);
    return after != before;
}

}  // namespace tovana::storage
