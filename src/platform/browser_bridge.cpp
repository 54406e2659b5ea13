/*
 * Runs the browser side of order capture and registers it. Started as a native-messaging host,
 * RunNativeHost checks the caller and creates the data folder if needed. It then reads
 * length-prefixed JSON from standard input, and HandleHostMessage turns each capture into a
 * hand-off file. The stamp goes to a running instance or to a newly started program, and each
 * message gets one reply. RegisterBrowserBridge writes the launcher script and extension copies
 * into the data folder and, as ManifestUpdate says, points each detected browser's host manifest
 * at that launcher. RegistrationReport turns its result into the user's instructions.
 */
#include "platform/browser_bridge.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

#include <unistd.h>
#include <cerrno>
#include <cstring>

#include "common/errors.h"
#include "common/handoff_file.h"
#include "platform/data_folder.h"
#include "platform/single_instance.h"

namespace tovana::platform {
namespace {

// Reads exactly `size` bytes, retrying after EINTR and short reads. *atEnd is true only when the
// stream ends before the first byte, which is a clean end between messages. An end partway
// through, or a read error, returns false with *atEnd false.
bool ReadFully(int fd, char* buffer, size_t size, bool* atEnd) {
    size_t done = 0;
    *atEnd = false;
    while (done < size) {
        const ssize_t n = ::read(fd, buffer + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            *atEnd = n == 0 && done == 0;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Builds the error reply {"ok":false,"error":text} used by each failure path of the host.
QJsonObject Failure(const QString& text) {
    return {{QStringLiteral("ok"), false}, {QStringLiteral("error"), text}};
}

// Creates parent folders, replaces the file atomically through QSaveFile and raises AppError on
// any failure. Permissions are set only after the commit, and only when some are given.
void WriteFile(const QString& file, const QByteArray& contents, QFileDevice::Permissions permissions = {}) {
    QDir().mkpath(QFileInfo(file).absolutePath());
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(contents) != contents.size() || !out.commit())
        throw AppError(QStringLiteral("无法写入文件：") + file);
    if (permissions)
        QFile::setPermissions(file, permissions);
}

// Reads an extension file compiled into the program's resources; a missing one raises AppError,
// since the extension cannot be copied without it.
QByteArray ResourceBytes(const QString& name) {
    QFile f(QStringLiteral(":/extension/") + name);
    if (!f.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("程序中缺少浏览器扩展的文件：") + name);
    return f.readAll();
}

// A text for a POSIX shell between single quotes.
QString ShellQuoted(const QString& text) {
    // Each single quote becomes '\'' (close, escaped quote, reopen), so it's becomes 'it'\''s' and
    // the shell reads one literal word.
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// One supported browser. configFolder and programs decide whether it counts as installed, and
// hostFolder is where its host manifest goes. The firefox flag selects allowed_extensions instead
// of allowed_origins in that manifest.
struct Browser {
    const char* name;
    const char* configFolder;  // under the home folder
    const char* hostFolder;    // under the home folder
    QStringList programs;
    bool firefox;
};

QList<Browser> KnownBrowsers() {
    return {
        {"Chromium",
         ".config/chromium",
         ".config/chromium/NativeMessagingHosts",
         {"chromium", "chromium-browser"},
         false},
        {"Google Chrome",
         ".config/google-chrome",
         ".config/google-chrome/NativeMessagingHosts",
         {"google-chrome", "google-chrome-stable"},
         false},
        {"Microsoft Edge",
         ".config/microsoft-edge",
         ".config/microsoft-edge/NativeMessagingHosts",
         {"microsoft-edge", "microsoft-edge-stable"},
         false},
        {"Firefox", ".mozilla", ".mozilla/native-messaging-hosts", {"firefox", "firefox-esr"}, true},
    };
}

// Either an existing profile folder or any of its program names on the PATH is enough.
bool Installed(const Browser& b, const QString& home) {
    if (QFileInfo(QDir(home).filePath(QString::fromLatin1(b.configFolder))).isDir())
        return true;
    for (const QString& program : b.programs)
        if (!QStandardPaths::findExecutable(program).isEmpty())
            return true;
    return false;
}

// Whether the host manifest `file` names the launcher of a data folder other than the one
// of `launcher`, and that launcher is still there.
bool NamesAnotherDataFolder(const QString& file, const QString& launcher) {
    QFile f(file);
    // Manifests over 64 KiB, and missing or unreadable files, count as not naming another folder,
    // so the caller overwrites them.
    if (f.size() > 64 * 1024 || !f.open(QIODevice::ReadOnly))
        return false;
    const QString path =
        QJsonDocument::fromJson(f.read(64 * 1024)).object().value(QStringLiteral("path")).toString();
    // A manifest with no path, or one naming this very launcher, is free to be rewritten.
    if (path.isEmpty() || QFileInfo(path).absoluteFilePath() == QFileInfo(launcher).absoluteFilePath())
        return false;
    const QFileInfo target(path);
    // Only a path shaped like another data folder's launcher (native-host/tovana-native-host) that
    // still exists is kept; a dangling or foreign path is replaced.
    return target.fileName() == QLatin1String("tovana-native-host") &&
           target.dir().dirName() == QLatin1String("native-host") && target.isFile();
}

QString CanonicalFolder(const QString& folder) {
    // canonicalPath is empty for a folder that does not exist, so the cleaned absolute path is
    // compared instead.
    const QString canonical = QDir(folder).canonicalPath();
    return canonical.isEmpty() ? QDir::cleanPath(QDir(folder).absolutePath()) : canonical;
}

}  // namespace

QString DefaultDataFolder(const QString& programPath) {
    // Resolves without an explicit folder from the program's own folder, so TOVANA_HOME and an
    // existing database beside the program both change the answer.
    return ResolveDataFolder(QString(), QFileInfo(programPath).absolutePath());
}

bool IsDefaultDataFolder(const AppPaths& paths, const QString& programPath) {
    // Canonical forms let symbolic links and paths like a/../b compare equal to the folder they
    // reach.
    return CanonicalFolder(paths.appPath) == CanonicalFolder(DefaultDataFolder(programPath));
}

QString TakeManifestsQuestion(const AppPaths& paths, const QString& programPath) {
    return QStringLiteral(
               "当前的数据文件夹不是默认数据文件夹。\n"
               "继续后，浏览器中的灵犀快印会把订单送到当前的数据文件夹：\n%1\n"
               "而不再送到默认数据文件夹：\n%2\n\n是否继续？")
        .arg(QDir::toNativeSeparators(QDir::cleanPath(paths.appPath)),
             QDir::toNativeSeparators(DefaultDataFolder(programPath)));
}

QString InstalledExtensionFolder(const QString& programPath) {
    const QFileInfo program(programPath);
    // Only a program inside a folder named bin can belong to an installed package. For
    // /usr/bin/tovana the folder checked is /usr/share/tovana/extension, and it is accepted only
    // when its chromium/manifest.json exists.
    if (program.absoluteDir().dirName() != QLatin1String("bin"))
        return {};
    const QString folder =
        QDir::cleanPath(program.absolutePath() + QStringLiteral("/../share/tovana/extension"));
    return QFileInfo::exists(folder + QStringLiteral("/chromium/manifest.json")) ? folder : QString();
}

QString NativeHostName() {
    return QStringLiteral("com.tovana.capture");
}
QString ChromiumExtensionId() {
    return QStringLiteral("fiablangfdaahghkkpcojkghaddkdhkc");
}
QString FirefoxExtensionId() {
    return QStringLiteral("lingxi-capture@tovana.local");
}

MessageRead ReadNativeMessage(int fd, QByteArray* message, quint32 maxBytes) {
    quint32 length = 0;
    bool atEnd = false;
    // The length prefix is read straight into a quint32, so it is taken in the machine's byte
    // order, as the protocol uses.
    if (!ReadFully(fd, reinterpret_cast<char*>(&length), sizeof length, &atEnd))
        return atEnd ? MessageRead::End : MessageRead::Broken;
    // The limit is checked before any allocation, which leaves the oversized body unread in the
    // stream.
    if (length > maxBytes)
        return MessageRead::TooLarge;
    message->resize(static_cast<qsizetype>(length));
    // A zero length gives an empty message with Ok; a body cut short is Broken.
    if (length > 0 && !ReadFully(fd, message->data(), length, &atEnd))
        return MessageRead::Broken;
    return MessageRead::Ok;
}

bool WriteNativeMessage(int fd, const QByteArray& json) {
    const quint32 length = static_cast<quint32>(json.size());
    // The frame is the native-order length followed by the JSON. The loop retries EINTR and
    // partial writes, and any other failure returns false.
    QByteArray frame(reinterpret_cast<const char*>(&length), sizeof length);
    frame += json;
    qsizetype done = 0;
    while (done < frame.size()) {
        const ssize_t n = ::write(fd, frame.constData() + done, static_cast<size_t>(frame.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

bool IsOurExtension(const QStringList& hostArguments) {
    // One argument must match exactly: either the Chromium origin with its trailing slash, or the
    // Firefox id.
    const QString origin = QStringLiteral("chrome-extension://") + ChromiumExtensionId() + QLatin1Char('/');
    for (const QString& a : hostArguments)
        if (a == origin || a == FirefoxExtensionId())
            return true;
    return false;
}

QJsonObject HandleHostMessage(const QByteArray& message, const QString& tmpFolder,
                              const StampDelivery& deliver) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(message, &error);
    // Invalid JSON, a non-object, a wrong type and a missing or non-string field all get the same
    // unrecognised-data reply.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return Failure(QStringLiteral("灵犀快印收到的数据无法识别。"));
    const QJsonObject o = doc.object();
    if (o.value(QStringLiteral("type")).toString() != QLatin1String("capture") ||
        !o.value(QStringLiteral("nickname")).isString() || !o.value(QStringLiteral("list")).isString() ||
        !o.value(QStringLiteral("detail")).isString())
        return Failure(QStringLiteral("灵犀快印收到的数据无法识别。"));
    QString stamp;
    // A failure to write the hand-off file becomes an error reply instead of ending the host, so
    // the extension can show why.
    try {
        stamp = WriteHandOffFile(tmpFolder, EncodeHandOff(o.value(QStringLiteral("nickname")).toString(),
                                                          o.value(QStringLiteral("list")).toString(),
                                                          o.value(QStringLiteral("detail")).toString()));
    } catch (const AppError& e) {
        return Failure(e.message());
    }
    // Delivery runs only after the file was written, so the stamp passed on names a file that
    // exists.
    const Delivery delivery = deliver(stamp);
    if (delivery.kind == Delivery::Kind::Failed)
        return Failure(delivery.error);
    // The extension reads "handed" or "started".
    return {{QStringLiteral("ok"), true},
            {QStringLiteral("stamp"), stamp},
            {QStringLiteral("delivery"),
             delivery.kind == Delivery::Kind::Handed ? QStringLiteral("handed") : QStringLiteral("started")}};
}

int RunNativeHost(const QStringList& arguments, const AppPaths& paths, const QString& programPath) {
    // A caller that is not the expected extension gets one error reply and exit code 1 before any
    // message is read.
    if (!IsOurExtension(arguments)) {
        WriteNativeMessage(STDOUT_FILENO, QJsonDocument(Failure(QStringLiteral("调用者不是灵犀快印扩展。")))
                                              .toJson(QJsonDocument::Compact));
        return 1;
    }
    const QString dataFolder = paths.appPath;
    // A user who captures before the program ever ran: the data folder is made as the
    // program's first start would make it, so that the start with the stamp finds it.
    if (!QFileInfo::exists(dataFolder)) {
        try {
            PrepareDataFolder(paths);
        } catch (const AppError& e) {
            WriteNativeMessage(STDOUT_FILENO,
                               QJsonDocument(Failure(e.message())).toJson(QJsonDocument::Compact));
            return 1;
        }
    }
    // Maps each hand-off outcome to a Delivery; only NoInstance falls through to starting the
    // program. dataFolder and programPath are captured by reference and live until this function
    // returns.
    const StampDelivery deliver = [&](const QString& stamp) -> Delivery {
        switch (SingleInstance::HandOff(dataFolder, stamp, 0)) {
            case HandOffResult::Done:
                return {Delivery::Kind::Handed, {}};
            case HandOffResult::Refused:
            case HandOffResult::InvalidStamp:
                return Delivery::Failure(QStringLiteral("青禾软件没有接受灵犀快印的请求。"));
            case HandOffResult::Stuck:
                return Delivery::Failure(
                    QStringLiteral("青禾软件收到了灵犀快印的请求，但长时间没有完成，请查看青禾软件的窗口。"));
            case HandOffResult::WrongPeer:
                return Delivery::Failure(
                    QStringLiteral("另一个用户的程序占用了青禾软件的通信通道，灵犀快印的请求没有发出。"));
            case HandOffResult::NoInstance:
                break;
        }
        // Nobody runs: the program starts with the stamp (a start that finds another
        // instance after all hands the stamp over itself).
        if (QProcess::startDetached(programPath, {QStringLiteral("--data-dir"), dataFolder, stamp}))
            return {Delivery::Kind::Started, {}};
        // A failed start reports the program path, so the user sees what could not be run.
        return Delivery::Failure(QStringLiteral("无法启动青禾软件：") + programPath);
    };
    // Gives one reply per message until the browser closes standard input, which ends the host
    // with 0.
    for (;;) {
        QByteArray message;
        const MessageRead read = ReadNativeMessage(STDIN_FILENO, &message);
        if (read == MessageRead::End)
            return 0;
        // After TooLarge the unread body would be taken as the next length, so the host replies
        // once and stops.
        if (read == MessageRead::TooLarge) {
            WriteNativeMessage(STDOUT_FILENO,
                               QJsonDocument(Failure(QStringLiteral("灵犀快印的数据超过了64MB，无法处理。")))
                                   .toJson(QJsonDocument::Compact));
            return 1;
        }
        // A broken frame gets no reply, since the stream can no longer be split into messages.
        if (read == MessageRead::Broken)
            return 1;
        const QJsonObject reply = HandleHostMessage(message, paths.tmpPath, deliver);
        // A failed reply write ends the host with 1.
        if (!WriteNativeMessage(STDOUT_FILENO, QJsonDocument(reply).toJson(QJsonDocument::Compact)))
            return 1;
    }
}

BridgeRegistration RegisterBrowserBridge(const AppPaths& paths, const QString& programPath,
                                         const QString& home, ManifestUpdate update) {
    BridgeRegistration r;
    const QDir data(paths.appPath);
    // The browsers start a program without arguments of our choosing: a small script
    // starts this program as the host of this data folder.
    r.launcher = data.filePath(QStringLiteral("native-host/tovana-native-host"));
    // "$@" passes the browser's own arguments through, including the caller's origin or extension
    // id, so that IsOurExtension can see them. Both paths are shell-quoted so spaces or quotes in
    // them stay literal. The script is rewritten on every call as owner-only and executable.
    const QString script = QStringLiteral(
                               "#!/bin/sh\n# Written by the program at every start: the browsers' "
                               "native-messaging host.\nexec ") +
                           ShellQuoted(QFileInfo(programPath).absoluteFilePath()) +
                           QStringLiteral(" --native-host --data-dir ") + ShellQuoted(paths.appPath) +
                           QStringLiteral(" \"$@\"\n");
    WriteFile(r.launcher, script.toUtf8(),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    r.chromiumExtension = data.filePath(QStringLiteral("extension/chromium"));
    r.firefoxExtension = data.filePath(QStringLiteral("extension/firefox"));
    // background.js and content.js are shared by both browser families; only the manifest differs,
    // and the Firefox copy takes manifest.firefox.json.
    for (const char* file : {"background.js", "content.js"}) {
        const QByteArray bytes = ResourceBytes(QString::fromLatin1(file));
        WriteFile(r.chromiumExtension + QLatin1Char('/') + QString::fromLatin1(file), bytes);
        WriteFile(r.firefoxExtension + QLatin1Char('/') + QString::fromLatin1(file), bytes);
    }
    WriteFile(r.chromiumExtension + QStringLiteral("/manifest.json"),
              ResourceBytes(QStringLiteral("manifest.json")));
    WriteFile(r.firefoxExtension + QStringLiteral("/manifest.json"),
              ResourceBytes(QStringLiteral("manifest.firefox.json")));

    const QString installed = InstalledExtensionFolder(programPath);
    if (!installed.isEmpty()) {
        r.installedExtension = installed;
        // Three levels up from <prefix>/share/tovana/extension is <prefix>, where the package's
        // own browser installs are looked for.
        const QDir prefix(installed + QStringLiteral("/../../.."));
        r.chromiumKeeps = QFileInfo::exists(
            prefix.filePath(QStringLiteral("share/chromium/extensions/tovana-capture/manifest.json")));
        r.firefoxKeeps = QFileInfo::exists(
            prefix.filePath(QStringLiteral("share/firefox-esr/distribution/policies.json")));
    }

    // None stops after the data folder's own files and leaves every user manifest untouched.
    if (update == ManifestUpdate::None)
        return r;
    for (const Browser& b : KnownBrowsers()) {
        if (!Installed(b, home))
            continue;
        // The manifest names the host, points at this data folder's launcher and admits only the
        // one extension.
        QJsonObject manifest{{QStringLiteral("name"), NativeHostName()},
                             {QStringLiteral("description"), QStringLiteral("灵犀快印(青禾软件)")},
                             {QStringLiteral("path"), r.launcher},
                             {QStringLiteral("type"), QStringLiteral("stdio")}};
        if (b.firefox)
            manifest.insert(QStringLiteral("allowed_extensions"), QJsonArray{FirefoxExtensionId()});
        else
            manifest.insert(
                QStringLiteral("allowed_origins"),
                QJsonArray{QStringLiteral("chrome-extension://") + ChromiumExtensionId() + QLatin1Char('/')});
        // For example <home>/.mozilla/native-messaging-hosts/com.tovana.capture.json for the
        // Firefox entry.
        const QString file = QDir(home).filePath(QString::fromLatin1(b.hostFolder)) + QLatin1Char('/') +
                             NativeHostName() + QStringLiteral(".json");
        // Only Refresh keeps manifests that name another live data folder, while Take overwrites
        // them. A kept file is listed in kept but not in browsers or manifests.
        if (update == ManifestUpdate::Refresh && NamesAnotherDataFolder(file, r.launcher)) {
            r.kept << file;
            continue;
        }
        WriteFile(file, QJsonDocument(manifest).toJson(QJsonDocument::Indented));
        r.browsers << QString::fromLatin1(b.name);
        r.manifests << file;
    }
    return r;
}

QString RegistrationReport(const BridgeRegistration& r) {
    QString text = QStringLiteral("更新浏览器右键菜单成功！\n");
    // An empty browsers list gives the no-browser-found text, which also appears when every found
    // manifest was kept.
    if (r.browsers.isEmpty())
        text += QStringLiteral(
            "没有找到Chromium、Google Chrome、Microsoft Edge或Firefox浏览器，"
            "安装浏览器后请再次点击本菜单。\n");
    else
        text +=
            QStringLiteral("已为以下浏览器登记灵犀快印：") + r.browsers.join(QStringLiteral("、")) + u'\n';
    // The installed package's copy stays in place across upgrades; a build's run has only
    // the data folder's copy.
    const QString chromium = r.installedExtension.isEmpty()
                                 ? r.chromiumExtension
                                 : r.installedExtension + QStringLiteral("/chromium");
    const QString firefox = r.installedExtension.isEmpty()
                                ? r.firefoxExtension
                                : r.installedExtension + QStringLiteral("/firefox");
    text += QStringLiteral("\n");
    // With chromiumKeeps the package already supplies Chromium, so Chromium drops out of the list
    // of browsers that need a manual load.
    if (r.chromiumKeeps)
        text += QStringLiteral(
            "Chromium：本软件的安装包已把灵犀快印装入Chromium，重新启动Chromium后即可使用。\n");
    text += (r.chromiumKeeps ? QStringLiteral("Google Chrome、Microsoft Edge")
                             : QStringLiteral("Chromium、Google Chrome、Microsoft Edge")) +
            QStringLiteral(
                "：请加载一次灵犀快印扩展，之后浏览器会一直保留它：打开“扩展程序”页面，开启“开发者模式”，"
                "点击“加载已解压的扩展程序”，选择文件夹\n") +
            chromium + u'\n';
    // With firefoxKeeps the text first reports Firefox ESR as ready, then gives the temporary-load
    // steps for other Firefox versions. Otherwise those steps cover Firefox as a whole.
    if (r.firefoxKeeps)
        text += QStringLiteral(
            "Firefox ESR：本软件的安装包已为Firefox ESR安装灵犀快印，重新启动Firefox后即可使用。\n"
            "其他版本的Firefox：");
    else
        text += QStringLiteral("Firefox：");
    text +=
        QStringLiteral(
            "Firefox只能长期安装经过Mozilla签名的扩展，灵犀快印没有签名，只能临时载入：打开 about:debugging，"
            "点击“临时载入附加组件”，选择文件夹\n") +
        firefox +
        QStringLiteral(
            "\n中的 manifest.json。临时载入的扩展在Firefox关闭后即被移除，每次启动Firefox后都要重新载入；"
            "要长期使用，请改用Chromium") +
        (r.firefoxKeeps ? QStringLiteral("或Firefox ESR") : QString()) + QStringLiteral("。\n");
    text += QStringLiteral(
        "\n之后在淘宝“已卖出的宝贝”页面上右键单击买家的旺旺呢称，会看到菜单：\n灵犀快印(青禾软件)");
    return text;
}

}  // namespace tovana::platform
