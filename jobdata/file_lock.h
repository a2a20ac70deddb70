// Advisory locks between programs working on the same job: a table is held
// from its load to its save, the point database for the length of a
// command. The locks are flock(2) locks, so the system drops them when the
// program holding them ends however it ends. A table's lock file lives only
// while its lock is held: the holder removes it as it lets the lock go, and
// one left by a program that was killed is taken and removed by the next.
#pragma once

#include <sys/types.h>

#include <string>

enum class LockOutcome {
    Held,  // the lock is ours
    Busy,  // another program holds it
    // The file cannot be opened for a lock: missing, no regular file, not
    // permitted; for a lock file also one that cannot be made, or a link.
    // Nothing is held.
    Unavailable,
    // The file is there, but no lock can be had on it: the system refuses
    // the lock (a file system without locks), or the name leads to another
    // file at every attempt. Nothing is held.
    Refused,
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
    // Locks the lock file `lockPath` for a file that is replaced by renames,
    // which a lock on the file itself would not survive. The lock file is
    // made when missing, never through a link, with the sharing of its
    // folder (see lockFileMode) whatever the umask; a lock file that is a
    // link or no regular file is never used. The lock is held only once
    // the name is seen to lead to the file locked, so that a holder letting
    // go and removing it meanwhile never leaves two programs holding.
    LockOutcome lockBeside(const std::string& lockPath);

    bool held() const { return fd_ >= 0; }
    // The errno of an Unavailable or Refused outcome, 0 otherwise.
    int error() const { return error_; }
    // Why an Unavailable or Refused outcome came, for a message about the
    // file: "is a symbolic link", "is not a regular file", "cannot be made
    // (Read-only file system)", "cannot be opened (Permission denied)",
    // "cannot be locked (No locks available)", "is replaced by another
    // program at every attempt"; empty otherwise.
    const std::string& problem() const { return problem_; }
    // Lets the lock go. A lock file of lockBeside is removed first, while
    // the lock is still held and when its name still leads to it.
    void release();

private:
    int fd_ = -1;
    int error_ = 0;
    std::string problem_;
    // The lock file to remove on release; empty for a lock of lockFile.
    std::string lockPath_;

    LockOutcome take(int fd, LockKind kind);
    LockOutcome fail(LockOutcome outcome, int error, std::string problem);
    // Whether `path` still names the file of the descriptor held.
    bool stillNamed(const std::string& path) const;
};

// The lock file of a file: NAME.lock beside it.
std::string lockFileBeside(const std::string& path);
// The lock file of a table file (lockFileBeside).
std::string tableLockPath(const std::string& tablePath);

// The permissions of a new lock file in a folder of `folderMode`: read and
// write for its owner, and for the group and others as far as the folder
// lets them read or write (a folder its group may write gives a lock file
// its group may write; one for its owner alone, a lock file for its owner).
mode_t lockFileMode(mode_t folderMode);
