#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSqlQuery>
#include <QTimer>

#include "common/handoff_file.h"
#include "common/errors.h"
#include "platform/data_folder.h"
#include "platform/single_instance.h"
#include "platform/startup.h"
#include "storage/connection.h"
#include "storage/data_access.h"
#include "support/temp_dir.h"

using namespace tovana;
using namespace tovana::platform;

namespace {

class EnvGuard {
  public:
    explicit EnvGuard(const char* name)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {}
    ~EnvGuard() {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }

  private:
    const char* name_;
    bool had_;
    QByteArray old_;
};

}  // namespace

TEST(DataFolder, Resolution) {
    EnvGuard home("TOVANA_HOME"), xdg("XDG_DATA_HOME");
    test::TempDir dir;
    const QString portable = dir.file("portable");
    QDir().mkpath(portable);
    QFile(portable + "/qh_Tovana.db").open(QIODevice::WriteOnly);

    qputenv("XDG_DATA_HOME", dir.file("xdg").toUtf8());
    qunsetenv("TOVANA_HOME");
    EXPECT_EQ(ResolveDataFolder("", dir.file("nodb")), dir.file("xdg/tovana"));
    EXPECT_EQ(ResolveDataFolder("", portable), portable);
    qputenv("TOVANA_HOME", dir.file("home").toUtf8());
    EXPECT_EQ(ResolveDataFolder("", portable), dir.file("home"));
    EXPECT_EQ(ResolveDataFolder(dir.file("explicit"), portable), dir.file("explicit"));
}

TEST(DataFolder, FirstStartCreatesTheSeedDatabase) {
    test::TempDir dir;
    const AppPaths paths = AppPaths::ForDataFolder(dir.file("new/data"));
    EXPECT_EQ(PrepareDataFolder(paths), FolderStatus::Created);
    for (const QString& sub : {paths.configPath, paths.tmpPath, paths.imagesPath})
        EXPECT_TRUE(QDir(sub).exists());
    // Buyers' addresses and phones: the data folder is open to its user only.
    EXPECT_EQ(QFile::permissions(paths.appPath) & 0x0077, 0);
    storage::OpenMainConnection(paths.dbFileName);
    QSqlQuery q = storage::OpenSql("SELECT count(*), sum(isDefault), min(ID) FROM shipType");
    ASSERT_TRUE(q.next());
    EXPECT_GE(q.value(0).toInt(), 10);
    EXPECT_EQ(q.value(1).toInt(), 1);
    EXPECT_EQ(q.value(2).toInt(), 1);
    storage::CloseMainConnection();
    EXPECT_EQ(PrepareDataFolder(paths), FolderStatus::Ready);
    EXPECT_FALSE(QFile::exists(paths.dbFileName + ".new"));

    // An empty existing folder is a new data folder: seeded, and closed to others.
    const AppPaths empty = AppPaths::ForDataFolder(dir.file("empty"));
    QDir().mkpath(empty.appPath);
    QFile::setPermissions(empty.appPath, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                             QFile::ReadOther | QFile::ExeOther);
    EXPECT_EQ(PrepareDataFolder(empty), FolderStatus::Created);
    EXPECT_TRUE(QFile::exists(empty.dbFileName));
    EXPECT_EQ(QFile::permissions(empty.appPath) & 0x0077, 0);

    // A folder that holds the program's other files but no database lost its database: it
    // is refused, and stays as it is.
    const AppPaths lost = AppPaths::ForDataFolder(dir.file("lost"));
    QDir().mkpath(lost.appPath);
    QFile ini(lost.appPath + "SysPar.ini");
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.close();
    EXPECT_EQ(PrepareDataFolder(lost), FolderStatus::MissingDatabase);
    EXPECT_FALSE(QDir(lost.tmpPath).exists());
    EXPECT_FALSE(QFile::exists(lost.dbFileName));
}

TEST(DataFolder, WriteTest) {
    test::TempDir dir;
    const AppPaths paths = AppPaths::ForDataFolder(dir.path());
    QDir().mkpath(paths.tmpPath);
    RunWriteTest(paths);
    EXPECT_TRUE(QDir(paths.tmpPath).isEmpty());
    // Tmp that cannot hold files (here: a file in its place, which stops root too).
    QDir(paths.tmpPath).removeRecursively();
    QFile(dir.file("Tmp")).open(QIODevice::WriteOnly);
    try {
        RunWriteTest(paths);
        FAIL() << "write test passed on an unwritable folder";
    } catch (const AppError& e) {
        EXPECT_TRUE(e.message().contains(QDir::toNativeSeparators(paths.appPath)));
    }
    QFile(paths.dbFileName).open(QIODevice::WriteOnly);
    std::unique_ptr<SingleInstance> instance;
    const StartDecision d =
        PrepareStart(ParseProgramArgs({"tovana", "--data-dir", dir.path()}), "", instance);
    EXPECT_FALSE(d.run);
    EXPECT_EQ(d.caption, QStringLiteral("没有权限"));
    EXPECT_EQ(instance, nullptr);
}

TEST(ProgramArgs, Parsing) {
    const ProgramArgs a = ParseProgramArgs({"tovana", "--data-dir", "/d", "--maximized", "123", "456"});
    EXPECT_EQ(a.dataDir, "/d");
    EXPECT_TRUE(a.maximized);
    EXPECT_EQ(a.stamp, "123");
    EXPECT_EQ(ParseProgramArgs({"tovana", "--data-dir=/e"}).dataDir, "/e");
}

TEST(HandOffStamp, StampsAreOneToTwentyDigits) {
    for (const char* s : {"1", "20261213085959123", "12345678901234567890"})
        EXPECT_TRUE(IsValidStamp(s)) << s;
    for (const char* s : {"", "123456789012345678901", "12a", "../x", "/tmp/x", " 1", "１２"})
        EXPECT_FALSE(IsValidStamp(QString::fromUtf8(s))) << s;
}

class HandOffTest : public ::testing::Test {
  protected:
    void SetUp() override {
        log_ = dir_.file("log.txt");
        server_.start(INSTANCE_PEER, {"serve", dir_.path(), log_});
        ASSERT_TRUE(server_.waitForReadyRead(10000));
        ASSERT_EQ(server_.readLine().trimmed(), "ready");
    }
    void TearDown() override {
        server_.kill();
        server_.waitForFinished();
    }
    QString RunClient(const QString& stamp, qint64* elapsed = nullptr) {
        QProcess client;
        QElapsedTimer t;
        t.start();
        client.start(INSTANCE_PEER, {"handoff", dir_.path(), stamp});
        client.waitForFinished(20000);
        if (elapsed)
            *elapsed = t.elapsed();
        return QString::fromUtf8(client.readAllStandardOutput()).trimmed();
    }
    QString Log() const {
        QFile f(log_);
        f.open(QIODevice::ReadOnly);
        return QString::fromUtf8(f.readAll());
    }
    test::TempDir dir_;
    QString log_;
    QProcess server_;
};

TEST_F(HandOffTest, LaterStartWaitsUntilTheRunningInstanceIsDone) {
    // A second process cannot become the running instance.
    SingleInstance second(dir_.path());
    EXPECT_FALSE(second.acquire());

    qint64 elapsed = 0;
    EXPECT_EQ(RunClient("20261213101010123", &elapsed), "done");
    // The answer comes only after the handler (700 ms) has finished.
    EXPECT_GE(elapsed, 700);
    EXPECT_EQ(Log(), "20261213101010123\n");
}

TEST_F(HandOffTest, BadStampsAreRefusedAndNothingIsRead) {
    EXPECT_EQ(RunClient("12a"), "invalid");
    EXPECT_EQ(RunClient("../../etc/passwd"), "invalid");
    // Sent raw, past the client's own check: the running instance refuses it.
    QLocalSocket raw;
    raw.connectToServer(InstanceKey(dir_.path()));
    ASSERT_TRUE(raw.waitForConnected(3000));
    raw.write("STAMP /tmp/x\n");
    raw.waitForBytesWritten(3000);
    ASSERT_TRUE(raw.waitForReadyRead(5000));
    EXPECT_EQ(raw.readAll(), "ERR\n");
    EXPECT_EQ(Log(), "");
}

TEST_F(HandOffTest, StartWithoutStampBringsTheProgramToTheFront) {
    EXPECT_EQ(RunClient(""), "done");
    EXPECT_EQ(Log(), "show\n");
}

// A running program that does not answer within the bound is reported, not waited for.
TEST_F(HandOffTest, StuckInstanceIsReportedInsteadOfWaitedFor) {
    // The handler takes 700 ms; the later start gives up after 200 ms of waiting.
    EXPECT_EQ(SingleInstance::HandOff(dir_.path(), "123", 1000, 200), HandOffResult::Stuck);
}

// Socket and lock live in the user's private runtime folder, never in the shared temporary
// folder; a runtime folder that is not private is refused with a message.
TEST(SingleInstance, PrivateRuntimeFolder) {
    EnvGuard runtime("XDG_RUNTIME_DIR"), home("HOME");
    test::TempDir dir;
    qputenv("HOME", dir.path().toUtf8());
    qunsetenv("XDG_RUNTIME_DIR");
    const QString folder = PrivateRuntimeFolder();
    EXPECT_EQ(folder, dir.file(".cache/tovana-runtime"));
    EXPECT_EQ(QFile::permissions(folder) & 0x0077, 0);  // no group or other bits
    EXPECT_TRUE(InstanceKey(dir.path()).startsWith(folder + "/"));
    SingleInstance first(dir.path());
    ASSERT_TRUE(first.acquire());
    EXPECT_TRUE(QFileInfo::exists(InstanceKey(dir.path())));
    first.release();
    // A session whose runtime folder does not exist uses the program's own.
    qputenv("XDG_RUNTIME_DIR", dir.file("missing").toUtf8());
    EXPECT_EQ(PrivateRuntimeFolder(), folder);

    const QString open = dir.file("open");
    QDir().mkpath(open);
    QFile::setPermissions(open, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther |
                                    QFile::WriteOther | QFile::ExeOther);
    const QString link = dir.file("link");
    QFile::link(folder, link);
    for (const QString& unsafe : {open, link}) {
        qputenv("XDG_RUNTIME_DIR", unsafe.toUtf8());
        EXPECT_THROW(PrivateRuntimeFolder(), AppError) << unsafe.toStdString();
        std::unique_ptr<SingleInstance> instance;
        const StartDecision d =
            PrepareStart(ParseProgramArgs({"tovana", "--data-dir", dir.file("data")}), "", instance);
        EXPECT_FALSE(d.run);
        EXPECT_TRUE(d.message.contains(unsafe)) << d.message.toStdString();
        EXPECT_EQ(instance, nullptr);
    }
}

// Without a runtime folder of the session the socket lives under the home folder; however
// long its path, the running program is reached, and a socket that cannot be set up is
// reported instead of ending the start without a word.
TEST(SingleInstance, LongHomeFolderWithoutRuntimeFolder) {
    EnvGuard runtime("XDG_RUNTIME_DIR"), home("HOME");
    test::TempDir dir;
    const QString longHome = dir.file(QString(60, 'h') + "/" + QString(60, 'o'));
    ASSERT_TRUE(QDir().mkpath(longHome));
    qputenv("HOME", QFile::encodeName(longHome));
    qunsetenv("XDG_RUNTIME_DIR");
    const QString data = dir.file("data");
    ASSERT_GT(QFile::encodeName(InstanceKey(data)).size(), kMaxSocketPath);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", longHome);
    env.remove("XDG_RUNTIME_DIR");
    QProcess server;
    server.setProcessEnvironment(env);
    server.start(INSTANCE_PEER, {"serve", data, dir.file("log.txt")});
    ASSERT_TRUE(server.waitForReadyRead(10000));
    EXPECT_EQ(server.readLine().trimmed(), "ready");
    QProcess client;
    client.setProcessEnvironment(env);
    client.start(INSTANCE_PEER, {"handoff", data, "20261213101010123"});
    ASSERT_TRUE(client.waitForFinished(20000));
    EXPECT_EQ(client.readAllStandardOutput().trimmed(), "done");
    server.kill();
    server.waitForFinished();

    // Another process took the name of the socket: the start says why it ends.
    const InstanceAddress address = InstanceSocket(InstanceKey(data));
    ASSERT_TRUE(address.abstractNamespace);
    QLocalServer squatter;
    squatter.setSocketOptions(QLocalServer::AbstractNamespaceOption);
    ASSERT_TRUE(squatter.listen(address.name));
    std::unique_ptr<SingleInstance> instance;
    const StartDecision d = PrepareStart(ParseProgramArgs({"tovana", "--data-dir", data}), "", instance);
    EXPECT_FALSE(d.run);
    EXPECT_EQ(d.exitCode, 1);
    EXPECT_TRUE(d.message.startsWith(QStringLiteral("无法建立程序之间的通信"))) << d.message.toStdString();
    EXPECT_EQ(instance, nullptr);
}

void Wait(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// A later start that gives up while the running program is still busy with its stamp (a
// capture shows windows of its own) leaves the running program unharmed.
TEST(SingleInstance, ALaterStartThatGivesUpDuringTheCaptureIsNoHarm) {
    test::TempDir dir;
    SingleInstance instance(dir.path());
    ASSERT_TRUE(instance.acquire());
    const InstanceAddress address = InstanceSocket(InstanceKey(dir.path()));
    QLocalSocket client;
    if (address.abstractNamespace)
        client.setSocketOptions(QLocalSocket::AbstractNamespaceOption);
    QStringList handled;
    instance.setHandler([&](const QString& stamp) {
        handled << stamp;
        // The other side gives up while the capture's windows run their own event loop.
        QTimer::singleShot(50, &client, [&client] { client.abort(); });
        Wait(500);
    });
    client.connectToServer(address.name);
    ASSERT_TRUE(client.waitForConnected(3000));
    client.write("STAMP 2026121310\n");
    ASSERT_TRUE(client.waitForBytesWritten(3000));
    for (int i = 0; i < 40 && handled.isEmpty(); ++i)
        Wait(50);
    Wait(300);
    EXPECT_EQ(handled, QStringList{"2026121310"});
    // The running program still answers the next one.
    QLocalSocket next;
    if (address.abstractNamespace)
        next.setSocketOptions(QLocalSocket::AbstractNamespaceOption);
    instance.setHandler([&](const QString& stamp) { handled << stamp; });
    next.connectToServer(address.name);
    ASSERT_TRUE(next.waitForConnected(3000));
    next.write("STAMP 7\n");
    next.flush();
    for (int i = 0; i < 40 && next.bytesAvailable() == 0; ++i)
        Wait(50);
    EXPECT_EQ(next.readAll(), "OK\n");
    EXPECT_EQ(handled, (QStringList{"2026121310", "7"}));
}

// A stamp whose capture waits (for the bill on screen) is answered only when the capture
// has run, not when the stamp was taken.
TEST(SingleInstance, ADeferredStampIsAnsweredWhenItsCaptureHasRun) {
    test::TempDir dir;
    SingleInstance instance(dir.path());
    ASSERT_TRUE(instance.acquire());
    const InstanceAddress address = InstanceSocket(InstanceKey(dir.path()));
    QLocalSocket client;
    if (address.abstractNamespace)
        client.setSocketOptions(QLocalSocket::AbstractNamespaceOption);
    SingleInstance::Answer pending;
    instance.setDeferredHandler([&](const QString&, SingleInstance::Answer answer) { pending = answer; });
    client.connectToServer(address.name);
    ASSERT_TRUE(client.waitForConnected(3000));
    client.write("STAMP 2026121311\n");
    client.flush();
    for (int i = 0; i < 40 && !pending; ++i)
        Wait(50);
    ASSERT_TRUE(pending);
    Wait(200);
    EXPECT_EQ(client.bytesAvailable(), 0);
    pending();
    for (int i = 0; i < 40 && client.bytesAvailable() == 0; ++i)
        Wait(50);
    EXPECT_EQ(client.readAll(), "OK\n");
}

TEST(SingleInstance, NoRunningInstance) {
    test::TempDir dir;
    EXPECT_EQ(SingleInstance::HandOff(dir.path(), "123", 300), HandOffResult::NoInstance);
    SingleInstance first(dir.path());
    EXPECT_TRUE(first.acquire());
    first.release();
    // After a release (a restart) the new process becomes the running instance.
    SingleInstance next(dir.path());
    EXPECT_TRUE(next.acquire());
}
