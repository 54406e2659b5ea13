// The choice of a server field by field: fields to address and back, the connection test
// with a typed password, and saving the choice into SysPar.ini and the password file.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>

#include "common/ini_file.h"
#include "storage/data_store.h"
#include "storage/pgpass.h"
#include "storage/server_connection.h"
#include "support/pg_server.h"
#include "support/temp_dir.h"

using namespace tovana;
using namespace tovana::storage;

namespace {

// PGPASSFILE pointed at another file for the life of the object.
class PasswordFileEnv {
  public:
    explicit PasswordFileEnv(const QString& file)
        : had_(qEnvironmentVariableIsSet("PGPASSFILE")), old_(qgetenv("PGPASSFILE")) {
        qputenv("PGPASSFILE", QFile::encodeName(file));
    }
    ~PasswordFileEnv() {
        if (had_)
            qputenv("PGPASSFILE", old_);
        else
            qunsetenv("PGPASSFILE");
    }

  private:
    bool had_;
    QByteArray old_;
};

// A local port on which nothing listens.
int ClosedPort() {
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost))
        return 1;
    return server.serverPort();  // closed again when `server` goes
}

}  // namespace

TEST(ServerFieldsTest, TypedFieldsMakeAnAddressThatReadsBackAsTyped) {
    struct Case {
        ServerFields typed;
        QString url;          // empty: refused
        ServerField field{};  // the field named when refused
        QString message;      // the message when refused
    };
    const Case cases[] = {
        {{"192.168.1.10", "5432", "tovana", "seller"},
         "postgresql://seller@192.168.1.10:5432/tovana",
         {},
         {}},
        {{"  shop-server ", " 6543 ", " tovana ", " seller "},
         "postgresql://seller@shop-server:6543/tovana",
         {},
         {}},
        {{"Shop.Example", "1", "db", "u"}, "postgresql://u@shop.example:1/db", {}, {}},
        {{"::1", "65535", "tovana", "seller"}, "postgresql://seller@[::1]:65535/tovana", {}, {}},
        // Characters an address must escape come back as they were typed.
        {{"db1", "5432", "仓库 数据", "a@b:c"},
         "postgresql://a%40b%3Ac@db1:5432/%E4%BB%93%E5%BA%93%20%E6%95%B0%E6%8D%AE",
         {},
         {}},
        {{"", "5432", "tovana", "seller"},
         {},
         ServerField::Host,
         "请输入数据服务器的地址（主机名或IP地址）。"},
        {{"   ", "5432", "tovana", "seller"},
         {},
         ServerField::Host,
         "请输入数据服务器的地址（主机名或IP地址）。"},
        {{"my server", "5432", "tovana", "seller"},
         {},
         ServerField::Host,
         "数据服务器的地址不正确：my server"},
        {{"seller@host", "5432", "tovana", "seller"},
         {},
         ServerField::Host,
         "数据服务器的地址不正确：seller@host"},
        {{"host/x", "5432", "tovana", "seller"}, {}, ServerField::Host, "数据服务器的地址不正确：host/x"},
        {{"host", "", "tovana", "seller"}, {}, ServerField::Port, "端口应为1到65535之间的整数。"},
        {{"host", "0", "tovana", "seller"}, {}, ServerField::Port, "端口应为1到65535之间的整数。"},
        {{"host", "65536", "tovana", "seller"}, {}, ServerField::Port, "端口应为1到65535之间的整数。"},
        {{"host", "-1", "tovana", "seller"}, {}, ServerField::Port, "端口应为1到65535之间的整数。"},
        {{"host", "54x", "tovana", "seller"}, {}, ServerField::Port, "端口应为1到65535之间的整数。"},
        {{"host", "5432", "", "seller"}, {}, ServerField::Database, "请输入数据库名称。"},
        {{"host", "5432", "a/b", "seller"}, {}, ServerField::Database, "数据库名称不正确：a/b"},
        {{"host", "5432", "a\nb", "seller"}, {}, ServerField::Database, "数据库名称不正确：a\nb"},
        {{"host", "5432", "tovana", ""}, {}, ServerField::User, "请输入用户名。"},
        {{"host", "5432", "tovana", "x\n*"}, {}, ServerField::User, "用户名不正确：x\n*"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(
            (c.typed.host + "|" + c.typed.port + "|" + c.typed.database + "|" + c.typed.user).toStdString());
        if (c.url.isEmpty()) {
            try {
                ServerAddressOf(c.typed);
                ADD_FAILURE() << "accepted";
            } catch (const ServerFieldError& e) {
                EXPECT_EQ(e.field(), c.field);
                EXPECT_EQ(e.message(), c.message);
            }
            continue;
        }
        const ServerAddress address = ServerAddressOf(c.typed);
        EXPECT_EQ(address.url(), c.url);
        // Stored and read back, the fields are what was typed (the host as the address writes it).
        const ServerFields back = FieldsOfServerUrl(address.url());
        EXPECT_EQ(back.host, c.typed.host.trimmed().toLower());
        EXPECT_EQ(back.port, QString::number(c.typed.port.trimmed().toInt()));
        EXPECT_EQ(back.database, c.typed.database.trimmed());
        EXPECT_EQ(back.user, c.typed.user.trimmed());
    }
}

TEST(ServerFieldsTest, StoredAddressesThatAreNoServerAreRefused) {
    EXPECT_EQ(FieldsOfServerUrl("postgres://seller@host/tovana"),
              (ServerFields{"host", "5432", "tovana", "seller"}));
    for (const char* stored : {"postgresql://seller:secret@host/tovana", "postgresql://host/tovana",
                               "postgresql://seller@host/", "postgresql://seller@host/tovana?sslmode=disable",
                               "postgresql://seller@host:99999/tovana", "/data/qh_Tovana.db", "garbage"}) {
        SCOPED_TRACE(stored);
        EXPECT_THROW(FieldsOfServerUrl(stored), AppError);
    }
}

// The choice goes into SysPar.ini as the address alone; the password into the password
// file only, readable by its owner; the file choice clears the setting.
TEST(ServerChoiceTest, SavesTheAddressInTheIniAndThePasswordInThePasswordFileOnly) {
    test::TempDir dir;
    const QString ini = dir.file("SysPar.ini");
    const QString passFile = dir.file("pgpass");
    WriteIni(ini, "Other", {"Key"}, {"kept"});
    const ServerAddress server = ServerAddressOf({"shop", "5433", "tovana", "seller"});

    EXPECT_TRUE(SaveServerChoice(ini, server, "s3cret:pw", passFile));
    EXPECT_EQ(ReadServerSetting(ini), "postgresql://seller@shop:5433/tovana");
    EXPECT_EQ(ReadIni(ini, "Other", "Key"), "kept");
    QFile iniFile(ini);
    ASSERT_TRUE(iniFile.open(QIODevice::ReadOnly));
    EXPECT_FALSE(iniFile.readAll().contains("s3cret"));
    QFile pass(passFile);
    ASSERT_TRUE(pass.open(QIODevice::ReadOnly));
    EXPECT_EQ(pass.readAll(), "shop:5433:tovana:seller:s3cret\\:pw\n");
    EXPECT_EQ(QFile::permissions(passFile) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser |
                                               QFileDevice::ReadOwner | QFileDevice::WriteOwner),
              QFileDevice::Permissions());

    // The same server again without a password: nothing changes, the password stays.
    EXPECT_FALSE(SaveServerChoice(ini, server, {}, passFile));
    pass.seek(0);
    EXPECT_EQ(pass.readAll(), "shop:5433:tovana:seller:s3cret\\:pw\n");

    // A password that would break the file's lines is refused and the setting is not changed.
    const ServerAddress other = ServerAddressOf({"other", "5432", "tovana", "seller"});
    EXPECT_THROW(SaveServerChoice(ini, other, "pw\nother:5432:*:*:x", passFile), AppError);
    EXPECT_EQ(ReadServerSetting(ini), "postgresql://seller@shop:5433/tovana");

    EXPECT_TRUE(SaveServerChoice(ini, std::nullopt, "ignored", passFile));
    EXPECT_EQ(ReadServerSetting(ini), QString());
    pass.seek(0);
    EXPECT_EQ(pass.readAll(), "shop:5433:tovana:seller:s3cret\\:pw\n");
}

// The test connects with the typed password itself (the password file here knows none),
// and a failure names the server's host and port.
TEST(ServerChoiceTest, TestConnectionUsesTheTypedPasswordAndNamesTheServerOnFailure) {
    const QString url = test::TestServerUrl();
    if (url.isEmpty()) {
        if (test::ServerRequired())
            FAIL() << "no PostgreSQL test server";
        GTEST_SKIP() << "no PostgreSQL test server";
    }
    const QString password = test::TestServerPassword();
    ASSERT_FALSE(password.isEmpty()) << "the test server's password file holds no password";
    const ServerAddress address = ParseServerUrl(url);
    test::TempDir dir;
    const QString emptyFile = dir.file("pgpass");
    {
        QFile f(emptyFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QFile::setPermissions(emptyFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    PasswordFileEnv env(emptyFile);

    const ServerTestResult ok = TestServerConnection(address, password);
    EXPECT_TRUE(ok.connected) << ok.message.toStdString();
    EXPECT_EQ(ok.message, QStringLiteral("连接成功！\n数据服务器 %1，数据库 %2，用户 %3。")
                              .arg(address.hostAndPort(), address.database, address.user));

    const ServerTestResult noPassword = TestServerConnection(address, {});
    EXPECT_FALSE(noPassword.connected);
    EXPECT_TRUE(noPassword.message.startsWith("无法连接到数据服务器 " + address.hostAndPort() + "："))
        << noPassword.message.toStdString();

    const ServerTestResult wrong = TestServerConnection(address, password + "x");
    EXPECT_FALSE(wrong.connected);
    EXPECT_TRUE(
        wrong.message.startsWith("无法连接到数据服务器 " + address.hostAndPort() + "：用户名或密码不正确。"))
        << wrong.message.toStdString();
    EXPECT_FALSE(wrong.message.contains(password));

    ServerAddress closed = address;
    closed.host = "127.0.0.1";
    closed.port = ClosedPort();
    QElapsedTimer timer;
    timer.start();
    const ServerTestResult refused = TestServerConnection(closed, password);
    EXPECT_LT(timer.elapsed(), (kServerTestTimeoutSeconds + 1) * 1000);
    EXPECT_FALSE(refused.connected);
    EXPECT_TRUE(refused.message.startsWith(
        QStringLiteral("无法连接到数据服务器 127.0.0.1:%1：服务器拒绝连接").arg(closed.port)))
        << refused.message.toStdString();
}
