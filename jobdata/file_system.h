// The one way the job data library reaches files. Every open, read, write,
// sync and rename of the library goes through a FileSystem, so that tests
// can put an in-memory one in its place, see the order of the calls of a
// save and make any call fail.
//
// The calls are the POSIX ones, with the same flags and modes; each gives
// back a value (a descriptor, a byte count, 0) or the errno of its failure.
// On Windows the descriptors are the file system's own, over Win32
// handles, and the failures are told by the errno values that mean the same.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <span>
#include <string>
#include <vector>

// The outcome of one call.
struct FsResult {
    long long value = 0;  // descriptor, bytes moved, or 0
    int error = 0;        // errno of the failure, 0 on success

    bool ok() const { return error == 0; }
    static FsResult failure(int errorNumber) { return FsResult{-1, errorNumber}; }
};

// What the library asks of an open file or a path.
struct FileInfo {
    bool regular = false;    // a regular file (not a folder, FIFO, device)
    bool directory = false;  // a folder
    mode_t mode = 0;         // permission bits
    long long size = 0;      // bytes
    // Which file it is: the same pair names the same file while it exists.
    unsigned long long device = 0;
    unsigned long long inode = 0;
    unsigned owner = 0;  // the user id that owns it
};

// One stretch of bytes for a positioned write: `count` bytes made of units
// of `unit` bytes (records; 0: the run is one unit) that must each stay
// whole if the process is killed while they are written.
struct WriteRun {
    const void* from = nullptr;
    std::size_t count = 0;
    long long offset = 0;
    std::size_t unit = 0;
};

// Adds the unit of `count` bytes at `from` for `offset` to `runs`: onto the
// last run when it follows it both in the file and in memory and has units
// of the same size, so that adjacent records go as one write; else as a
// run of their own.
void addToRuns(std::vector<WriteRun>& runs, const void* from, std::size_t count, long long offset);

// The stores a caller makes into a stretch of a file mapped into memory
// (see FileSystem::storeMapped). They must not hold anything that needs a
// destructor across the stores: a page the file no longer reaches ends
// them without a return.
class MappedStores {
public:
    virtual ~MappedStores() = default;
    // Puts bytes into the mapping, whose first byte is the file's at the
    // offset mapped.
    virtual void store(unsigned char* mapping) = 0;
    // Stretches of the mapping (from its first byte) whose every page the
    // stores will change, that the file system may make writable in one
    // call before them instead of a fault per page; none by default.
    struct Stretch {
        std::size_t from = 0;
        std::size_t count = 0;
    };
    virtual std::span<const Stretch> denseStretches() const { return {}; }
};

class FileSystem {
public:
    virtual ~FileSystem() = default;

    // open(2): O_RDONLY / O_RDWR / O_WRONLY with O_CREAT, O_EXCL, O_TRUNC,
    // O_NONBLOCK, O_CLOEXEC as the caller needs; the value is the descriptor.
    virtual FsResult open(const std::string& path, int flags, mode_t mode = 0) = 0;
    // Opens a folder only so that it can be synced (a rename made durable).
    virtual FsResult openDirectory(const std::string& path) = 0;
    // mkostemp(3): `pathTemplate` ends in XXXXXX, which is replaced by the
    // name of a new file opened for writing; the value is the descriptor.
    virtual FsResult createTemporary(std::string& pathTemplate) = 0;
    virtual FsResult close(int fd) = 0;

    virtual FsResult read(int fd, void* into, std::size_t count) = 0;
    virtual FsResult pread(int fd, void* into, std::size_t count, long long offset) = 0;
    virtual FsResult write(int fd, const void* from, std::size_t count) = 0;
    virtual FsResult pwrite(int fd, const void* from, std::size_t count, long long offset) = 0;
    // Writes each run wholly at its offset, in order, as pwrite calls would
    // (the value is the number of runs written; the error is the first
    // failure's, and the runs after it are not written). This form makes
    // the pwrite calls; a platform may do the same its own way.
    virtual FsResult pwriteRuns(int fd, std::span<const WriteRun> runs);
    // Maps `length` bytes of the open file from `offset` (a multiple of the
    // page size) shared and writable, has `stores` put bytes into them and
    // unmaps them: the file then holds those bytes as if written. EFAULT
    // when a store met a page the file no longer reaches (the stores end
    // there, the file is never grown); EOPNOTSUPP where files cannot be
    // mapped, as in this form.
    virtual FsResult storeMapped(int fd, long long offset, std::size_t length,
                                 MappedStores& stores);
    virtual FsResult fsync(int fd) = 0;
    virtual FsResult fstat(int fd, FileInfo& info) = 0;
    virtual FsResult fchmod(int fd, mode_t mode) = 0;
    // ftruncate(2): the file cut or zero-filled to `length` bytes.
    virtual FsResult ftruncate(int fd, long long length) = 0;
    // Room on the disk for the file's first `length` bytes, taken before
    // they are written, without changing its size (what is not written yet
    // reads as past its end, as it would without). Only advice, so nothing
    // by default and no failure told.
    virtual void reserveRoom(int fd, long long length);
    // flock(2) without waiting: an exclusive or a shared lock on the open
    // file, EWOULDBLOCK when another open file holds one in the way. It ends
    // with the last descriptor of that open, or with the process.
    virtual FsResult lock(int fd, bool exclusive) = 0;

    // open(2) with O_TMPFILE: a file without a name in `directory`, open for
    // writing. EOPNOTSUPP (or EISDIR, EINVAL) where the file system has none.
    virtual FsResult createUnnamed(const std::string& directory, mode_t mode) = 0;
    // linkat(2) of such a file: gives it the name `path`; EEXIST when the
    // name is taken (a link never replaces).
    virtual FsResult linkUnnamed(int fd, const std::string& path) = 0;

    // stat(2) of a path (links followed).
    virtual FsResult stat(const std::string& path, FileInfo& info) = 0;
    // faccessat(2) with the effective ids: 0 when `mode` (R_OK, W_OK) is
    // allowed on the file, else EACCES or the like.
    virtual FsResult access(const std::string& path, int mode) = 0;
    // The names in a folder, "." and ".." left out.
    virtual FsResult listDirectory(const std::string& path, std::vector<std::string>& names) = 0;
    // rename(2): replaces `to` when it exists.
    virtual FsResult rename(const std::string& from, const std::string& to) = 0;
    // A rename that never replaces: EEXIST when `to` exists.
    virtual FsResult renameNoReplace(const std::string& from, const std::string& to) = 0;
    virtual FsResult unlink(const std::string& path) = 0;
    // mkdir(2); this form has no folders to make (ENOSYS).
    virtual FsResult makeDirectory(const std::string& path, mode_t mode);
    // The user this process runs as, in the numbers of FileInfo::owner.
    virtual unsigned processOwner() = 0;
};

// The real file system of POSIX systems, through the POSIX calls.
class PosixFileSystem : public FileSystem {
public:
    FsResult open(const std::string& path, int flags, mode_t mode = 0) override;
    FsResult openDirectory(const std::string& path) override;
    FsResult createTemporary(std::string& pathTemplate) override;
    FsResult close(int fd) override;
    FsResult read(int fd, void* into, std::size_t count) override;
    FsResult pread(int fd, void* into, std::size_t count, long long offset) override;
    FsResult write(int fd, const void* from, std::size_t count) override;
    FsResult pwrite(int fd, const void* from, std::size_t count, long long offset) override;
    FsResult storeMapped(int fd, long long offset, std::size_t length,
                         MappedStores& stores) override;
    FsResult fsync(int fd) override;
    FsResult fstat(int fd, FileInfo& info) override;
    FsResult fchmod(int fd, mode_t mode) override;
    FsResult ftruncate(int fd, long long length) override;
    void reserveRoom(int fd, long long length) override;
    FsResult lock(int fd, bool exclusive) override;
    FsResult createUnnamed(const std::string& directory, mode_t mode) override;
    FsResult linkUnnamed(int fd, const std::string& path) override;
    FsResult stat(const std::string& path, FileInfo& info) override;
    FsResult access(const std::string& path, int mode) override;
    FsResult listDirectory(const std::string& path, std::vector<std::string>& names) override;
    FsResult rename(const std::string& from, const std::string& to) override;
    FsResult renameNoReplace(const std::string& from, const std::string& to) override;
    FsResult unlink(const std::string& path) override;
    FsResult makeDirectory(const std::string& path, mode_t mode) override;
    unsigned processOwner() override;  // getuid()
};

// The real file system of Windows, through the Win32 calls, with the POSIX
// meaning file_system.h gives each call:
// - paths are UTF-8, handed to the wide (W) calls;
// - a descriptor is the file system's own number for a Win32 handle, opened
//   so that the file can be renamed or removed while it is open; Windows
//   replaces no file that is open, so a rename over a file this process
//   has open (a database whose lock it holds) closes those handles for the
//   moment and then leads them to the new file. Their lock is taken on the
//   new file before the old one is let go, so that no other program gets
//   in between: the rename fails with EWOULDBLOCK when another program
//   holds a lock on the new file, or takes the old one's in that instant
//   (the old file is then neither replaced nor ours any longer). Where
//   POSIX leaves the lock with the replaced file, here it stays on the name;
// - fsync is FlushFileBuffers; a rename replaces with MoveFileExW and
//   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH, so that it is on
//   the disk when it returns;
// - lock is LockFileEx on one byte far past any end a job's file reaches:
//   shared or exclusive, never waiting, dropped with the handle, and never
//   in the way of the file's own bytes (Windows locks are mandatory);
// - a file without a name does not exist (createUnnamed says EOPNOTSUPP,
//   so saves write their temporary file under its name); linkUnnamed gives
//   an open file another name, a hard link to the path it was opened by;
// - the mode is the read-only attribute: 0444 read-only, 0644 otherwise
//   (a folder 0755); every file is the user's (owner 0, as getuid()).
class WindowsFileSystem : public FileSystem {
public:
    FsResult open(const std::string& path, int flags, mode_t mode = 0) override;
    FsResult openDirectory(const std::string& path) override;
    FsResult createTemporary(std::string& pathTemplate) override;
    FsResult close(int fd) override;
    FsResult read(int fd, void* into, std::size_t count) override;
    FsResult pread(int fd, void* into, std::size_t count, long long offset) override;
    FsResult write(int fd, const void* from, std::size_t count) override;
    FsResult pwrite(int fd, const void* from, std::size_t count, long long offset) override;
    FsResult fsync(int fd) override;
    FsResult fstat(int fd, FileInfo& info) override;
    FsResult fchmod(int fd, mode_t mode) override;
    FsResult ftruncate(int fd, long long length) override;
    FsResult lock(int fd, bool exclusive) override;
    FsResult createUnnamed(const std::string& directory, mode_t mode) override;
    FsResult linkUnnamed(int fd, const std::string& path) override;
    FsResult stat(const std::string& path, FileInfo& info) override;
    FsResult access(const std::string& path, int mode) override;
    FsResult listDirectory(const std::string& path, std::vector<std::string>& names) override;
    FsResult rename(const std::string& from, const std::string& to) override;
    FsResult renameNoReplace(const std::string& from, const std::string& to) override;
    FsResult unlink(const std::string& path) override;
    FsResult makeDirectory(const std::string& path, mode_t mode) override;
    unsigned processOwner() override;  // 0, the owner of every file
};

// The class of the real file system where the program runs, for a test
// that wraps the real disk.
#ifdef _WIN32
using PlatformFileSystem = WindowsFileSystem;
#else
using PlatformFileSystem = PosixFileSystem;
#endif

// The real file system of the platform the program runs on.
FileSystem& platformFileSystem();
// The file system every function of the library uses: the real one unless
// a test has put another in its place.
FileSystem& fileSystem();
// Puts `replacement` in place (nullptr puts the real one back) and gives
// back the one that was in place. The caller keeps the replacement alive.
FileSystem* setFileSystem(FileSystem* replacement);

// The errno text of a failure ("No such file or directory").
std::string errorText(int errorNumber);
