/*
 * Implements FileLock with open-file-description locks over the whole file. lockShared and
 * lockExclusive return at once when that mode is already held. Otherwise they call lock(), which
 * opens the file on first use and retries every 20 ms until the wait runs out. mode_ changes only
 * after a successful call.
 */
#include "common/file_lock.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace tovana {

FileLock::FileLock(QString path) : path_(std::move(path)) {}

FileLock::~FileLock() {
    // The lock is released explicitly before the descriptor is closed.
    unlock();
    if (fd_ >= 0)
        ::close(fd_);
}

bool FileLock::lock(short type, int waitMs) {
    if (fd_ < 0) {
        fd_ = ::open(QFile::encodeName(path_).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd_ < 0)
            return false;
    }
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        struct flock fl = {};
        fl.l_type = type;
        fl.l_whence = SEEK_SET;
        fl.l_start = 0;
        // An l_len of 0 reaches to any end, so the lock covers the whole file whatever its size.
        fl.l_len = 0;
        if (::fcntl(fd_, F_OFD_SETLK, &fl) == 0)
            return true;
        // EAGAIN and EACCES mean another holder, and EINTR is also retried until the wait expires;
        // any other error fails at once.
        if (errno != EAGAIN && errno != EACCES && errno != EINTR)
            return false;
        if (timer.elapsed() >= waitMs)
            return false;
        QThread::msleep(20);
    }
}

bool FileLock::lockShared(int waitMs) {
    if (mode_ == Mode::Shared)
        return true;
    if (!lock(F_RDLCK, waitMs))
        return false;
    mode_ = Mode::Shared;
    return true;
}

bool FileLock::lockExclusive(int waitMs) {
    if (mode_ == Mode::Exclusive)
        return true;
    if (!lock(F_WRLCK, waitMs))
        return false;
    mode_ = Mode::Exclusive;
    return true;
}

void FileLock::downgrade() {
    if (mode_ == Mode::Exclusive && lock(F_RDLCK, 0))
        mode_ = Mode::Shared;
}

void FileLock::unlock() {
    if (mode_ == Mode::Unlocked || fd_ < 0)
        return;
    struct flock fl = {};
    fl.l_type = F_UNLCK;
    fl.l_whence = SEEK_SET;
    ::fcntl(fd_, F_OFD_SETLK, &fl);
    mode_ = Mode::Unlocked;
}

}  // namespace tovana
