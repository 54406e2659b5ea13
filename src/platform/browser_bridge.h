#pragma once
// The bridge between the browser extension "灵犀快印(青禾软件)" and the program: the
// native-messaging host (`tovana --native-host`, started by the browser) that turns the
// extension's message into a hand-off file and hands its stamp to the program, and the
// registration of that host and of the unpacked extension for the browsers of this user.
#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <functional>

#include "common/app_paths.h"

namespace tovana::platform {

// The host's name in the browsers' manifests and the extension that may call it (the
// Chromium id follows from the extension's pinned key; Firefox's is set in its manifest).
QString NativeHostName();       // "com.tovana.capture"
QString ChromiumExtensionId();  // "fiablangfdaahghkkpcojkghaddkdhkc"
QString FirefoxExtensionId();   // "lingxi-capture@tovana.local"

// The largest message the host takes (the browser's own limit).
constexpr quint32 kMaxNativeMessage = 64u * 1024 * 1024;

// One message of the native-messaging protocol: a 4-byte length in the machine's byte
// order, then that many bytes of UTF-8 JSON.
enum class MessageRead { Ok, End, TooLarge, Broken };
MessageRead ReadNativeMessage(int fd, QByteArray* message, quint32 maxBytes = kMaxNativeMessage);
bool WriteNativeMessage(int fd, const QByteArray& json);

// Whether the browser started the host for our extension: Chromium passes the caller's
// origin "chrome-extension://ID/", Firefox the manifest's path and the extension's id.
bool IsOurExtension(const QStringList& hostArguments);

// How a written stamp reaches the program: "handed" to the running one, "started" with it,
// or an error text.
using StampDelivery = std::function<QString(const QString& stamp)>;

// Handles one message {"type":"capture","nickname":…,"list":…,"detail":…}: writes the
// hand-off file into `tmpFolder` (never over an existing one) and delivers its stamp.
// Returns the reply {"ok":true,"stamp":…,"delivery":…} or {"ok":false,"error":…}.
QJsonObject HandleHostMessage(const QByteArray& message, const QString& tmpFolder,
                              const StampDelivery& deliver);

// The host's main loop on standard input and output; returns the exit code.
// `arguments` are those after "--native-host" and the data-folder option.
int RunNativeHost(const QStringList& arguments, const AppPaths& paths, const QString& programPath);

// What the registration wrote.
struct BridgeRegistration {
    QStringList browsers;       // the browsers found and registered
    QStringList manifests;      // the host manifests written
    QString launcher;           // the script the browsers start
    QString chromiumExtension;  // the unpacked extension for Chromium, Chrome and Edge
    QString firefoxExtension;   // the same for Firefox
};

// Writes the host launcher and the host manifests for the browsers found under `home` (or
// on the PATH), and copies the unpacked extension into the data folder's extension/.
// Raises AppError when a file cannot be written.
BridgeRegistration RegisterBrowserBridge(const AppPaths& paths, const QString& programPath,
                                         const QString& home);

// The report of "更新IE右键菜单".
QString RegistrationReport(const BridgeRegistration& registration);

}  // namespace tovana::platform
