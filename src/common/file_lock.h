#pragma once
// A lock on a file shared by cooperating processes: many readers or one writer. It is an
// open-file-description lock (fcntl F_OFD_*): the kernel drops it when the process ends
// however it ends, and changing between shared and exclusive is atomic.
#include <QString>

namespace tovana {

class FileLock {
  public:
    enum class Mode { Unlocked, Shared, Exclusive };

    // The lock file is created (mode 0600) when first locked; it is never removed.
    explicit FileLock(QString path);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Takes (or changes to) the lock, waiting up to `waitMs` for other holders (0: try
    // once). False when it stays held by another process or the file cannot be opened;
    // a lock this object already held stays as it was then.
    bool lockShared(int waitMs);
    bool lockExclusive(int waitMs);
    // From exclusive to shared (always possible).
    void downgrade();
    void unlock();

    Mode mode() const { return mode_; }
    const QString& path() const { return path_; }
    // The open lock file, for the holder to keep a little state in (-1 when not open).
    int handle() const { return fd_; }

  private:
    bool lock(short type, int waitMs);

    QString path_;
    int fd_ = -1;
    Mode mode_ = Mode::Unlocked;
};

}  // namespace tovana
