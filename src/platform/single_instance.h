#pragma once
// One running program per user and data folder. The first process holds a lock file and
// listens on a local socket, both in the user's private runtime folder; both ends check
// that the other side runs as the same user. A later start with a capture stamp hands the
// stamp over and waits (bounded) until the running program has finished with it; a later
// start without one asks the running program to come to the front.
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

namespace tovana::platform {

// The user's private folder for sockets and locks: $XDG_RUNTIME_DIR when it names a folder,
// else ~/.cache/tovana-runtime, made with mode 0700 when missing. Either must be a real folder
// (no symbolic link) owned by the user with no access for others; otherwise AppError
// says which folder is unsafe. The result is also set as XDG_RUNTIME_DIR of the process.
QString PrivateRuntimeFolder();

// The socket name of a data folder for the current user (a name inside
// PrivateRuntimeFolder(); the lock file is the same path with ".lock").
QString InstanceKey(const QString& dataFolder);

// The longest path the address of a local socket holds (its 108 bytes with the terminator).
constexpr int kMaxSocketPath = 107;

// Where the socket of an instance key is: the key's path when it fits, else a name in the
// abstract namespace (the user's id and the key's hash).
struct InstanceAddress {
    QString name;
    bool abstractNamespace = false;
};
InstanceAddress InstanceSocket(const QString& key);

// How long a later start waits for the running program to finish with a stamp (a capture
// with its printing takes at most a minute).
constexpr int kHandOffAnswerWaitMs = 90000;

enum class HandOffResult {
    Done,          // the running program took the stamp (or came to the front) and answered
    Refused,       // the running program refused the stamp
    InvalidStamp,  // the stamp is not 1–20 digits: nothing was sent
    NoInstance,    // nobody answered
    Stuck,         // the running program took the request but did not answer in time
    WrongPeer,     // the socket is held by another user: nothing was sent
};

class SingleInstance : public QObject {
    Q_OBJECT
  public:
    explicit SingleInstance(const QString& dataFolder, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when this process is now the running instance (it holds the lock and listens).
    // False when another process holds it. Raises AppError, saying why, when the lock was
    // free but the socket cannot be set up.
    bool acquire();

    // Gives up the lock and the socket (before a restart, or at the end).
    void release();

    bool isPrimary() const { return lock_ != nullptr; }

    // Runs for each stamp a later start hands over, on this thread; the later start gets
    // its answer when the handler has returned.
    void setHandler(std::function<void(const QString& stamp)> handler) { handler_ = std::move(handler); }
    // The same, answering the later start only when `answer` is called (a capture that waits
    // for the bill on screen answers once it has run). Takes the place of setHandler's.
    using Answer = std::function<void()>;
    void setDeferredHandler(std::function<void(const QString& stamp, Answer answer)> handler) {
        deferred_ = std::move(handler);
    }
    // Runs when a later start without a stamp asks the program to come to the front.
    void setActivateHandler(std::function<void()> handler) { activate_ = std::move(handler); }

    // In a later start: sends the stamp (an empty stamp: the request to come to the front)
    // to the running instance of the data folder and waits up to `answerWaitMs` for its
    // answer. `connectWaitMs` is how long to keep trying to reach a running instance that
    // is still starting.
    static HandOffResult HandOff(const QString& dataFolder, const QString& stamp, int connectWaitMs = 5000,
                                 int answerWaitMs = kHandOffAnswerWaitMs);

  private:
    void onNewConnection();
    void answer(QPointer<QLocalSocket> socket, const QByteArray& line);
    static void reply(const QPointer<QLocalSocket>& socket, const QByteArray& answer);

    QString key_;
    std::unique_ptr<QLockFile> lock_;
    std::unique_ptr<QLocalServer> server_;
    std::function<void(const QString&)> handler_;
    std::function<void(const QString&, Answer)> deferred_;
    std::function<void()> activate_;
};

// The user id of the process at the other end of a connected local socket; -1 when unknown.
long long PeerUserId(int socketDescriptor);

}  // namespace tovana::platform
