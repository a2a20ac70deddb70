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
// The errno standing for a file that is there but no regular file.
constexpr int NOT_REGULAR = EINVAL;

// Errors of an open for writing after which an open for reading may still
// give a descriptor to lock.
bool writeRefused(int error) {
    return error == EACCES || error == EPERM || error == EROFS || error == ETXTBSY;
}

// The file opened for writing when that is allowed (an exclusive lock over
// NFS needs it), else for reading: the descriptor, or the errno.
FsResult openForLock(FileSystem& fs, const std::string& path, int extraFlags) {
    const FsResult writable = fs.open(path, O_RDWR | NEVER_BLOCK | extraFlags);
    if (writable.ok() || !writeRefused(writable.error)) return writable;
    return fs.open(path, O_RDONLY | NEVER_BLOCK | (extraFlags & O_NOFOLLOW));
}

bool sameFile(const FileInfo& a, const FileInfo& b) {
    return a.device == b.device && a.inode == b.inode;
}

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The lock file made anew with the folder's sharing, or the errno; EEXIST
// when another program made it first.
FsResult createLockFile(FileSystem& fs, const std::string& path) {
    FileInfo folder;
    const mode_t mode = lockFileMode(fs.stat(folderOf(path), folder).ok() ? folder.mode : 0);
    const FsResult made = fs.open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | NEVER_BLOCK, mode);
    // The umask may have taken bits the group needs; a failure here leaves
    // a lock file that still works for its owner.
    if (made.ok()) fs.fchmod(static_cast<int>(made.value), mode);
    return made;
}

std::string withReason(const char* what, int error) {
    return std::string(what) + " (" + errorText(error) + ")";
}

}  // namespace

mode_t lockFileMode(mode_t folderMode) {
    return static_cast<mode_t>(0600 | (folderMode & 0066));
}

FileLock::~FileLock() {
    release();
}

FileLock::FileLock(FileLock&& other) noexcept
    : fd_(other.fd_),
      error_(other.error_),
      problem_(std::move(other.problem_)),
      lockPath_(std::move(other.lockPath_)) {
    other.fd_ = -1;
    other.lockPath_.clear();
}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    if (this != &other) {
        release();
        fd_ = other.fd_;
        error_ = other.error_;
        problem_ = std::move(other.problem_);
        lockPath_ = std::move(other.lockPath_);
        other.fd_ = -1;
        other.lockPath_.clear();
    }
    return *this;
}

bool FileLock::stillNamed(const std::string& path) const {
    FileSystem& fs = fileSystem();
    FileInfo locked, now;
    return fs.fstat(fd_, locked).ok() && fs.stat(path, now).ok() && sameFile(locked, now);
}

void FileLock::release() {
    if (fd_ >= 0) {
        // Removed while still held: a program that opened it meanwhile
        // finds, once it has the lock, that the name no longer leads to it.
        if (!lockPath_.empty() && stillNamed(lockPath_)) fileSystem().unlink(lockPath_);
        fileSystem().close(fd_);
    }
    fd_ = -1;
    lockPath_.clear();
}

LockOutcome FileLock::fail(LockOutcome outcome, int error, std::string problem) {
    error_ = error;
    problem_ = std::move(problem);
    return outcome;
}

// Locks the open file, a regular one only: Held keeps the descriptor, any
// other outcome closes it.
LockOutcome FileLock::take(int fd, LockKind kind) {
    FileSystem& fs = fileSystem();
    FileInfo opened;
    FsResult result = fs.fstat(fd, opened);
    if (result.ok() && !opened.regular) {
        fs.close(fd);
        return fail(LockOutcome::Unavailable, NOT_REGULAR, "is not a regular file");
    }
    if (result.ok()) result = fs.lock(fd, kind == LockKind::Exclusive);
    if (!result.ok()) {
        fs.close(fd);
        if (result.error == EWOULDBLOCK || result.error == EAGAIN) return LockOutcome::Busy;
        return fail(LockOutcome::Refused, result.error,
                    withReason("cannot be locked", result.error));
    }
    fd_ = fd;
    return LockOutcome::Held;
}

LockOutcome FileLock::lockFile(const std::string& path, LockKind kind) {
    FileSystem& fs = fileSystem();
    release();
    error_ = 0;
    problem_.clear();
    for (int attempt = 0; attempt < MAX_LOCK_ATTEMPTS; ++attempt) {
        // Only a regular file is opened: opening a device may act on it.
        FileInfo named;
        FsResult result = fs.stat(path, named);
        if (result.ok() && !named.regular) {
            return fail(LockOutcome::Unavailable, NOT_REGULAR, "is not a regular file");
        }
        if (result.ok()) {
            result = kind == LockKind::Exclusive ? openForLock(fs, path, 0)
                                                 : fs.open(path, O_RDONLY | NEVER_BLOCK);
        }
        if (!result.ok()) {
            return fail(LockOutcome::Unavailable, result.error,
                        withReason("cannot be opened", result.error));
        }
        const LockOutcome outcome = take(static_cast<int>(result.value), kind);
        if (outcome != LockOutcome::Held) return outcome;
        // A file renamed over this one meanwhile would leave us holding a
        // lock that nobody else asks for: the name must still lead here.
        if (stillNamed(path)) return LockOutcome::Held;
        release();
    }
    return fail(LockOutcome::Refused, EAGAIN, "is replaced by another program at every attempt");
}

LockOutcome FileLock::lockBeside(const std::string& lockPath) {
    FileSystem& fs = fileSystem();
    release();
    error_ = 0;
    problem_.clear();
    for (int attempt = 0; attempt < MAX_LOCK_ATTEMPTS; ++attempt) {
        // Nothing but a regular file is opened: opening a device may act on
        // it. Never through a link: a lock file is used only where it is
        // named.
        FileInfo named;
        if (fs.stat(lockPath, named).ok() && !named.regular) {
            return fail(LockOutcome::Unavailable, NOT_REGULAR, "is not a regular file");
        }
        FsResult opened = openForLock(fs, lockPath, O_NOFOLLOW);
        bool made = false;
        if (opened.error == ENOENT) {
            opened = createLockFile(fs, lockPath);
            if (opened.error == EEXIST) continue;  // another program made it first
            made = true;
        }
        if (opened.error == ELOOP) {
            return fail(LockOutcome::Unavailable, ELOOP, "is a symbolic link");
        }
        if (!opened.ok()) {
            return fail(LockOutcome::Unavailable, opened.error,
                        withReason(made ? "cannot be made" : "cannot be opened", opened.error));
        }
        const LockOutcome outcome = take(static_cast<int>(opened.value), LockKind::Exclusive);
        if (outcome != LockOutcome::Held) return outcome;
        // The holder before us may have removed the file between our open
        // and our lock, and another program made a new one: the lock counts
        // only on the file the name leads to.
        if (stillNamed(lockPath)) {
            lockPath_ = lockPath;
            return LockOutcome::Held;
        }
        release();
    }
    return fail(LockOutcome::Refused, EAGAIN, "is replaced by another program at every attempt");
}

std::string lockFileBeside(const std::string& path) {
    return path + ".lock";
}

std::string tableLockPath(const std::string& tablePath) {
    return lockFileBeside(tablePath);
}
