// Advisory locks between programs working on the same job: a table is held
// from its load to its save, the point database for the length of a
// command. The locks are flock(2) locks, so the system drops them when the
// program holding them ends however it ends; no lock file ever has to be
// removed by hand, and one left behind is harmless.
#pragma once

#include <string>

enum class LockOutcome {
    Held,         // the lock is ours
    Busy,         // another program holds it
    Unavailable,  // no lock can be taken (no such file, not a regular file,
                  // a folder that takes no lock file); nothing is held
};

enum class LockKind { Shared, Exclusive };

class FileLock {
public:
    FileLock() = default;
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    // The lock goes with the object: the one moved from holds nothing.
    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;

    // Locks the file at `path` itself, for a file that is rewritten in
    // place: readers share it, a writer holds it alone. A file replaced by
    // a rename while the lock was being taken is locked anew under its name.
    // The file is never created, and neither a FIFO nor a device is opened
    // in a way that could block.
    LockOutcome lockFile(const std::string& path, LockKind kind);
    // Locks the lock file `lockPath` (made when missing) for a file that is
    // replaced by renames, which a lock on the file itself would not survive.
    LockOutcome lockBeside(const std::string& lockPath);

    bool held() const { return fd_ >= 0; }
    // The errno of an Unavailable outcome, 0 otherwise.
    int error() const { return error_; }
    void release();

private:
    int fd_ = -1;
    int error_ = 0;

    LockOutcome take(int fd, LockKind kind);
};

// The lock file of a table file: NAME.lock beside it.
std::string tableLockPath(const std::string& tablePath);
