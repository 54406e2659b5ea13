#include "platform/single_instance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#include <unistd.h>

namespace tovana::platform {
namespace {

constexpr qint64 kMaxLine = 64;

QString RuntimeFolder() {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    return dir;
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

bool IsValidStamp(const QString& stamp) {
    if (stamp.isEmpty() || stamp.size() > 20)
        return false;
    for (QChar c : stamp)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

QString InstanceKey(const QString& dataFolder) {
    const QString canonical = QDir(dataFolder).canonicalPath().isEmpty() ? QDir(dataFolder).absolutePath()
                                                                         : QDir(dataFolder).canonicalPath();
    const QByteArray id = QByteArray::number(static_cast<qulonglong>(::getuid())) + '\n' + canonical.toUtf8();
    return QStringLiteral("tovana-") +
           QString::fromLatin1(QCryptographicHash::hash(id, QCryptographicHash::Sha256).toHex().left(24));
}

SingleInstance::SingleInstance(const QString& dataFolder, QObject* parent)
    : QObject(parent), key_(InstanceKey(dataFolder)) {}

SingleInstance::~SingleInstance() {
    release();
}

bool SingleInstance::acquire() {
    if (lock_)
        return true;
    auto lock =
        std::make_unique<QLockFile>(RuntimeFolder() + QLatin1Char('/') + key_ + QStringLiteral(".lock"));
    lock->setStaleLockTime(0);  // a lock is stale only when its process is gone
    if (!lock->tryLock(0))
        return false;
    // We hold the lock, so a socket of that name is a leftover of a crashed run.
    QLocalServer::removeServer(key_);
    auto server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(key_))
        return false;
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
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine() && socket->bytesAvailable() <= kMaxLine)
                return;
            const QByteArray line = socket->readLine(kMaxLine + 1).trimmed();
            QByteArray answer = "ERR\n";
            if (line.startsWith("STAMP ")) {
                const QString stamp = QString::fromLatin1(line.mid(6));
                if (IsValidStamp(stamp)) {
                    if (handler_)
                        handler_(stamp);
                    answer = "OK\n";
                }
            }
            socket->write(answer);
            socket->flush();
            socket->disconnectFromServer();
        });
    }
}

HandOffResult SingleInstance::HandOff(const QString& dataFolder, const QString& stamp, int connectWaitMs) {
    if (!IsValidStamp(stamp))
        return HandOffResult::InvalidStamp;
    const QString key = InstanceKey(dataFolder);
    QLocalSocket socket;
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        socket.connectToServer(key);
        if (socket.waitForConnected(1000))
            break;
        if (timer.elapsed() >= connectWaitMs)
            return HandOffResult::NoInstance;
        QThread::msleep(100);
    }
    socket.write("STAMP " + stamp.toLatin1() + '\n');
    if (!socket.waitForBytesWritten(5000))
        return HandOffResult::NoInstance;
    const QByteArray answer = ReadLine(socket, -1);
    if (answer == "OK")
        return HandOffResult::Done;
    if (answer == "ERR")
        return HandOffResult::Refused;
    return HandOffResult::NoInstance;
}

}  // namespace tovana::platform
