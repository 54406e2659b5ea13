// The one-click hand-off between real processes: a later start with a stamp, and the
// browser's native host, each get their answer only once the running program has saved
// the captured bill.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <signal.h>

#include "common/handoff_file.h"
#include "platform/single_instance.h"
#include "support/processes.h"
#include "support/temp_dir.h"

namespace {

class CaptureProgramTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const QString screen = dir_.file("screen.json");
        QFile f(screen);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(
            R"({"screens":[{"name":"s","x":0,"y":0,"width":1280,"height":800,"logicalDpi":96,"dpr":1}]})");
        f.close();
        env_ = QProcessEnvironment::systemEnvironment();
        env_.insert("QT_QPA_PLATFORM", "offscreen:configfile=" + screen);
        // The browser registration stays in the test's home; the single-instance socket
        // where this process looks for it.
        env_.insert("XDG_RUNTIME_DIR", tovana::platform::PrivateRuntimeFolder());
        env_.insert("HOME", dir_.file("home"));
        QDir().mkpath(dir_.file("home"));
        data_ = dir_.file("data") + "/";
    }
    void TearDown() override { Stop(); }

    void Start() {
        QFile::remove(data_ + "native-host/tovana-native-host");
        program_.setProcessEnvironment(env_);
        program_.start(TOVANA_PROGRAM, {"--data-dir", data_});
        ASSERT_TRUE(program_.waitForStarted(10000));
        // Listening once it answers a stamp without a file; its windows are up once it has
        // written the browsers' host launcher (stamps that come while it still loads get
        // their answer before their capture).
        ASSERT_EQ(tovana::platform::SingleInstance::HandOff(data_, "1", 30000),
                  tovana::platform::HandOffResult::Done);
        for (int i = 0; i < 300 && !QFile::exists(data_ + "native-host/tovana-native-host"); ++i)
            QThread::msleep(100);
        ASSERT_TRUE(QFile::exists(data_ + "native-host/tovana-native-host"));
    }
    void Stop() { tovana::test::StopProcess(program_); }
    QString Sql(const QString& sql) {
        QProcess p;
        p.start("sqlite3", {data_ + "qh_Tovana.db", sql});
        p.waitForFinished(10000);
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }
    // A large order list, so that the capture takes a while.
    static QString List(int orders) {
        QString rows;
        for (int i = 0; i < orders; ++i)
            rows += QStringLiteral(
                        "<tr><td>订单编号：%1 "
                        "成交时间：x</td></tr><tr><td>袜子</td><td>5</td><td>1</td><td>投诉维权</td>"
                        "<td>buyer1 联系</td><td>买家已付款 详情</td><td>5</td><td></td></tr>")
                        .arg(i);
        return "<table><tr><td>h</td></tr><tr><td>h</td></tr>" + rows +
               "<tr><td>f</td></tr><tr><td>f</td></tr></table>";
    }
    static QString Detail() {
        return QStringLiteral(
            "<div><table></table><table><tr><td>收货地址：</td><td>张三，13800000000，浙江省 杭州市 "
            "文三路1号，310000</td></tr>"
            "</table></div>");
    }

    tovana::test::TempDir dir_;
    QProcessEnvironment env_;
    QString data_;
    QProcess program_;
};

}  // namespace

TEST_F(CaptureProgramTest, LaterStartAndNativeHostWaitForTheSavedBill) {
    // A first run creates the data folder; then a default sender, auto-save, no repeat check.
    Start();
    Stop();
    Sql("insert into qh_fromInfo(fromName,fromAdd,isDefault) values('李四','杭州',1);"
        "insert into comSys(ParName,ParVal) values('AutoSave-OKI','1');");
    {
        QFile ini(data_ + "config/TfrmMain.ini");
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[sysPar]\r\nNearDayRepeat=0\r\n");
    }
    Start();

    // A later start with a stamp: its answer comes after the capture saved the bill.
    const QString stamp = tovana::WriteHandOffFile(
        data_ + "Tmp", tovana::EncodeHandOff("buyer1", List(3000), Detail()));
    QProcess later;
    later.setProcessEnvironment(env_);
    later.start(TOVANA_PROGRAM, {"--data-dir", data_, stamp});
    ASSERT_TRUE(later.waitForFinished(120000));
    EXPECT_EQ(later.exitCode(), 0);
    EXPECT_EQ(program_.state(), QProcess::Running) << program_.readAllStandardError().toStdString();
    EXPECT_EQ(Sql("select count(*) from qh_expressList"), "1");
    EXPECT_EQ(Sql("select count(*) from qh_expressDetail"), "3000");
    EXPECT_FALSE(QFile::exists(tovana::HandOffPath(data_ + "Tmp", stamp)));

    // The browser's host: only our extension is served; its message becomes a saved bill.
    const QByteArray message =
        QJsonDocument(
            QJsonObject{{"type", "capture"}, {"nickname", "buyer1"}, {"list", List(2)}, {"detail", Detail()}})
            .toJson(QJsonDocument::Compact);
    const quint32 length = static_cast<quint32>(message.size());
    const QByteArray frame = QByteArray(reinterpret_cast<const char*>(&length), 4) + message;
    struct Case {
        QString caller;
        bool ok;
        const char* bills;
    } cases[] = {{"chrome-extension://aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa/", false, "1"},
                 {"chrome-extension://fiablangfdaahghkkpcojkghaddkdhkc/", true, "2"}};
    for (const Case& c : cases) {
        QProcess host;
        host.setProcessEnvironment(env_);
        host.start(TOVANA_PROGRAM, {"--native-host", "--data-dir", data_, c.caller});
        ASSERT_TRUE(host.waitForStarted(10000));
        host.write(frame);
        host.closeWriteChannel();
        ASSERT_TRUE(host.waitForFinished(60000));
        const QByteArray out = host.readAllStandardOutput();
        ASSERT_GE(out.size(), 4);
        const QJsonObject reply = QJsonDocument::fromJson(out.mid(4)).object();
        EXPECT_EQ(reply["ok"].toBool(), c.ok) << out.toStdString();
        if (c.ok) {
            EXPECT_EQ(reply["delivery"].toString(), "handed");
        }
        EXPECT_EQ(Sql("select count(*) from qh_expressList"), c.bills);
    }
    EXPECT_EQ(QDir(data_ + "Tmp").entryList(QDir::Files).size(), 0);
}

namespace {

// A program of its own on `folder` (empty: the user's default data folder), up once it
// answers and has written its host launcher.
void StartOn(QProcess& program, const QProcessEnvironment& env, const QString& folder,
             const QString& launcher) {
    QFile::remove(launcher);
    program.setProcessEnvironment(env);
    program.start(TOVANA_PROGRAM, folder.isEmpty() ? QStringList() : QStringList{"--data-dir", folder});
    ASSERT_TRUE(program.waitForStarted(10000));
    for (int i = 0; i < 600 && !QFile::exists(launcher); ++i)
        QThread::msleep(100);
    ASSERT_TRUE(QFile::exists(launcher));
}

QString SqlOn(const QString& folder, const QString& sql) {
    QProcess p;
    p.start("sqlite3", {folder + "qh_Tovana.db", sql});
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// Sends one capture through a host process started as `program args`; returns its reply.
QJsonObject SendThroughHost(const QProcessEnvironment& env, const QString& program, const QStringList& args,
                            const QString& nickname) {
    const QByteArray message =
        QJsonDocument(QJsonObject{{"type", "capture"},
                                  {"nickname", nickname},
                                  {"list",
                                   "<table><tr><td>h</td></tr><tr><td>h</td></tr><tr><td>订单编号：1 "
                                   "成交时间：x</td></tr><tr><td>袜子</td><td>5</td><td>1</td><td></td><td>" +
                                       nickname +
                                       " 联系</td><td>买家已付款 详情</td><td>5</td><td></td></tr>"
                                       "<tr><td>f</td></tr><tr><td>f</td></tr></table>"},
                                  {"detail",
                                   "<div><table></table><table><tr><td>收货地址：</td><td>张三，"
                                   "13800000000，浙江省 杭州市 文三路1号，310000</td></tr></table></div>"}})
            .toJson(QJsonDocument::Compact);
    return tovana::test::NativeHostReply(program, args, env, message, 60000);
}

}  // namespace

TEST_F(CaptureProgramTest, TwoDataFoldersRunAndEachCaptureReachesItsOwn) {
    // The user's default data folder and a second one given with --data-dir.
    env_.remove("TOVANA_HOME");
    env_.remove("XDG_DATA_HOME");
    const QString home = env_.value("HOME");
    QDir().mkpath(home + "/.config/chromium");
    const QString manifest = home + "/.config/chromium/NativeMessagingHosts/com.tovana.capture.json";
    const QString standard = home + "/.local/share/tovana/";
    const QString second = data_;
    const QString origin = "chrome-extension://fiablangfdaahghkkpcojkghaddkdhkc/";

    // A user who captures before the program ever ran: the installed host (no data folder
    // named) makes the default data folder and starts the program on it with the capture.
    const QJsonObject first = SendThroughHost(env_, TOVANA_PROGRAM, {"--native-host", origin}, "买家零");
    EXPECT_TRUE(first["ok"].toBool()) << QJsonDocument(first).toJson().toStdString();
    EXPECT_EQ(first["delivery"].toString(), "started");
    // The program it started (not this test's child) holds the folder's lock file, which
    // names its process; it ends here once its capture has reached the bill window.
    const QString lock = tovana::platform::InstanceKey(standard) + ".lock";
    for (int i = 0; i < 300 && !QFile::exists(standard + "native-host/tovana-native-host"); ++i)
        QThread::msleep(100);
    ASSERT_TRUE(QFile::exists(standard + "native-host/tovana-native-host"));
    {
        QFile f(lock);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const qint64 pid = f.readLine().trimmed().toLongLong();
        ASSERT_GT(pid, 1);
        EXPECT_EQ(tovana::platform::SingleInstance::HandOff(standard, "1", 30000),
                  tovana::platform::HandOffResult::Done);
        ::kill(static_cast<pid_t>(pid), SIGTERM);
        for (int i = 0; i < 100 && ::kill(static_cast<pid_t>(pid), 0) == 0; ++i)
            QThread::msleep(100);
    }
    EXPECT_TRUE(QFile::exists(standard + "qh_Tovana.db"));

    // Both folders save captured bills without questions.
    QProcess secondProgram;
    StartOn(secondProgram, env_, second, second + "native-host/tovana-native-host");
    tovana::test::StopProcess(secondProgram);
    for (const QString& folder : {standard, second}) {
        SqlOn(folder,
              "delete from qh_expressList; delete from qh_expressDetail;"
              "insert into qh_fromInfo(fromName,fromAdd,isDefault) values('李四','杭州',1);"
              "insert into comSys(ParName,ParVal) values('AutoSave-OKI','1');");
        QFile ini(folder + "config/TfrmMain.ini");
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[sysPar]\r\nNearDayRepeat=0\r\n");
    }

    // Both run at once; the second, started last, leaves the user's manifest alone.
    QProcess standardProgram;
    StartOn(standardProgram, env_, QString(), standard + "native-host/tovana-native-host");
    StartOn(secondProgram, env_, second, second + "native-host/tovana-native-host");
    ASSERT_TRUE(QFile::exists(manifest));
    {
        QFile f(manifest);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(QJsonDocument::fromJson(f.readAll()).object()["path"].toString(),
                  standard + "native-host/tovana-native-host");
    }

    // The installed host goes to the default folder's program; each folder's own launcher
    // to its own program.
    struct Case {
        QString program;
        QStringList args;
        QString nickname;
        QString standardBills, secondBills;
    } cases[] = {
        {TOVANA_PROGRAM, {"--native-host", origin}, "买家一", "买家一", ""},
        {second + "native-host/tovana-native-host", {origin}, "买家二", "买家一", "买家二"},
        {standard + "native-host/tovana-native-host", {origin}, "买家三", "买家一|买家三", "买家二"},
    };
    for (const Case& c : cases) {
        const QJsonObject reply = SendThroughHost(env_, c.program, c.args, c.nickname);
        EXPECT_TRUE(reply["ok"].toBool()) << c.nickname.toStdString();
        EXPECT_EQ(reply["delivery"].toString(), "handed") << c.nickname.toStdString();
        EXPECT_EQ(
            SqlOn(standard,
                  "select group_concat(clientID,'|') from (select clientID from qh_expressList order by 1)"),
            c.standardBills);
        EXPECT_EQ(
            SqlOn(second,
                  "select group_concat(clientID,'|') from (select clientID from qh_expressList order by 1)"),
            c.secondBills);
    }
    tovana::test::StopProcess(secondProgram);
    tovana::test::StopProcess(standardProgram);
}
