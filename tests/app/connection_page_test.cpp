// The page "数据连接" of the settings dialog: the choice saved into SysPar.ini, the password
// into the password file only, and "测试连接" against the real test server.
#include <gtest/gtest.h>

#include <QFile>
#include <QTcpServer>
#include <QTest>

#include "app/shell/connection_page.h"
#include "app/shell/sys_par_dialog.h"
#include "shell_fixture.h"
#include "storage/data_store.h"
#include "support/pg_server.h"

using namespace tovana;
using namespace tovana::app;
using tovana::test::BoxRecorder;

namespace {

// Shown after every save that changes the connection; direct saves and the dialog's Apply both
// expect it.
const QString kRestart = QStringLiteral("数据连接已更改，重新启动程序后生效。");

// Points PGPASSFILE at a per-test file for each test and restores the previous value afterwards.
class ConnectionPageTest : public tovana::test::ShellTest {
  protected:
    void SetUp() override {
        ShellTest::SetUp();
        // Read before the password file is pointed elsewhere (the server's own file).
        serverUrl_ = tovana::test::TestServerUrl();
        serverPassword_ = tovana::test::TestServerPassword();
        // Records whether the variable was set at all, so TearDown can tell "unset" apart from
        // "set to empty".
        hadPassFile_ = qEnvironmentVariableIsSet("PGPASSFILE");
        oldPassFile_ = qgetenv("PGPASSFILE");
        passFile_ = dir_.file("pgpass-of-this-test");
        // encodeName turns the path into the local 8-bit form the environment needs.
        qputenv("PGPASSFILE", QFile::encodeName(passFile_));
    }
    void TearDown() override {
        // Restores the environment before the base fixture tears down.
        if (hadPassFile_)
            qputenv("PGPASSFILE", oldPassFile_);
        else
            qunsetenv("PGPASSFILE");
        ShellTest::TearDown();
    }
    // Types as a user does (textEdited is sent).
    static void Type(QLineEdit* edit, const QString& text) {
        // Selecting all makes the typed text replace the old contents; for empty text Delete is
        // sent, because keyClicks with an empty string types nothing and would leave the old text.
        edit->selectAll();
        if (text.isEmpty())
            QTest::keyClick(edit, Qt::Key_Delete);
        else
            QTest::keyClicks(edit, text);
    }
    static void TypeServer(ConnectionPage& page, const QString& host, const QString& port, const QString& db,
                           const QString& user, const QString& password) {
        // The server fields are disabled while the local file is chosen, so the radio button is
        // clicked before typing.
        page.rbServer->click();
        Type(page.edtHost, host);
        Type(page.edtPort, port);
        Type(page.edtDatabase, db);
        Type(page.edtUser, user);
        Type(page.edtPassword, password);
    }
    QByteArray FileBytes(const QString& file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // True when both the server URL and the password are known; otherwise it fails the test only
    // when a server is required, and the caller then skips.
    bool RequireServer() {
        if (!serverUrl_.isEmpty() && !serverPassword_.isEmpty())
            return true;
        if (tovana::test::ServerRequired())
            ADD_FAILURE() << "no PostgreSQL test server";
        return false;
    }

    QString serverUrl_;
    QString serverPassword_;
    QString passFile_;
    bool hadPassFile_ = false;
    QByteArray oldPassFile_;
};

TEST_F(ConnectionPageTest, SavesTheServerInTheIniAndThePasswordInThePasswordFileOnly) {
    {
        ConnectionPage page(paths_);
        page.show();
        EXPECT_TRUE(page.rbLocalFile->isChecked());
        EXPECT_FALSE(page.edtHost->isEnabled());
        EXPECT_FALSE(page.btnTestConnection->isEnabled());
        EXPECT_EQ(page.edtPort->text(), QStringLiteral("5432"));
        EXPECT_EQ(page.edtPassword->echoMode(), QLineEdit::Password);
        EXPECT_FALSE(page.isModified());

        // The host has surrounding spaces (stored trimmed), and the password contains a colon and
        // a backslash, to check escaping.
        TypeServer(page, " shop-server ", "5433", "tovana", "seller", "pa:ss\\word");
        EXPECT_TRUE(page.edtHost->isEnabled());
        EXPECT_TRUE(page.isModified());
        BoxRecorder boxes;
        // One save gives one box, clears the modified flag and empties the password field.
        page.save();
        ASSERT_EQ(boxes.count(), 1);
        EXPECT_EQ(boxes.last().text, kRestart);
        EXPECT_FALSE(page.isModified());
        EXPECT_TRUE(page.edtPassword->text().isEmpty());
    }
    EXPECT_EQ(storage::ReadServerSetting(paths_.sysParIni),
              QStringLiteral("postgresql://seller@shop-server:5433/tovana"));
    const QByteArray ini = FileBytes(paths_.sysParIni);
    EXPECT_FALSE(ini.contains("pa:ss")) << ini.constData();
    EXPECT_FALSE(ini.contains("word")) << ini.constData();
    // Line format host:port:database:user:password, with ':' and '\' escaped by a backslash, so
    // pa:ss\word becomes pa\:ss\\word.
    EXPECT_EQ(FileBytes(passFile_), QByteArray("shop-server:5433:tovana:seller:pa\\:ss\\\\word\n"));
    // The password file must grant no group or other permissions.
    EXPECT_EQ(QFile::permissions(passFile_) & (QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                               QFileDevice::ReadOther | QFileDevice::WriteOther),
              QFileDevice::Permissions());

    {
        // Opened again, the page shows the stored server; choosing the file clears it.
        ConnectionPage page(paths_);
        page.show();
        EXPECT_TRUE(page.rbServer->isChecked());
        EXPECT_EQ(page.edtHost->text(), QStringLiteral("shop-server"));
        EXPECT_EQ(page.edtPort->text(), QStringLiteral("5433"));
        EXPECT_EQ(page.edtDatabase->text(), QStringLiteral("tovana"));
        EXPECT_EQ(page.edtUser->text(), QStringLiteral("seller"));
        EXPECT_TRUE(page.edtPassword->text().isEmpty());
        BoxRecorder boxes;
        page.save();  // nothing changed: nothing written, nothing said
        EXPECT_EQ(boxes.count(), 0);
        // Choosing the local file disables the server fields; the next save clears the stored
        // server.
        page.rbLocalFile->click();
        EXPECT_FALSE(page.edtHost->isEnabled());
        page.save();
        ASSERT_EQ(boxes.count(), 1);
        EXPECT_EQ(boxes.last().text, kRestart);
    }
    // An empty string means no server is stored.
    EXPECT_EQ(storage::ReadServerSetting(paths_.sysParIni), QString());
    // The password file keeps the password for a later return to the server.
    EXPECT_EQ(FileBytes(passFile_), QByteArray("shop-server:5433:tovana:seller:pa\\:ss\\\\word\n"));
}

TEST_F(ConnectionPageTest, AFieldThatMakesNoServerIsRefusedWithItsMessageAndNothingIsWritten) {
    struct Case {
        QString host, port, database, user;
        QString message;
        QString field;  // objectName of the field that gets the focus
    };
    const Case cases[] = {
        {"", "5432", "tovana", "seller", "请输入数据服务器的地址（主机名或IP地址）。", "edtHost"},
        {"my server", "5432", "tovana", "seller", "数据服务器的地址不正确：my server", "edtHost"},
        {"shop", "0", "tovana", "seller", "端口应为1到65535之间的整数。", "edtPort"},
        {"shop", "70000", "tovana", "seller", "端口应为1到65535之间的整数。", "edtPort"},
        {"shop", "", "tovana", "seller", "端口应为1到65535之间的整数。", "edtPort"},
        {"shop", "5432", " ", "seller", "请输入数据库名称。", "edtDatabase"},
        {"shop", "5432", "tovana", "", "请输入用户名。", "edtUser"},
    };
    // Each case uses a fresh page; save must throw AppError with the case's message, move focus to
    // the failing field, keep the page modified and write neither file.
    for (const Case& c : cases) {
        SCOPED_TRACE((c.host + "|" + c.port + "|" + c.database + "|" + c.user).toStdString());
        ConnectionPage page(paths_);
        page.show();
        // The page must be the active window for focusWidget to report the field that received
        // focus.
        page.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
        TypeServer(page, c.host, c.port, c.database, c.user, "secret");
        try {
            page.save();
            ADD_FAILURE() << "saved";
        } catch (const AppError& e) {
            EXPECT_EQ(e.message(), c.message);
        }
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_EQ(QApplication::focusWidget()->objectName(), c.field);
        EXPECT_TRUE(page.isModified());
        EXPECT_FALSE(QFile::exists(paths_.sysParIni));
        EXPECT_FALSE(QFile::exists(passFile_));
    }
}

// Through the settings dialog: a page of its own in the tree, "应用" saves it, a wrong field
// shows the page with the message and keeps the dialog open.
TEST_F(ConnectionPageTest, TheSettingsDialogShowsThePageAndSavesIt) {
    BoxRecorder boxes;
    TfrmSysPar dialog(paths_);
    dialog.show();
    // Three pages in the tree: the dialog opens on index 1, and the connection page is the third
    // item.
    ASSERT_EQ(dialog.tvPages->topLevelItemCount(), 3);
    EXPECT_EQ(dialog.tvPages->topLevelItem(2)->text(0), QStringLiteral("数据连接"));
    EXPECT_EQ(dialog.pages->currentIndex(), 1);
    dialog.tvPages->setCurrentItem(dialog.tvPages->topLevelItem(2));
    EXPECT_EQ(dialog.pages->currentWidget(), dialog.connectionPage);
    EXPECT_FALSE(dialog.btnApply->isEnabled());

    ConnectionPage& page = *dialog.connectionPage;
    // The empty user is the field that makes no server.
    TypeServer(page, "192.168.1.10", "5432", "tovana", "", "secret");
    EXPECT_TRUE(dialog.btnApply->isEnabled());
    tovana::test::SaveScreenshot(&dialog, QStringLiteral("settings_connection"));
    // Switching to another page first shows that the failed OK brings the connection page back.
    dialog.tvPages->setCurrentItem(dialog.tvPages->topLevelItem(0));
    // OK with a wrong field shows the message and leaves the dialog open with nothing saved.
    dialog.btnOK->click();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.pages->currentWidget(), dialog.connectionPage);
    ASSERT_EQ(boxes.count(), 1);
    EXPECT_EQ(boxes.last().text, QStringLiteral("请输入用户名。"));
    EXPECT_EQ(storage::ReadServerSetting(paths_.sysParIni), QString());

    Type(page.edtUser, "seller");
    // Apply saves, shows the restart message and disables itself until the next change.
    dialog.btnApply->click();
    ASSERT_EQ(boxes.count(), 2);
    EXPECT_EQ(boxes.last().text, kRestart);
    EXPECT_FALSE(dialog.btnApply->isEnabled());
    EXPECT_EQ(storage::ReadServerSetting(paths_.sysParIni),
              QStringLiteral("postgresql://seller@192.168.1.10:5432/tovana"));
    EXPECT_EQ(FileBytes(passFile_), QByteArray("192.168.1.10:5432:tovana:seller:secret\n"));
    // The running program keeps the connection it has.
    EXPECT_EQ(storage::MainConnection().databaseName(), paths_.dbFileName);
}

// "测试连接" connects with what is typed (the password file here knows no password) and
// reports the outcome; a closed port is named with the host.
TEST_F(ConnectionPageTest, TestConnectionAgainstTheTestServerAndAClosedPort) {
    if (!RequireServer())
        GTEST_SKIP() << "no PostgreSQL test server";
    // Splits the test server URL into host, port, database and user so they can be typed into the
    // page.
    const storage::ServerAddress server = storage::ParseServerUrl(serverUrl_);
    ConnectionPage page(paths_);
    page.show();
    TypeServer(page, server.host, QString::number(server.port), server.database, server.user,
               serverPassword_);
    BoxRecorder boxes;
    // Success gives one information box captioned like the button; afterwards the page is enabled
    // again and the button keeps its text.
    page.btnTestConnection->click();
    ASSERT_EQ(boxes.count(), 1);
    EXPECT_EQ(boxes.last().caption, QStringLiteral("测试连接"));
    EXPECT_EQ(boxes.last().icon, QMessageBox::Information);
    EXPECT_TRUE(boxes.last().text.startsWith(QStringLiteral("连接成功！")))
        << boxes.last().text.toStdString();
    EXPECT_TRUE(page.isEnabled());
    EXPECT_EQ(page.btnTestConnection->text(), QStringLiteral("测试连接"));

    int closedPort = 0;
    {
        // Listening on a free localhost port and then destroying the server leaves a port that
        // nothing listens on.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        closedPort = probe.serverPort();
    }
    Type(page.edtHost, QStringLiteral("127.0.0.1"));
    Type(page.edtPort, QString::number(closedPort));
    page.btnTestConnection->click();
    ASSERT_EQ(boxes.count(), 2);
    EXPECT_EQ(boxes.last().icon, QMessageBox::Warning);
    const QString text = boxes.last().text;
    // The failure names host:port first, and the message must not contain the typed password.
    EXPECT_TRUE(text.startsWith(QStringLiteral("无法连接到数据服务器 127.0.0.1:%1：").arg(closedPort)))
        << text.toStdString();
    EXPECT_FALSE(text.contains(serverPassword_));

    // A field that makes no server is refused before anything connects.
    Type(page.edtHost, QString());
    // The empty host is refused with the same message save gives, before any connection attempt.
    page.btnTestConnection->click();
    ASSERT_EQ(boxes.count(), 3);
    EXPECT_EQ(boxes.last().text, QStringLiteral("请输入数据服务器的地址（主机名或IP地址）。"));
    // Testing saves nothing.
    EXPECT_FALSE(QFile::exists(paths_.sysParIni));
    EXPECT_FALSE(QFile::exists(passFile_));
}

}  // namespace
