// The desktop program as a process: the windowed start reaches its message loop as the
// one running instance, and later starts hand their stamp over and end.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include "platform/single_instance.h"
#include "support/processes.h"
#include "support/temp_dir.h"

namespace {

QProcessEnvironment ProgramEnvironment(const QString& screenConfig) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A 1280 × 800 screen, so no resolution warning waits for an answer.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + screenConfig);
    // The program registers its browser host under the home folder: keep it in the test's,
    // while the single-instance socket stays where this process looks for it.
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), tovana::platform::PrivateRuntimeFolder());
    env.insert(QStringLiteral("HOME"), QFileInfo(screenConfig).absolutePath());
    return env;
}

TEST(Program, FirstStartRunsAndLaterStartsHandTheirStampOver) {
    tovana::test::TempDir dir;
    const QString screen = dir.file("screen.json");
    {
        QFile f(screen);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(
            R"({"screens":[{"name":"s","x":0,"y":0,"width":1280,"height":800,"logicalDpi":96,"dpr":1}]})");
    }
    const QString data = dir.file("data");
    QProcess first;
    first.setProcessEnvironment(ProgramEnvironment(screen));
    first.setProcessChannelMode(QProcess::MergedChannels);
    first.start(QStringLiteral(TOVANA_PROGRAM), {QStringLiteral("--data-dir"), data});
    ASSERT_TRUE(first.waitForStarted(10000));
    // Whatever happens below, the program is ended and waited for.
    struct Stop {
        QProcess& p;
        ~Stop() { tovana::test::StopProcess(p); }
    } stop{first};

    // The running program answers a stamp once its windows are up.
    EXPECT_EQ(tovana::platform::SingleInstance::HandOff(data + "/", QStringLiteral("2026121309"), 20000),
              tovana::platform::HandOffResult::Done);
    ASSERT_EQ(first.state(), QProcess::Running)
        << "the program ended (exit code " << first.exitCode() << "): " << first.readAll().toStdString();
    EXPECT_TRUE(QFile::exists(data + "/qh_Tovana.db"));

    struct Case {
        QStringList extra;
        int exitCode;
    };
    const Case cases[] = {{{QStringLiteral("12345")}, 0}, {{}, 0}, {{QStringLiteral("12a")}, 1}};
    for (const Case& c : cases) {
        QProcess later;
        later.setProcessEnvironment(ProgramEnvironment(screen));
        later.setProcessChannelMode(QProcess::MergedChannels);
        later.start(QStringLiteral(TOVANA_PROGRAM),
                    QStringList{QStringLiteral("--data-dir"), data} + c.extra);
        if (!later.waitForFinished(20000)) {
            later.kill();
            later.waitForFinished(5000);
            ADD_FAILURE() << c.extra.join(u' ').toStdString() << " did not end";
            continue;
        }
        EXPECT_EQ(later.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(later.exitCode(), c.exitCode)
            << c.extra.join(u' ').toStdString() << ": " << later.readAll().toStdString();
    }
    EXPECT_EQ(first.state(), QProcess::Running) << first.readAll().toStdString();
}

}  // namespace

TEST(Program, ASmallScreenWarnsOnlyOnceTheBrowserBridgeIsRegistered) {
    // An 800 × 600 screen: the warning waits for an answer, and captures must reach the
    // program meanwhile.
    tovana::test::TempDir dir;
    const QString screen = dir.file("screen.json");
    {
        QFile f(screen);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(R"({"screens":[{"name":"s","x":0,"y":0,"width":800,"height":600,"logicalDpi":96,"dpr":1}]})");
    }
    QProcessEnvironment env = ProgramEnvironment(screen);
    env.remove(QStringLiteral("TOVANA_HOME"));
    env.remove(QStringLiteral("XDG_DATA_HOME"));
    const QString home = QFileInfo(screen).absolutePath();
    QDir().mkpath(home + QStringLiteral("/.config/chromium"));
    const QString data = home + QStringLiteral("/.local/share/tovana/");
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(TOVANA_PROGRAM), QStringList());
    ASSERT_TRUE(program.waitForStarted(10000));
    const QString manifest =
        home + QStringLiteral("/.config/chromium/NativeMessagingHosts/com.tovana.capture.json");
    for (int i = 0; i < 300 && !QFile::exists(manifest); ++i)
        QThread::msleep(100);
    EXPECT_TRUE(QFile::exists(data + QStringLiteral("native-host/tovana-native-host")));
    EXPECT_TRUE(QFile::exists(manifest));
    EXPECT_EQ(tovana::platform::SingleInstance::HandOff(data, QString(), 20000),
              tovana::platform::HandOffResult::Done);
    EXPECT_EQ(program.state(), QProcess::Running);
    program.kill();
    program.waitForFinished(5000);
}

// A logout ends the program with SIGTERM. That is a normal end: the database is closed and
// the data folder's crash marker (the lock file's "1") removed, so the next start does not
// check the whole file first as after a crash.
TEST(Program, SigtermAtLogoutEndsTheRunCleanly) {
    tovana::test::TempDir dir;
    const QString screen = dir.file("screen.json");
    {
        QFile f(screen);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(
            R"({"screens":[{"name":"s","x":0,"y":0,"width":1280,"height":800,"logicalDpi":96,"dpr":1}]})");
    }
    const QString data = dir.file("data");
    const auto marker = [&] {
        QFile f(data + QStringLiteral("/qh_Tovana.db.lock"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("missing");
    };
    QProcess program;
    program.setProcessEnvironment(ProgramEnvironment(screen));
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QStringLiteral(TOVANA_PROGRAM), {QStringLiteral("--data-dir"), data});
    ASSERT_TRUE(program.waitForStarted(10000));
    struct Stop {
        QProcess& p;
        ~Stop() { tovana::test::StopProcess(p); }
    } stop{program};
    ASSERT_EQ(tovana::platform::SingleInstance::HandOff(data + "/", QString(), 20000),
              tovana::platform::HandOffResult::Done);
    EXPECT_EQ(marker(), QByteArray("1"));  // open: a crash now would be noticed

    program.terminate();  // SIGTERM
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << program.readAll().toStdString();
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_EQ(marker(), QByteArray());
}
