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

// How a written stamp reached the program: handed to the running one, or the program started
// with it; or it did not, and `error` says why.
struct Delivery {
    enum class Kind { Handed, Started, Failed };
    Kind kind = Kind::Failed;
    QString error;

    static Delivery Failure(const QString& why) { return {Kind::Failed, why}; }
};
using StampDelivery = std::function<Delivery(const QString& stamp)>;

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
    QStringList browsers;        // the browsers found and registered
    QStringList manifests;       // the host manifests written
    QStringList kept;            // manifests left naming another data folder
    QString launcher;            // the script the browsers start
    QString chromiumExtension;   // the unpacked extension for Chromium, Chrome and Edge
    QString firefoxExtension;    // the same for Firefox
    QString installedExtension;  // the package's extension folder, when installed
    bool chromiumKeeps = false;  // the package loads the extension into Debian's Chromium
    bool firefoxKeeps = false;   // the package installs the extension into Firefox ESR
};

// Which of the user's host manifests a registration writes. The manifests decide which
// data folder receives the captures of every browser of the user.
enum class ManifestUpdate {
    None,     // only the data folder's own launcher and extension copy (another data folder)
    Refresh,  // the default data folder's start: writes missing manifests and those naming
              // this folder or a launcher that is gone; keeps those naming another data folder
    Take,     // "更新IE右键菜单": every manifest names this data folder
};

// Writes the host launcher into the data folder, copies the unpacked extension into its
// extension/, and writes the host manifests for the browsers found under `home` (or on the
// PATH) as `update` says. Raises AppError when a file cannot be written.
BridgeRegistration RegisterBrowserBridge(const AppPaths& paths, const QString& programPath,
                                         const QString& home, ManifestUpdate update = ManifestUpdate::Take);

// The default data folder of the program at `programPath` (where a start without
// --data-dir goes, and where the installed native host sends the captures).
QString DefaultDataFolder(const QString& programPath);
bool IsDefaultDataFolder(const AppPaths& paths, const QString& programPath);

// The question "更新IE右键菜单" asks before a data folder other than the default one takes
// the user's host manifests.
QString TakeManifestsQuestion(const AppPaths& paths, const QString& programPath);

// The extension folder of the installed package beside the program
// (<prefix>/share/tovana/extension for <prefix>/bin/tovana); empty when not installed.
QString InstalledExtensionFolder(const QString& programPath);

// The report of "更新IE右键菜单".
QString RegistrationReport(const BridgeRegistration& registration);

}  // namespace tovana::platform
