#pragma once
// One running program per user and data folder. The first process holds a lock file and
// listens on a local socket only its user can reach; a later start with a capture stamp
// hands the stamp over and waits until the running program has finished with it.
#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace tovana::platform {

// A capture stamp is 1 to 20 decimal digits; nothing else is ever passed on or read.
bool IsValidStamp(const QString& stamp);

// The socket name and lock file of a data folder for the current user.
QString InstanceKey(const QString& dataFolder);

enum class HandOffResult {
    Done,          // the running program took the stamp and answered
    Refused,       // the running program refused the stamp
    InvalidStamp,  // the stamp is not 1–20 digits: nothing was sent
    NoInstance,    // nobody answered
};

class SingleInstance : public QObject {
    Q_OBJECT
  public:
    explicit SingleInstance(const QString& dataFolder, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when this process is now the running instance (it holds the lock and listens).
    // False when another process holds it.
    bool acquire();

    // Gives up the lock and the socket (before a restart, or at the end).
    void release();

    bool isPrimary() const { return lock_ != nullptr; }

    // Runs for each stamp a later start hands over, on this thread; the later start gets
    // its answer when the handler has returned.
    void setHandler(std::function<void(const QString& stamp)> handler) { handler_ = std::move(handler); }

    // In a later start: sends the stamp to the running instance of the data folder and
    // waits for its answer (no time limit: the capture may print). `connectWaitMs` is how
    // long to keep trying to reach a running instance that is still starting.
    static HandOffResult HandOff(const QString& dataFolder, const QString& stamp, int connectWaitMs = 5000);

  private:
    void onNewConnection();

    QString key_;
    std::unique_ptr<QLockFile> lock_;
    std::unique_ptr<QLocalServer> server_;
    std::function<void(const QString&)> handler_;
};

}  // namespace tovana::platform
