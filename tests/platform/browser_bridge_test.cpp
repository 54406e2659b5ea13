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

#include "common/gbk.h"
#include "common/handoff_file.h"
#include "platform/browser_bridge.h"
#include "support/temp_dir.h"

using namespace tovana;
using namespace tovana::platform;

namespace {

// Builds a native-messaging frame. The four-byte length is copied straight from the quint32's
// memory, so it is in host byte order. The length need not match the body, which lets the tests
// claim more bytes than follow (10 for "{}") or a length over the limit.
QByteArray Frame(quint32 length, const QByteArray& body) {
    return QByteArray(reinterpret_cast<const char*>(&length), 4) + body;
}

// Reads `bytes` back through a pipe with ReadNativeMessage.
MessageRead ReadThroughPipe(const QByteArray& bytes, QByteArray* message, quint32 max = kMaxNativeMessage) {
    // The whole input is written before ReadNativeMessage runs on the same thread, so each test
    // input has to be written in full before any reading starts.
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    EXPECT_EQ(::write(fds[1], bytes.constData(), static_cast<size_t>(bytes.size())), bytes.size());
    ::close(fds[1]);
    // The write end is already closed, so input that stops early ends in end of file rather than a
    // wait. This is how "ab" (two of the four header bytes) and Frame(10, "{}") come back Broken
    // instead of hanging.
    const MessageRead r = ReadNativeMessage(fds[0], message, max);
    ::close(fds[0]);
    return r;
}

// Reads a file written by the registration and parses it as a JSON object. A missing file fails
// the expectation. Unparsable text gives an empty object, so the later field checks fail instead
// of crashing.
QJsonObject Json(const QString& file) {
    QFile f(file);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
    return QJsonDocument::fromJson(f.readAll()).object();
}

}  // namespace

TEST(NativeMessages, FramesAreReadWithinTheLimit) {
    QByteArray m;
    // The 7-byte body {"a":1} fills exactly the length stated in the header, so it reads Ok and
    // comes back unchanged.
    EXPECT_EQ(ReadThroughPipe(Frame(7, "{\"a\":1}"), &m), MessageRead::Ok);
    EXPECT_EQ(m, "{\"a\":1}");
    // No bytes at all is a clean End. A stream that stops inside the header or inside the body is
    // Broken.
    EXPECT_EQ(ReadThroughPipe({}, &m), MessageRead::End);
    EXPECT_EQ(ReadThroughPipe(Frame(10, "{}"), &m), MessageRead::Broken);
    EXPECT_EQ(ReadThroughPipe("ab", &m), MessageRead::Broken);
    // Above 64 MB the host refuses at once, before reading the body.
    EXPECT_EQ(ReadThroughPipe(Frame(kMaxNativeMessage + 1, "x"), &m), MessageRead::TooLarge);
    // 0xFFFFFFFF is refused from the header alone, with an empty body behind it. This shows the
    // size check comes before any read of the body.
    EXPECT_EQ(ReadThroughPipe(Frame(0xFFFFFFFFu, ""), &m), MessageRead::TooLarge);
    // The limit is a parameter: with max 4, a 5-byte frame is TooLarge, so the check compares
    // against the given max rather than a fixed size.
    EXPECT_EQ(ReadThroughPipe(Frame(5, "12345"), &m, 4), MessageRead::TooLarge);

    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // Round trip: what WriteNativeMessage frames, ReadNativeMessage reads back unchanged with its
    // default limit.
    ASSERT_TRUE(WriteNativeMessage(fds[1], "{\"ok\":true}"));
    ::close(fds[1]);
    EXPECT_EQ(ReadNativeMessage(fds[0], &m), MessageRead::Ok);
    ::close(fds[0]);
    EXPECT_EQ(m, "{\"ok\":true}");
}

// The caller is recognised from the host's arguments. Chromium passes the origin alone; Firefox
// passes the manifest path, then the extension id.
TEST(NativeMessages, OnlyOurExtensionMayCall) {
    EXPECT_TRUE(IsOurExtension({"chrome-extension://fiablangfdaahghkkpcojkghaddkdhkc/"}));
    EXPECT_TRUE(IsOurExtension(
        {"/home/u/.mozilla/native-messaging-hosts/com.tovana.capture.json", "lingxi-capture@tovana.local"}));
    // Another id, the same id without its trailing slash, and no arguments all fail, so the origin
    // is compared whole and not by prefix.
    EXPECT_FALSE(IsOurExtension({"chrome-extension://aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa/"}));
    EXPECT_FALSE(IsOurExtension({"chrome-extension://fiablangfdaahghkkpcojkghaddkdhkc"}));
    EXPECT_FALSE(IsOurExtension({}));
}

TEST(NativeMessages, AMessageBecomesAHandOffFile) {
    test::TempDir dir;
    QStringList delivered;
    // The delivery callback records every stamp it is given and always reports Handed. This lets
    // the test check which stamps reached the program and in what order.
    const StampDelivery deliver = [&](const QString& stamp) {
        delivered << stamp;
        return Delivery{Delivery::Kind::Handed, {}};
    };
    const QByteArray message = QJsonDocument(QJsonObject{{"type", "capture"},
                                                         {"nickname", QStringLiteral("tb买家01")},
                                                         {"list", "<table>\n</table>"},
                                                         {"detail", "<div id=detail-panel></div>"}})
                                   .toJson();
    // The same message is handled twice into the same folder; each call must produce its own file
    // and its own stamp.
    const QJsonObject first = HandleHostMessage(message, dir.path(), deliver);
    const QJsonObject second = HandleHostMessage(message, dir.path(), deliver);
    ASSERT_TRUE(first["ok"].toBool()) << first["error"].toString().toStdString();
    ASSERT_TRUE(second["ok"].toBool());
    EXPECT_EQ(first["delivery"].toString(), "handed");
    const QString stamp = first["stamp"].toString();
    EXPECT_EQ(stamp.size(), 17);
    EXPECT_NE(second["stamp"].toString(), stamp);  // never the same file twice
    // Delivery is called once per handled message, in call order, with the stamp that
    // HandleHostMessage reports back.
    EXPECT_EQ(delivered, QStringList({stamp, second["stamp"].toString()}));
    QFile f(HandOffPath(dir.path(), stamp));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The hand-off file is GBK-encoded with CRLF line ends. It holds the nickname line, then the
    // list HTML with its inner newline turned into CRLF, then a separator line, then the detail
    // HTML.
    EXPECT_EQ(FromGbk(f.readAll()),
              QStringLiteral(
                  "tb买家01\r\n<table>\r\n</table>\r\nqinghe_Separator\r\n<div id=detail-panel></div>\r\n"));

    // What is not a capture message writes nothing.
    delivered.clear();
    // Four rejects: text that is not JSON, a JSON array, a capture with its fields missing, and a
    // complete message whose type is not capture.
    for (const QByteArray& bad :
         {QByteArray("not json"), QByteArray("[1]"), QByteArray("{\"type\":\"capture\"}"),
          QByteArray("{\"type\":\"x\",\"nickname\":\"a\",\"list\":\"\",\"detail\":\"\"}")}) {
        const QJsonObject r = HandleHostMessage(bad, dir.path(), deliver);
        EXPECT_FALSE(r["ok"].toBool()) << bad.toStdString();
    }
    // No reject reached delivery.
    EXPECT_TRUE(delivered.isEmpty());
    // The folder still holds only the two files from the good messages, so a refused message
    // writes nothing.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);

    // A stamp the program could not take is reported, the file stays for a later look.
    const QJsonObject refused =
        HandleHostMessage(message, dir.path(), [](const QString&) { return Delivery::Failure("no"); });
    // When the delivery callback fails, the result is not ok and carries the callback's own error
    // text.
    EXPECT_FALSE(refused["ok"].toBool());
    EXPECT_EQ(refused["error"].toString(), "no");
}

TEST(BrowserRegistration, WritesManifestsLauncherAndExtension) {
    test::TempDir dir;
    const QString home = dir.file("home");
    // Only browsers whose folders exist are registered. Creating these two folders is what makes
    // Chromium and Firefox count as found.
    QDir().mkpath(home + "/.config/chromium");
    QDir().mkpath(home + "/.mozilla");
    // A data folder whose name needs quoting in a shell.
    const AppPaths paths = AppPaths::ForDataFolder(dir.file("it's \"data\" $HOME"));
    // The program given is /bin/echo, so running the launcher later prints the exact arguments it
    // hands the program.
    const BridgeRegistration r = RegisterBrowserBridge(paths, "/bin/echo", home);
    EXPECT_TRUE(r.browsers.contains("Chromium"));
    EXPECT_TRUE(r.browsers.contains("Firefox"));

    const QJsonObject chromium =
        Json(home + "/.config/chromium/NativeMessagingHosts/com.tovana.capture.json");
    EXPECT_EQ(chromium["name"].toString(), "com.tovana.capture");
    EXPECT_EQ(chromium["type"].toString(), "stdio");
    // Each manifest points at the launcher written for the data folder, not at the program itself.
    EXPECT_EQ(chromium["path"].toString(), r.launcher);
    EXPECT_EQ(chromium["allowed_origins"].toArray(),
              QJsonArray({"chrome-extension://fiablangfdaahghkkpcojkghaddkdhkc/"}));
    const QJsonObject firefox = Json(home + "/.mozilla/native-messaging-hosts/com.tovana.capture.json");
    EXPECT_EQ(firefox["allowed_extensions"].toArray(), QJsonArray({"lingxi-capture@tovana.local"}));

    // The launcher starts the program as the host of this data folder, arguments passed on.
    EXPECT_TRUE(QFileInfo(r.launcher).isExecutable());
    QProcess launcher;
    // The launcher is run with an origin argument. Echo's output shows that it prepends
    // --native-host and --data-dir with the data folder, and that the quotes, apostrophe and $HOME
    // in the folder name stay literal.
    launcher.start(r.launcher, {"chrome-extension://x/"});
    ASSERT_TRUE(launcher.waitForFinished(10000));
    EXPECT_EQ(QString::fromUtf8(launcher.readAllStandardOutput()),
              "--native-host --data-dir " + paths.appPath + " chrome-extension://x/\n");

    // The unpacked extensions, the Chromium one with the key that pins its id.
    const QJsonObject manifest = Json(r.chromiumExtension + "/manifest.json");
    EXPECT_EQ(manifest["manifest_version"].toInt(), 3);
    // A non-empty key in the Chromium manifest is what fixes the extension id;
    // TheKeyGivesTheExtensionId checks that derivation.
    EXPECT_FALSE(manifest["key"].toString().isEmpty());
    EXPECT_TRUE(Json(r.firefoxExtension + "/manifest.json")["browser_specific_settings"].isObject());
    for (const char* f : {"background.js", "content.js"}) {
        EXPECT_TRUE(QFile::exists(r.chromiumExtension + "/" + f));
        EXPECT_TRUE(QFile::exists(r.firefoxExtension + "/" + f));
    }
    // The report must name where the Chromium copy was written, so the user can find it to load
    // it.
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

namespace {

// Writes a host manifest naming `path`, as an earlier registration would have.
void WriteManifest(const QString& file, const QString& path) {
    // The manifest's folder is created first so the file can be written where the test later looks
    // for it.
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Only name and path are written; path is the field the test compares after registration.
    f.write(QJsonDocument(QJsonObject{{"name", "com.tovana.capture"}, {"path", path}}).toJson());
}

void WriteExecutable(const QString& file) {
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\n");
    f.close();
    // Permissions are set after close to owner read, write and execute only. This makes the file
    // executable, unlike the GoneFolder case, where no file exists at the named path.
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

}  // namespace

TEST(BrowserRegistration, AManifestNamingAnotherDataFolderIsTakenOnlyWhenAsked) {
    // What the user's manifest names before the registration.
    enum class Before { Nothing, OtherFolder, GoneFolder, InstalledHost, ThisFolder };
    struct Case {
        ManifestUpdate update;
        Before before;
        bool names_this_folder;  // afterwards
    };
    // With None, no manifest is written even when none exists. With Refresh, a manifest is
    // replaced unless it names another data folder whose launcher still exists. Take replaces that
    // one too.
    const Case cases[] = {
        {ManifestUpdate::None, Before::Nothing, false},
        {ManifestUpdate::None, Before::OtherFolder, false},
        {ManifestUpdate::Refresh, Before::Nothing, true},
        {ManifestUpdate::Refresh, Before::OtherFolder, false},
        {ManifestUpdate::Refresh, Before::GoneFolder, true},
        {ManifestUpdate::Refresh, Before::InstalledHost, true},
        {ManifestUpdate::Refresh, Before::ThisFolder, true},
        {ManifestUpdate::Take, Before::OtherFolder, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "update " << int(c.update) << " before " << int(c.before));
        test::TempDir dir;
        const QString home = dir.file("home");
        QDir().mkpath(home + "/.config/chromium");
        const QString manifest = home + "/.config/chromium/NativeMessagingHosts/com.tovana.capture.json";
        const AppPaths paths = AppPaths::ForDataFolder(dir.file("data"));
        // The launcher path of a second data folder. OtherFolder creates it as an executable;
        // GoneFolder only names it.
        const QString other = dir.file("other/native-host/tovana-native-host");
        switch (c.before) {
            case Before::Nothing:
                break;
            case Before::OtherFolder:
                WriteExecutable(other);
                WriteManifest(manifest, other);
                break;
            case Before::GoneFolder:
                WriteManifest(manifest, other);
                break;
            case Before::InstalledHost:
                WriteExecutable(dir.file("usr/lib/tovana/tovana-native-host"));
                WriteManifest(manifest, dir.file("usr/lib/tovana/tovana-native-host"));
                break;
            case Before::ThisFolder:
                // This case names the path where this data folder's own launcher goes, so a
                // refresh rewrites it.
                WriteManifest(manifest, paths.appPath + "native-host/tovana-native-host");
                break;
        }
        const BridgeRegistration r = RegisterBrowserBridge(paths, "/bin/echo", home, c.update);
        // The data folder's own launcher and extension copy are always written.
        EXPECT_TRUE(QFileInfo(r.launcher).isExecutable());
        EXPECT_TRUE(QFile::exists(r.chromiumExtension + "/manifest.json"));
        // A manifest counts as this folder's only if it exists and its path equals the launcher
        // just written.
        const bool namesThis = QFile::exists(manifest) && Json(manifest)["path"].toString() == r.launcher;
        EXPECT_EQ(namesThis, c.names_this_folder);
        EXPECT_EQ(r.manifests.contains(manifest), c.names_this_folder);
        // Only a refresh that meets another live data folder's manifest leaves it alone and lists
        // it in kept.
        EXPECT_EQ(r.kept.contains(manifest),
                  c.update == ManifestUpdate::Refresh && c.before == Before::OtherFolder);
        // The condition holds only for Refresh with OtherFolder, and there the file still names
        // the other folder's launcher.
        if (c.before == Before::OtherFolder && !c.names_this_folder && c.update != ManifestUpdate::None) {
            EXPECT_EQ(Json(manifest)["path"].toString(), other);
        }
    }
}

TEST(BrowserRegistration, TheDefaultDataFolderIsWhereAStartWithoutOptionGoes) {
    test::TempDir dir;
    const QByteArray savedHome = qgetenv("TOVANA_HOME");
    // TOVANA_HOME is cleared and XDG_DATA_HOME is pointed into the temp folder, so the default is
    // xdg/tovana there. Both are restored at the end.
    qunsetenv("TOVANA_HOME");
    const QByteArray savedXdg = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", dir.file("xdg").toUtf8());
    QDir().mkpath(dir.file("xdg/tovana"));
    // A symlink to the default folder lets one case check that folders are compared after links
    // are resolved.
    QFile::link(dir.file("xdg/tovana"), dir.file("link"));
    struct Case {
        QString folder;
        bool isDefault;
    } cases[] = {
        {dir.file("xdg/tovana"), true},        {dir.file("xdg/tovana/"), true},
        {dir.file("xdg/../xdg/tovana"), true}, {dir.file("link"), true},
        {dir.file("xdg/tovana2"), false},      {dir.file("elsewhere"), false},
    };
    // A trailing slash, a .. detour and the link all count as the default. A name that only shares
    // a prefix (tovana2) does not, and neither does an unrelated folder.
    for (const Case& c : cases)
        EXPECT_EQ(IsDefaultDataFolder(AppPaths::ForDataFolder(c.folder), dir.file("bin/tovana")), c.isDefault)
            << c.folder.toStdString();
    EXPECT_EQ(DefaultDataFolder(dir.file("bin/tovana")), dir.file("xdg/tovana"));
    // The question asked before taking manifests for another folder names the default folder's
    // path.
    EXPECT_TRUE(TakeManifestsQuestion(AppPaths::ForDataFolder(dir.file("elsewhere")), dir.file("bin/tovana"))
                    .contains(dir.file("xdg/tovana")));
    qputenv("XDG_DATA_HOME", savedXdg);
    // qputenv with a null value is followed by an unset when XDG_DATA_HOME had no value before.
    // TOVANA_HOME is put back only if it had one.
    if (savedXdg.isNull())
        qunsetenv("XDG_DATA_HOME");
    if (!savedHome.isNull())
        qputenv("TOVANA_HOME", savedHome);
}

TEST(BrowserRegistration, TheReportNamesTheInstalledExtensionAndWhatStays) {
    // A program in <prefix>/bin finds the package's extension in <prefix>/share/tovana; the
    // package's Chromium folder and Firefox ESR policy say the browsers keep it.
    struct Case {
        // Three cases: a build-tree program with nothing installed, an installed program alone,
        // and an installed program whose prefix also carries the Chromium link and the Firefox ESR
        // policy.
        bool installed, chromium, firefox;
    } cases[] = {{false, false, false}, {true, false, false}, {true, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.installed << c.chromium << c.firefox);
        test::TempDir dir;
        const QString prefix = dir.file("usr");
        // The program's location decides where the installed extension is looked for: under
        // <prefix>/bin it is <prefix>/share/tovana/extension.
        const QString program = c.installed ? prefix + "/bin/tovana" : dir.file("build/src/app/tovana");
        WriteExecutable(program);
        if (c.installed)
            WriteManifest(prefix + "/share/tovana/extension/chromium/manifest.json", "-");
        if (c.chromium) {
            QDir().mkpath(prefix + "/share/chromium/extensions");
            // The relative target resolves from share/chromium/extensions up two levels to
            // share/tovana/extension/chromium.
            QFile::link("../../tovana/extension/chromium",
                        prefix + "/share/chromium/extensions/tovana-capture");
        }
        if (c.firefox)
            WriteManifest(prefix + "/share/firefox-esr/distribution/policies.json", "-");
        const BridgeRegistration r =
            RegisterBrowserBridge(AppPaths::ForDataFolder(dir.file("data")), program, dir.file("home"));
        // For the build-tree program no installed extension folder is found, and an empty string
        // is returned.
        EXPECT_EQ(InstalledExtensionFolder(program),
                  c.installed ? prefix + "/share/tovana/extension" : QString());
        EXPECT_EQ(r.chromiumKeeps, c.chromium);
        EXPECT_EQ(r.firefoxKeeps, c.firefox);
        const QString report = RegistrationReport(r);
        // The report points to the installed Chromium copy when there is one, and otherwise to the
        // copy written for the data folder.
        EXPECT_TRUE(
            report.contains(c.installed ? prefix + "/share/tovana/extension/chromium" : r.chromiumExtension));
        // Each package line appears exactly when its Chromium link or Firefox ESR policy exists.
        // The Firefox removal warning below appears in every case.
        EXPECT_EQ(report.contains("安装包已把灵犀快印装入Chromium"), c.chromium);
        EXPECT_EQ(report.contains("安装包已为Firefox ESR安装灵犀快印"), c.firefox);
        // Firefox without the package's policy forgets the extension: the report says so.
        EXPECT_TRUE(report.contains("临时载入的扩展在Firefox关闭后即被移除"));
    }
}
