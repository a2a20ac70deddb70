// An in-memory FileSystem for the tests of the job data library: files and
// folders in a map, a log of the calls that change anything (so the order of
// write, fsync, rename and folder fsync of a save can be checked), and
// faults put into the Nth call of a kind (an errno, or a short transfer).
//
// Paths are taken as they are written, not resolved: "a/b" lies in the
// folder "a", a name without '/' in ".". The folders ".", "/" and "/tmp"
// exist from the start. An open file stays readable after it was renamed
// or removed, as on a POSIX system.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "jobdata/file_system.h"

namespace testjob {

enum class FsCall {
    Open,
    OpenDirectory,
    CreateTemporary,
    Close,
    Read,
    Pread,
    Write,
    Pwrite,
    Fsync,
    Fstat,
    Fchmod,
    Ftruncate,
    Lock,
    CreateUnnamed,
    LinkUnnamed,
    Stat,
    Access,
    ListDirectory,
    Rename,
    RenameNoReplace,
    Unlink,
    StoreMapped,
};

class MemoryFileSystem : public FileSystem {
public:
    MemoryFileSystem();

    // The files and folders.
    void setFile(const std::string& path, const std::string& bytes, mode_t mode = 0644);
    void addDirectory(const std::string& path);
    bool hasFile(const std::string& path) const;
    // The bytes of a file; "" for a missing one.
    std::string fileBytes(const std::string& path) const;
    mode_t fileMode(const std::string& path) const;
    // Every file is the user's who runs the tests unless given another owner.
    void setFileOwner(const std::string& path, unsigned owner);
    // The user the process runs as (processOwner()); the test's user until set.
    void setProcessOwner(unsigned owner) { processOwner_ = owner; }
    // The paths of all files, sorted.
    std::vector<std::string> filePaths() const;

    // The calls that changed or made durable anything, in order, one line
    // each: "create NAME", "open NAME", "write NAME", "pwrite NAME@OFFSET",
    // "fsync NAME", "fsync-dir FOLDER", "chmod NAME", "truncate NAME@LENGTH",
    // "close NAME", "rename FROM TO", "unlink NAME", "unnamed FOLDER" (a file
    // without a name, whose descriptor's lines then say "FOLDER/(unnamed)"),
    // "link NAME" (that file given a name). Faulted calls are logged with
    // " failed".
    const std::vector<std::string>& log() const { return log_; }
    // The log lines of the given kinds only ("write", "fsync", ...).
    std::vector<std::string> logOf(const std::set<std::string>& kinds) const;
    void clearLog() { log_.clear(); }
    // How many calls of the kind were made.
    int calls(FsCall kind) const;

    // The Nth call of the kind from now on (1 = the next) fails with the
    // errno and does nothing.
    void failCall(FsCall kind, int error, int nth = 1);
    // The Nth read, pread, write or pwrite from now on moves at most `bytes`.
    void shortenCall(FsCall kind, std::size_t bytes, int nth = 1);
    // Forgets the faults not met yet.
    void clearFaults() { faults_.clear(); }
    // Whether files without a name can be made (false: createUnnamed fails
    // with EOPNOTSUPP, as on a file system without O_TMPFILE).
    void setUnnamedFiles(bool supported) { unnamedFiles_ = supported; }
    // Descriptors still open.
    int openDescriptors() const { return static_cast<int>(open_.size()); }
    // Whether files can be mapped (false: storeMapped fails with
    // EOPNOTSUPP, as where files cannot be mapped). A mapping is the file's
    // own bytes, and reaches no further than the file.
    void setMapping(bool supported) { mapping_ = supported; }
    // Before the Nth call of the kind from now on is made, another program
    // cuts the file at `path` to `size` bytes or extends it with zeros.
    void resizeBeforeCall(FsCall kind, const std::string& path, std::size_t size, int nth = 1);
    // Positioned writes that reached past the end of their file as it was
    // then (a mapping never does): each grew the file.
    int writesPastEnd() const { return writesPastEnd_; }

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
    FsResult storeMapped(int fd, long long offset, std::size_t length,
                         MappedStores& stores) override;
    unsigned processOwner() override;

private:
    struct Node {
        std::string bytes;
        mode_t mode = 0644;
        std::optional<unsigned> owner;  // none: the test's user
        // The descriptors holding a lock on the file, as flock keeps them.
        int exclusiveHolder = 0;
        std::set<int> sharedHolders;
    };
    struct Descriptor {
        std::shared_ptr<Node> node;  // null for a folder
        std::string path;            // as opened, for the log
        long long offset = 0;
        bool readable = false;
        bool writable = false;
    };
    struct Fault {
        long long atCall;
        int error;          // 0 for a short transfer
        std::size_t limit;  // the most bytes a short transfer moves
    };
    struct Resize {
        long long atCall;
        std::string path;
        std::size_t size;
    };

    std::map<std::string, std::shared_ptr<Node>> files_;
    std::set<std::string> directories_;
    std::map<int, Descriptor> open_;
    int nextFd_ = 3;
    int nextTemporary_ = 0;
    bool unnamedFiles_ = true;
    bool mapping_ = true;
    int writesPastEnd_ = 0;
    std::optional<unsigned> processOwner_;
    std::vector<std::pair<FsCall, Resize>> resizes_;
    std::vector<std::string> log_;
    std::map<FsCall, long long> calls_;
    std::map<FsCall, std::vector<Fault>> faults_;

    // Counts the call; the fault planned for it, if any.
    const Fault* begin(FsCall kind);
    // The errno of a faulted call, logged.
    FsResult failed(const Fault& fault, const std::string& line);
    Descriptor* descriptor(int fd);
    void releaseLock(int fd, Node& node);
    bool folderExists(const std::string& path) const;
    int newDescriptor(Descriptor d);
    FsResult transfer(FsCall kind, int fd, void* into, const void* from, std::size_t count,
                      const long long* at);
};

// Puts a file system in place of the real one for the life of the object.
class ScopedFileSystem {
public:
    explicit ScopedFileSystem(FileSystem& replacement) : previous_(setFileSystem(&replacement)) {}
    ~ScopedFileSystem() { setFileSystem(previous_); }
    ScopedFileSystem(const ScopedFileSystem&) = delete;
    ScopedFileSystem& operator=(const ScopedFileSystem&) = delete;

private:
    FileSystem* previous_;
};

}  // namespace testjob
