// The browser bridge: the native-messaging frames, who may call the host, the hand-off a
// message becomes, and what the registration writes for the browsers found.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <unistd.h>

#include "capture/handoff_file.h"
#include "common/gbk.h"
#include "platform/browser_bridge.h"
#include "support/temp_dir.h"

using namespace tovana;
using namespace tovana::platform;

namespace {

QByteArray Frame(quint32 length, const QByteArray& body) {
    return QByteArray(reinterpret_cast<const char*>(&length), 4) + body;
}

// Reads `bytes` back through a pipe with ReadNativeMessage.
MessageRead ReadThroughPipe(const QByteArray& bytes, QByteArray* message, quint32 max = kMaxNativeMessage) {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    EXPECT_EQ(::write(fds[1], bytes.constData(), static_cast<size_t>(bytes.size())), bytes.size());
    ::close(fds[1]);
    const MessageRead r = ReadNativeMessage(fds[0], message, max);
    ::close(fds[0]);
    return r;
}

QJsonObject Json(const QString& file) {
    QFile f(file);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
    return QJsonDocument::fromJson(f.readAll()).object();
}

}  // namespace

TEST(NativeMessages, FramesAreReadWithinTheLimit) {
    QByteArray m;
    EXPECT_EQ(ReadThroughPipe(Frame(7, "{\"a\":1}"), &m), MessageRead::Ok);
    EXPECT_EQ(m, "{\"a\":1}");
    EXPECT_EQ(ReadThroughPipe({}, &m), MessageRead::End);
    EXPECT_EQ(ReadThroughPipe(Frame(10, "{}"), &m), MessageRead::Broken);
    EXPECT_EQ(ReadThroughPipe("ab", &m), MessageRead::Broken);
    // Above 64 MB the host refuses at once, before reading the body.
    EXPECT_EQ(ReadThroughPipe(Frame(kMaxNativeMessage + 1, "x"), &m), MessageRead::TooLarge);
    EXPECT_EQ(ReadThroughPipe(Frame(0xFFFFFFFFu, ""), &m), MessageRead::TooLarge);
    EXPECT_EQ(ReadThroughPipe(Frame(5, "12345"), &m, 4), MessageRead::TooLarge);

    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ASSERT_TRUE(WriteNativeMessage(fds[1], "{\"ok\":true}"));
    ::close(fds[1]);
    EXPECT_EQ(ReadNativeMessage(fds[0], &m), MessageRead::Ok);
    ::close(fds[0]);
    EXPECT_EQ(m, "{\"ok\":true}");
}

TEST(NativeMessages, OnlyOurExtensionMayCall) {
    EXPECT_TRUE(IsOurExtension({"chrome-extension://fiablangfdaahghkkpcojkghaddkdhkc/"}));
    EXPECT_TRUE(IsOurExtension(
        {"/home/u/.mozilla/native-messaging-hosts/com.tovana.capture.json", "lingxi-capture@tovana.local"}));
    EXPECT_FALSE(IsOurExtension({"chrome-extension://aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa/"}));
    EXPECT_FALSE(IsOurExtension({"chrome-extension://fiablangfdaahghkkpcojkghaddkdhkc"}));
    EXPECT_FALSE(IsOurExtension({}));
}

TEST(NativeMessages, AMessageBecomesAHandOffFile) {
    test::TempDir dir;
    QStringList delivered;
    const StampDelivery deliver = [&](const QString& stamp) {
        delivered << stamp;
        return QStringLiteral("handed");
    };
    const QByteArray message = QJsonDocument(QJsonObject{{"type", "capture"},
                                                         {"nickname", QStringLiteral("tb买家01")},
                                                         {"list", "<table>\n</table>"},
                                                         {"detail", "<div id=detail-panel></div>"}})
                                   .toJson();
    const QJsonObject first = HandleHostMessage(message, dir.path(), deliver);
    const QJsonObject second = HandleHostMessage(message, dir.path(), deliver);
    ASSERT_TRUE(first["ok"].toBool()) << first["error"].toString().toStdString();
    ASSERT_TRUE(second["ok"].toBool());
    const QString stamp = first["stamp"].toString();
    EXPECT_EQ(stamp.size(), 17);
    EXPECT_NE(second["stamp"].toString(), stamp);  // never the same file twice
    EXPECT_EQ(delivered, QStringList({stamp, second["stamp"].toString()}));
    QFile f(capture::HandOffPath(dir.path(), stamp));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(FromGbk(f.readAll()),
              QStringLiteral(
                  "tb买家01\r\n<table>\r\n</table>\r\nqinghe_Separator\r\n<div id=detail-panel></div>\r\n"));

    // What is not a capture message writes nothing.
    delivered.clear();
    for (const QByteArray& bad :
         {QByteArray("not json"), QByteArray("[1]"), QByteArray("{\"type\":\"capture\"}"),
          QByteArray("{\"type\":\"x\",\"nickname\":\"a\",\"list\":\"\",\"detail\":\"\"}")}) {
        const QJsonObject r = HandleHostMessage(bad, dir.path(), deliver);
        EXPECT_FALSE(r["ok"].toBool()) << bad.toStdString();
    }
    EXPECT_TRUE(delivered.isEmpty());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);

    // A stamp the program could not take is reported, the file stays for a later look.
    const QJsonObject refused =
        HandleHostMessage(message, dir.path(), [](const QString&) { return QString("no"); });
    EXPECT_FALSE(refused["ok"].toBool());
    EXPECT_EQ(refused["error"].toString(), "no");
}

TEST(BrowserRegistration, WritesManifestsLauncherAndExtension) {
    test::TempDir dir;
    const QString home = dir.file("home");
    QDir().mkpath(home + "/.config/chromium");
    QDir().mkpath(home + "/.mozilla");
    // A data folder whose name needs quoting in a shell.
    const AppPaths paths = AppPaths::ForDataFolder(dir.file("it's \"data\" $HOME"));
    const BridgeRegistration r = RegisterBrowserBridge(paths, "/bin/echo", home);
    EXPECT_TRUE(r.browsers.contains("Chromium"));
    EXPECT_TRUE(r.browsers.contains("Firefox"));

    const QJsonObject chromium =
        Json(home + "/.config/chromium/NativeMessagingHosts/com.tovana.capture.json");
    EXPECT_EQ(chromium["name"].toString(), "com.tovana.capture");
    EXPECT_EQ(chromium["type"].toString(), "stdio");
    EXPECT_EQ(chromium["path"].toString(), r.launcher);
    EXPECT_EQ(chromium["allowed_origins"].toArray(),
              QJsonArray({"chrome-extension://fiablangfdaahghkkpcojkghaddkdhkc/"}));
    const QJsonObject firefox = Json(home + "/.mozilla/native-messaging-hosts/com.tovana.capture.json");
    EXPECT_EQ(firefox["allowed_extensions"].toArray(), QJsonArray({"lingxi-capture@tovana.local"}));

    // The launcher starts the program as the host of this data folder, arguments passed on.
    EXPECT_TRUE(QFileInfo(r.launcher).isExecutable());
    QProcess launcher;
    launcher.start(r.launcher, {"chrome-extension://x/"});
    ASSERT_TRUE(launcher.waitForFinished(10000));
    EXPECT_EQ(QString::fromUtf8(launcher.readAllStandardOutput()),
              "--native-host --data-dir " + paths.appPath + " chrome-extension://x/\n");

    // The unpacked extensions, the Chromium one with the key that pins its id.
    const QJsonObject manifest = Json(r.chromiumExtension + "/manifest.json");
    EXPECT_EQ(manifest["manifest_version"].toInt(), 3);
    EXPECT_FALSE(manifest["key"].toString().isEmpty());
    EXPECT_TRUE(Json(r.firefoxExtension + "/manifest.json")["browser_specific_settings"].isObject());
    for (const char* f : {"background.js", "content.js"}) {
        EXPECT_TRUE(QFile::exists(r.chromiumExtension + "/" + f));
        EXPECT_TRUE(QFile::exists(r.firefoxExtension + "/" + f));
    }
    const QString report = RegistrationReport(r);
    EXPECT_TRUE(report.contains(r.chromiumExtension));
    EXPECT_TRUE(report.contains("灵犀快印(青禾软件)"));
}

TEST(BrowserRegistration, TheKeyGivesTheExtensionId) {
    // Chromium derives the id from the key: the first 32 hex digits of its SHA-256, each
    // written as a letter a–p.
    QFile f(QStringLiteral(TOVANA_SOURCE_DIR "/extension/manifest.json"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray key =
        QByteArray::fromBase64(QJsonDocument::fromJson(f.readAll()).object()["key"].toString().toLatin1());
    const QByteArray hex = QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(32);
    QString id;
    for (char c : hex)
        id += QChar(u'a' + QByteArray(1, c).toInt(nullptr, 16));
    EXPECT_EQ(id, ChromiumExtensionId());
}
