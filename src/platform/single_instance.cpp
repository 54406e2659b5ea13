#include "platform/single_instance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QPointer>
#include <QThread>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "common/handoff_file.h"
#include "common/errors.h"

namespace tovana::platform {
namespace {

constexpr qint64 kMaxLine = 64;

QString UnsafeFolderMessage(const QString& folder) {
    return QStringLiteral(
               "存放程序运行信息的文件夹“%1”不安全（不属于当前用户，或其他用户可以访问），程序无法运行。\n"
               "请删除该文件夹，或将它改为只有当前用户可以访问（权限 0700）。")
        .arg(folder);
}

// True when the folder is a real folder (not a link) of this user that nobody else can use.
bool IsPrivateFolder(const QByteArray& path) {
    struct stat st;
    if (::lstat(path.constData(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 0077) == 0;
}

// Reads one line ending in "\n" (at most kMaxLine bytes); empty on failure.
QByteArray ReadLine(QLocalSocket& socket, int timeoutMs) {
    QByteArray line;
    QElapsedTimer timer;
    timer.start();
    while (!line.endsWith('\n')) {
        if (socket.bytesAvailable() == 0) {
            const int left =
                timeoutMs < 0 ? -1 : static_cast<int>(qMax<qint64>(0, timeoutMs - timer.elapsed()));
            if (left == 0 || !socket.waitForReadyRead(left))
                return {};
        }
        char c;
        while (socket.bytesAvailable() > 0 && socket.getChar(&c)) {
            line.append(c);
            if (c == '\n')
                break;
            if (line.size() > kMaxLine)
                return {};
        }
    }
    line.chop(1);
    return line;
}

}  // namespace

QString PrivateRuntimeFolder() {
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    struct stat st;
    // Unset, relative, or naming nothing at all (a session without one): our own folder.
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder) ||
        (::lstat(QFile::encodeName(folder).constData(), &st) != 0 && errno == ENOENT)) {
        // Never the shared temporary folder, where another user could take the name first.
        folder = QDir::homePath() + QStringLiteral("/.cache/tovana-runtime");
        QDir().mkpath(QDir::homePath() + QStringLiteral("/.cache"));
        if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST)
            throw AppError(UnsafeFolderMessage(folder));
    }
    folder = QDir::cleanPath(folder);
    if (!IsPrivateFolder(QFile::encodeName(folder)))
        throw AppError(UnsafeFolderMessage(folder));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder));
    return folder;
}

long long PeerUserId(int socketDescriptor) {
    struct ucred cred = {};
    socklen_t size = sizeof cred;
    if (socketDescriptor < 0 || ::getsockopt(socketDescriptor, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0)
        return -1;
    return static_cast<long long>(cred.uid);
}

QString InstanceKey(const QString& dataFolder) {
    const QString canonical = QDir(dataFolder).canonicalPath().isEmpty() ? QDir(dataFolder).absolutePath()
                                                                         : QDir(dataFolder).canonicalPath();
    const QByteArray id = QByteArray::number(static_cast<qulonglong>(::getuid())) + '\n' + canonical.toUtf8();
    return PrivateRuntimeFolder() + QStringLiteral("/tovana-") +
           QString::fromLatin1(QCryptographicHash::hash(id, QCryptographicHash::Sha256).toHex().left(24));
}

InstanceAddress InstanceSocket(const QString& key) {
    // The path when it fits a local socket's address; otherwise the same name without its
    // folder in the abstract namespace, where only the peer's user id (checked by both ends)
    // tells who is on the other side.
    if (QFile::encodeName(key).size() <= kMaxSocketPath)
        return {key, false};
    return {QStringLiteral("tovana-%1-%2").arg(::getuid()).arg(QFileInfo(key).fileName().mid(7)), true};
}

SingleInstance::SingleInstance(const QString& dataFolder, QObject* parent)
    : QObject(parent), key_(InstanceKey(dataFolder)) {}

SingleInstance::~SingleInstance() {
    release();
}

bool SingleInstance::acquire() {
    if (lock_)
        return true;
    auto lock = std::make_unique<QLockFile>(key_ + QStringLiteral(".lock"));
    lock->setStaleLockTime(0);  // a lock is stale only when its process is gone
    if (!lock->tryLock(0))
        return false;
    // We hold the lock, so a socket of that name is a leftover of a crashed run.
    const InstanceAddress address = InstanceSocket(key_);
    auto server = std::make_unique<QLocalServer>();
    if (address.abstractNamespace) {
        server->setSocketOptions(QLocalServer::AbstractNamespaceOption);
    } else {
        QLocalServer::removeServer(address.name);
        server->setSocketOptions(QLocalServer::UserAccessOption);
    }
    if (!server->listen(address.name)) {
        // Holding the lock without the socket would leave later starts nobody to talk to.
        const QString reason = server->errorString();
        lock->unlock();
        throw AppError(QStringLiteral("无法建立程序之间的通信（%1）：%2")
                           .arg(address.abstractNamespace ? QStringLiteral("@") + address.name
                                                          : QDir::toNativeSeparators(address.name),
                                reason));
    }
    connect(server.get(), &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
    lock_ = std::move(lock);
    server_ = std::move(server);
    return true;
}

void SingleInstance::release() {
    if (server_) {
        server_->close();
        server_.reset();
    }
    if (lock_) {
        lock_->unlock();
        lock_.reset();
    }
}

void SingleInstance::onNewConnection() {
    while (server_ && server_->hasPendingConnections()) {
        QLocalSocket* socket = server_->nextPendingConnection();
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // Only a process of this user may hand anything over.
        if (PeerUserId(static_cast<int>(socket->socketDescriptor())) != static_cast<long long>(::getuid())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto reading = std::make_shared<QMetaObject::Connection>();
        *reading = connect(socket, &QLocalSocket::readyRead, this, [this, socket, reading] {
            if (!socket->canReadLine() && socket->bytesAvailable() <= kMaxLine)
                return;
            const QByteArray line = socket->readLine(kMaxLine + 1).trimmed();
            // One request per connection; the handler runs from the event loop, not inside
            // this signal, and may take long (a capture shows windows): the other side may
            // give up meanwhile, and its socket is then gone.
            QObject::disconnect(*reading);
            QMetaObject::invokeMethod(
                this, [this, guard = QPointer<QLocalSocket>(socket), line] { answer(guard, line); },
                Qt::QueuedConnection);
        });
    }
}

void SingleInstance::answer(QPointer<QLocalSocket> socket, const QByteArray& line) {
    QByteArray answer = "ERR\n";
    if (line == "SHOW") {
        if (activate_)
            activate_();
        answer = "OK\n";
    } else if (line.startsWith("STAMP ")) {
        const QString stamp = QString::fromLatin1(line.mid(6));
        if (IsValidStamp(stamp)) {
            if (deferred_) {
                deferred_(stamp, [socket] { reply(socket, "OK\n"); });
                return;
            }
            if (handler_)
                handler_(stamp);
            answer = "OK\n";
        }
    }
    reply(socket, answer);
}

void SingleInstance::reply(const QPointer<QLocalSocket>& socket, const QByteArray& answer) {
    if (!socket || socket->state() != QLocalSocket::ConnectedState)
        return;
    socket->write(answer);
    socket->flush();
    socket->disconnectFromServer();
}

HandOffResult SingleInstance::HandOff(const QString& dataFolder, const QString& stamp, int connectWaitMs,
                                      int answerWaitMs) {
    if (!stamp.isEmpty() && !IsValidStamp(stamp))
        return HandOffResult::InvalidStamp;
    const InstanceAddress address = InstanceSocket(InstanceKey(dataFolder));
    QLocalSocket socket;
    if (address.abstractNamespace)
        socket.setSocketOptions(QLocalSocket::AbstractNamespaceOption);
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        socket.connectToServer(address.name);
        if (socket.waitForConnected(1000))
            break;
        if (timer.elapsed() >= connectWaitMs)
            return HandOffResult::NoInstance;
        QThread::msleep(100);
    }
    // The stamp names a file of the user's captured order: never to another user.
    if (PeerUserId(static_cast<int>(socket.socketDescriptor())) != static_cast<long long>(::getuid()))
        return HandOffResult::WrongPeer;
    socket.write(stamp.isEmpty() ? QByteArray("SHOW\n") : "STAMP " + stamp.toLatin1() + '\n');
    if (!socket.waitForBytesWritten(5000))
        return HandOffResult::NoInstance;
    QElapsedTimer answerTimer;
    answerTimer.start();
    const QByteArray answer = ReadLine(socket, answerWaitMs);
    if (answer == "OK")
        return HandOffResult::Done;
    if (answer == "ERR")
        return HandOffResult::Refused;
    // Still connected after the whole wait: the running program is busy or hangs.
    if (answerTimer.elapsed() >= answerWaitMs && socket.state() == QLocalSocket::ConnectedState)
        return HandOffResult::Stuck;
    return HandOffResult::NoInstance;
}

}  // namespace tovana::platform
