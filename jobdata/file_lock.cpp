// Locks on the job's files (see file_lock.h), through the library's file
// system.
#include "jobdata/file_lock.h"

#include <fcntl.h>

#include <cerrno>

#include "jobdata/file_system.h"

namespace {

// A file replaced this often while its lock is being taken is left alone.
constexpr int MAX_LOCK_ATTEMPTS = 8;
constexpr int NEVER_BLOCK = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// Errors of an open for writing after which an open for reading may still
// give a descriptor to lock.
bool writeRefused(int error) {
    return error == EACCES || error == EPERM || error == EROFS || error == ETXTBSY;
}

// The file opened for writing when that is allowed (an exclusive lock over
// NFS needs it), else for reading: the descriptor, or the errno.
FsResult openForLock(FileSystem& fs, const std::string& path, int extraFlags) {
    const FsResult writable = fs.open(path, O_RDWR | NEVER_BLOCK | extraFlags, 0666);
    if (writable.ok() || !writeRefused(writable.error)) return writable;
    return fs.open(path, O_RDONLY | NEVER_BLOCK | (extraFlags & O_NOFOLLOW));
}

bool sameFile(const FileInfo& a, const FileInfo& b) {
    return a.device == b.device && a.inode == b.inode;
}

}  // namespace

FileLock::~FileLock() {
    release();
}

FileLock::FileLock(FileLock&& other) noexcept : fd_(other.fd_), error_(other.error_) {
    other.fd_ = -1;
}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    if (this != &other) {
        release();
        fd_ = other.fd_;
        error_ = other.error_;
        other.fd_ = -1;
    }
    return *this;
}

void FileLock::release() {
    if (fd_ >= 0) fileSystem().close(fd_);
    fd_ = -1;
}

// Locks the open file, a regular one only: Held keeps the descriptor, any
// other outcome closes it.
LockOutcome FileLock::take(int fd, LockKind kind) {
    FileSystem& fs = fileSystem();
    FileInfo opened;
    FsResult result = fs.fstat(fd, opened);
    if (result.ok() && !opened.regular) result = FsResult::failure(EINVAL);
    if (result.ok()) result = fs.lock(fd, kind == LockKind::Exclusive);
    if (!result.ok()) {
        fs.close(fd);
        if (result.error == EWOULDBLOCK || result.error == EAGAIN) return LockOutcome::Busy;
        error_ = result.error;
        return LockOutcome::Unavailable;
    }
    fd_ = fd;
    return LockOutcome::Held;
}

LockOutcome FileLock::lockFile(const std::string& path, LockKind kind) {
    FileSystem& fs = fileSystem();
    release();
    error_ = 0;
    for (int attempt = 0; attempt < MAX_LOCK_ATTEMPTS; ++attempt) {
        // Only a regular file is opened: opening a device may act on it.
        FileInfo named;
        FsResult result = fs.stat(path, named);
        if (result.ok() && !named.regular) result = FsResult::failure(EINVAL);
        if (result.ok()) {
            result = kind == LockKind::Exclusive ? openForLock(fs, path, 0)
                                                 : fs.open(path, O_RDONLY | NEVER_BLOCK);
        }
        if (!result.ok()) {
            error_ = result.error;
            return LockOutcome::Unavailable;
        }
        const LockOutcome outcome = take(static_cast<int>(result.value), kind);
        if (outcome != LockOutcome::Held) return outcome;
        // A file renamed over this one meanwhile would leave us holding a
        // lock that nobody else asks for: the name must still lead here.
        FileInfo locked, now;
        if (fs.fstat(fd_, locked).ok() && fs.stat(path, now).ok() && sameFile(locked, now)) {
            return LockOutcome::Held;
        }
        release();
    }
    error_ = EAGAIN;
    return LockOutcome::Unavailable;
}

LockOutcome FileLock::lockBeside(const std::string& lockPath) {
    release();
    error_ = 0;
    // Never through a link: the lock file is made only where it is named.
    const FsResult opened = openForLock(fileSystem(), lockPath, O_CREAT | O_NOFOLLOW);
    if (!opened.ok()) {
        error_ = opened.error;
        return LockOutcome::Unavailable;
    }
    return take(static_cast<int>(opened.value), LockKind::Exclusive);
}

std::string tableLockPath(const std::string& tablePath) {
    return tablePath + ".lock";
}
