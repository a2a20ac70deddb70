// The in-memory file system of the tests (see memory_file_system.h).
#include "tests/support/memory_file_system.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "compiler/gcc_restrict.h"

namespace testjob {
namespace {

// Answers file system calls from maps in memory: a path leads to a shared node holding bytes, mode
// and locks, and a descriptor number leads to such a node plus its own offset and access rights.
// Each call that has an FsCall kind starts in begin, which counts it, applies planned resizes and
// returns the planned fault; the call then makes its checks, changes the maps and may add a log
// line. Attempts are counted even when they are refused later, so the Nth call of a plan means the
// Nth attempt. Folders are bare names in a set, and a descriptor without a node stands for one.
std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The first word of a log line: its kind.
std::string kindOf(const std::string& line) {
    // A line without a blank is its own kind, because substr accepts npos as a length. The whole
    // first word counts, so "pwrite a@8" is of kind "pwrite" and is not found under "write".
    return line.substr(0, line.find(' '));
}

}  // namespace

// folderOf gives "." or "/" for names at the top, so these two must exist or creating such a file
// would end in ENOENT.
MemoryFileSystem::MemoryFileSystem() : directories_{".", "/", "/tmp"} {}

// Puts a new node under the path instead of changing the old one: descriptors already open keep
// the old bytes, and an owner set before is gone. The folder is not checked here, but open does
// check it, so a file in a folder that was never added cannot be opened.
void MemoryFileSystem::setFile(const std::string& path, const std::string& bytes, mode_t mode) {
    auto node = std::make_shared<Node>();
    node->bytes = bytes;
    node->mode = mode;
    files_[path] = node;
}

// Parents are not added: after "/a/b" alone, makeDirectory("/a/c") still fails with ENOENT because
// "/a" is unknown.
void MemoryFileSystem::addDirectory(const std::string& path) {
    directories_.insert(path);
}

bool MemoryFileSystem::hasFile(const std::string& path) const {
    return files_.count(path) != 0;
}

std::string MemoryFileSystem::fileBytes(const std::string& path) const {
    auto found = files_.find(path);
    return found == files_.end() ? std::string() : found->second->bytes;
}

// The owner is kept in the node, so it follows the file through a rename. A missing path is
// ignored, so the file has to exist first.
void MemoryFileSystem::setFileOwner(const std::string& path, unsigned owner) {
    auto found = files_.find(path);
    if (found != files_.end()) found->second->owner = owner;
}

unsigned MemoryFileSystem::processOwner() {
    // Changing the process owner leaves the files alone: those without an owner of their own are
    // still reported with the real getuid().
    return processOwner_.value_or(static_cast<unsigned>(::getuid()));
}

mode_t MemoryFileSystem::fileMode(const std::string& path) const {
    auto found = files_.find(path);
    // A missing file and one whose mode is 0 give the same answer; hasFile tells them apart.
    return found == files_.end() ? 0 : found->second->mode;
}

std::vector<std::string> MemoryFileSystem::filePaths() const {
    std::vector<std::string> paths;
    for (const auto& entry : files_) paths.push_back(entry.first);
    return paths;
}

std::vector<std::string> MemoryFileSystem::logOf(const std::set<std::string>& kinds) const {
    std::vector<std::string> lines;
    for (const std::string& line : log_) {
        if (kinds.count(kindOf(line)) != 0) lines.push_back(line);
    }
    return lines;
}

int MemoryFileSystem::calls(FsCall kind) const {
    auto found = calls_.find(kind);
    return found == calls_.end() ? 0 : static_cast<int>(found->second);
}

void MemoryFileSystem::failCall(FsCall kind, int error, int nth) {
    // The relative count becomes an absolute one: after 3 calls, nth 2 is stored as call 5. The
    // counter only grows, so a fault that was met stays in the list without striking again.
    faults_[kind].push_back(Fault{calls_[kind] + nth, error, 0});
}

void MemoryFileSystem::shortenCall(FsCall kind, std::size_t bytes, int nth) {
    // Error 0 marks a short transfer. Only transfer looks at the limit, so planning this for
    // another kind of call has no effect.
    faults_[kind].push_back(Fault{calls_[kind] + nth, 0, bytes});
}

void MemoryFileSystem::resizeBeforeCall(FsCall kind, const std::string& path, std::size_t size,
                                        int nth) {
    // Only the path is stored; the file is looked up when the call comes, so it may be created
    // after this, and a path missing by then is passed over.
    resizes_.push_back({kind, Resize{calls_[kind] + nth, path, size}});
}

// Runs before the caller has checked anything, so a planned resize happens even if the call is
// then refused. The result points into faults_ and must be used before another fault of the kind
// is added or the faults are cleared.
const MemoryFileSystem::Fault* MemoryFileSystem::begin(FsCall kind) {
    const long long call = ++calls_[kind];
    for (const auto& [resizeKind, resize] : resizes_) {
        if (resizeKind != kind || resize.atCall != call) continue;
        auto found = files_.find(resize.path);
        if (found != files_.end()) found->second->bytes.resize(resize.size, '\0');
    }
    const Fault* planned = nullptr;
    // Of two errors planned for the same call the later one wins; of two short transfers the first
    // stays.
    for (const Fault& fault : faults_[kind]) {
        // An error planned for the call wins over a short transfer.
        if (fault.atCall == call && (planned == nullptr || fault.error != 0)) planned = &fault;
    }
    return planned;
}

FsResult MemoryFileSystem::failed(const Fault& fault, const std::string& line) {
    log_.push_back(line + " failed");
    return FsResult::failure(fault.error);
}

// The pointer stays good while other descriptors are opened, since map entries do not move, but
// ends when this one is closed.
MemoryFileSystem::Descriptor* MemoryFileSystem::descriptor(int fd) {
    auto found = open_.find(fd);
    return found == open_.end() ? nullptr : &found->second;
}

bool MemoryFileSystem::folderExists(const std::string& path) const {
    return directories_.count(path) != 0;
}

int MemoryFileSystem::newDescriptor(Descriptor d) {
    // Numbers are not handed out twice, so a closed one keeps giving EBADF. They start at 3, which
    // lets 0 in exclusiveHolder mean that nobody holds the lock.
    const int fd = nextFd_++;
    open_[fd] = std::move(d);
    return fd;
}

FsResult MemoryFileSystem::open(const std::string& path, int flags, mode_t mode) {
    const Fault* fault = begin(FsCall::Open);
    if (fault != nullptr && fault->error != 0) return failed(*fault, "open " + path);
    // The access mode is a value within a mask, not a set of flags: O_RDONLY is 0 on Linux and
    // could not be found by testing a bit.
    const int access = flags & O_ACCMODE;
    const bool readable = access == O_RDONLY || access == O_RDWR;
    const bool writable = access == O_WRONLY || access == O_RDWR;
    if (folderExists(path)) {
        if (writable) return FsResult::failure(EISDIR);
        // The null node marks a folder: reading it gives EISDIR, and fsync logs it as "fsync-dir".
        return FsResult{newDescriptor(Descriptor{nullptr, path, 0, true, false}), 0};
    }
    if (!folderExists(folderOf(path))) return FsResult::failure(ENOENT);
    auto found = files_.find(path);
    std::shared_ptr<Node> node;
    if (found != files_.end()) {
        if ((flags & O_CREAT) != 0 && (flags & O_EXCL) != 0) return FsResult::failure(EEXIST);
        node = found->second;
        // Only the owner's bits are looked at, whoever the process owner is. O_RDWR needs both:
        // mode 0400 fails for want of 0200. A file created below skips this test, so even one made
        // with mode 0400 can be written through the descriptor that created it.
        if ((writable && (node->mode & 0200) == 0) || (readable && (node->mode & 0400) == 0)) {
            return FsResult::failure(EACCES);
        }
        // Comes after the permission test, so a refused open leaves the bytes alone. Other
        // descriptors of the file share the node and see it empty at once.
        if (writable && (flags & O_TRUNC) != 0) node->bytes.clear();
    } else {
        if ((flags & O_CREAT) == 0) return FsResult::failure(ENOENT);
        node = std::make_shared<Node>();
        // Keeps the permission, set-id and sticky bits as asked; no umask is applied.
        node->mode = mode & 07777;
        files_[path] = node;
    }
    log_.push_back("open " + path);
    return FsResult{newDescriptor(Descriptor{node, path, 0, readable, writable}), 0};
}

FsResult MemoryFileSystem::openDirectory(const std::string& path) {
    const Fault* fault = begin(FsCall::OpenDirectory);
    if (fault != nullptr && fault->error != 0) return failed(*fault, "open-dir " + path);
    if (!folderExists(path)) return FsResult::failure(hasFile(path) ? ENOTDIR : ENOENT);
    return FsResult{newDescriptor(Descriptor{nullptr, path, 0, true, false}), 0};
}

FsResult MemoryFileSystem::createTemporary(std::string& pathTemplate) {
    const Fault* fault = begin(FsCall::CreateTemporary);
    if (fault != nullptr && fault->error != 0) return failed(*fault, "create " + pathTemplate);
    constexpr std::size_t X_COUNT = 6;
    // The length is tested first, as size() - X_COUNT would wrap around for a shorter template.
    if (pathTemplate.size() < X_COUNT ||
        pathTemplate.compare(pathTemplate.size() - X_COUNT, X_COUNT, "XXXXXX") != 0) {
        return FsResult::failure(EINVAL);
    }
    if (!folderExists(folderOf(pathTemplate))) return FsResult::failure(ENOENT);
    std::string path;
    // The counter makes names predictable: the first "/tmp/aXXXXXX" becomes "/tmp/a000000", the
    // next "/tmp/a000001". Names of existing files are skipped.
    do {
        char unique[16];
        std::snprintf(unique, sizeof unique, "%06d", nextTemporary_++ % 1000000);
        path = pathTemplate.substr(0, pathTemplate.size() - X_COUNT) + unique;
    } while (hasFile(path));
    // The caller's template is changed only after the checks, so a failed call leaves it as it
    // was.
    pathTemplate = path;
    auto node = std::make_shared<Node>();
    node->mode = 0600;
    files_[path] = node;
    log_.push_back("create " + path);
    return FsResult{newDescriptor(Descriptor{node, path, 0, true, true}), 0};
}

FsResult MemoryFileSystem::close(int fd) {
    const Fault* fault = begin(FsCall::Close);
    Descriptor* d = descriptor(fd);
    if (d == nullptr) return FsResult::failure(EBADF);
    // Built before the erase below, which destroys the descriptor that d points to.
    const std::string line = "close " + d->path;
    if (d->node != nullptr) releaseLock(fd, *d->node);
    open_.erase(fd);  // a failed close has closed the descriptor all the same
    if (fault != nullptr && fault->error != 0) return failed(*fault, line);
    log_.push_back(line);
    return FsResult{};
}

// The common body of the four transfers. A non-null `from` makes it a write, and a non-null `at` a
// positioned call, which leaves the descriptor's offset alone.
FsResult MemoryFileSystem::transfer(FsCall kind, int fd, void* into, const void* from,
                                    std::size_t count, const long long* at) {
    const Fault* fault = begin(kind);
    Descriptor* d = descriptor(fd);
    if (d == nullptr) return FsResult::failure(EBADF);
    const bool writing = from != nullptr;
    const char* name = kind == FsCall::Write ? "write " : "pwrite ";
    GCC_RESTRICT_FALSE_POSITIVE_BEGIN
    const std::string line =
        writing ? name + d->path + (at != nullptr ? "@" + std::to_string(*at) : "") : "";
    GCC_RESTRICT_FALSE_POSITIVE_END
    if (fault != nullptr && fault->error != 0) {
        if (writing) return failed(*fault, line);
        return FsResult::failure(fault->error);
    }
    if (d->node == nullptr) return FsResult::failure(EISDIR);
    if (writing ? !d->writable : !d->readable) return FsResult::failure(EBADF);
    if (at != nullptr && *at < 0) return FsResult::failure(EINVAL);
    // Errors have returned above, so this fault is a short transfer: 10 bytes with a limit of 4
    // move 4, while a limit of 20 changes nothing.
    if (fault != nullptr) count = std::min(count, fault->limit);
    const long long position = at != nullptr ? *at : d->offset;
    std::string& bytes = d->node->bytes;
    std::size_t moved = count;
    if (writing) {
        // Writing 4 bytes at 5 into a 3-byte file gives end 9: the file grows first, with zeros at
        // 3 and 4, then the bytes are copied. The copy must follow the resize, which may move the
        // string's storage.
        const std::size_t end = static_cast<std::size_t>(position) + count;
        if (at != nullptr && bytes.size() < end) ++writesPastEnd_;
        if (bytes.size() < end) bytes.resize(end, '\0');
        std::memcpy(bytes.data() + position, from, count);
        log_.push_back(line);
    } else {
        // Held to the size so that the subtraction below cannot wrap. In a 6-byte file, 10 bytes
        // asked for at 4 move 2, and at 8 they move 0, the sign of the end.
        const std::size_t start = std::min(static_cast<std::size_t>(position), bytes.size());
        moved = std::min(count, bytes.size() - start);
        std::memcpy(into, bytes.data() + start, moved);
    }
    // Advances by what was moved, not by what was asked, so a caller can go on after a short
    // transfer.
    if (at == nullptr) d->offset += static_cast<long long>(moved);
    return FsResult{static_cast<long long>(moved), 0};
}

FsResult MemoryFileSystem::read(int fd, void* into, std::size_t count) {
    return transfer(FsCall::Read, fd, into, nullptr, count, nullptr);
}

FsResult MemoryFileSystem::pread(int fd, void* into, std::size_t count, long long offset) {
    return transfer(FsCall::Pread, fd, into, nullptr, count, &offset);
}

FsResult MemoryFileSystem::write(int fd, const void* from, std::size_t count) {
    return transfer(FsCall::Write, fd, nullptr, from, count, nullptr);
}

FsResult MemoryFileSystem::pwrite(int fd, const void* from, std::size_t count, long long offset) {
    return transfer(FsCall::Pwrite, fd, nullptr, from, count, &offset);
}

FsResult MemoryFileSystem::fsync(int fd) {
    const Fault* fault = begin(FsCall::Fsync);
    Descriptor* d = descriptor(fd);
    if (d == nullptr) return FsResult::failure(EBADF);
    // There is nothing to make durable; the log line is the whole effect, and it tells a file from
    // a folder so tests can check their order.
    const std::string line = (d->node == nullptr ? "fsync-dir " : "fsync ") + d->path;
    if (fault != nullptr && fault->error != 0) return failed(*fault, line);
    log_.push_back(line);
    return FsResult{};
}

FsResult MemoryFileSystem::fstat(int fd, FileInfo& info) {
    const Fault* fault = begin(FsCall::Fstat);
    if (fault != nullptr && fault->error != 0) return FsResult::failure(fault->error);
    Descriptor* d = descriptor(fd);
    if (d == nullptr) return FsResult::failure(EBADF);
    info = FileInfo{};
    info.directory = d->node == nullptr;
    info.regular = d->node != nullptr;
    if (d->node != nullptr) {
        info.mode = d->node->mode;
        info.size = static_cast<long long>(d->node->bytes.size());
        info.device = 1;
        // The node's address serves as inode number: it is the same through a descriptor and
        // through stat on the path, and stays so after a rename, while another file living at the
        // same time has a different one.
        info.inode = reinterpret_cast<std::uintptr_t>(d->node.get());
        info.owner = d->node->owner.value_or(static_cast<unsigned>(::getuid()));
    }
    return FsResult{};
}

FsResult MemoryFileSystem::fchmod(int fd, mode_t mode) {
    const Fault* fault = begin(FsCall::Fchmod);
    Descriptor* d = descriptor(fd);
    if (d == nullptr) return FsResult::failure(EBADF);
    if (fault != nullptr && fault->error != 0) return failed(*fault, "chmod " + d->path);
    // Folders keep no mode, so for them the call is only logged. Descriptors already open keep the
    // rights they got at open.
    if (d->node != nullptr) d->node->mode = mode & 07777;
    log_.push_back("chmod " + d->path);
    return FsResult{};
}

FsResult MemoryFileSystem::ftruncate(int fd, long long length) {
    const Fault* fault = begin(FsCall::Ftruncate);
    Descriptor* d = descriptor(fd);
    if (d == nullptr || d->node == nullptr || !d->writable) return FsResult::failure(EBADF);
    const std::string line = "truncate " + d->path + "@" + std::to_string(length);
    if (fault != nullptr && fault->error != 0) return failed(*fault, line);
    if (length < 0) return FsResult::failure(EINVAL);
    // A greater length extends the file with zeros. Offsets of open descriptors stay where they
    // were, even past the new end.
    d->node->bytes.resize(static_cast<std::size_t>(length), '\0');
    log_.push_back(line);
    return FsResult{};
}

void MemoryFileSystem::releaseLock(int fd, Node& node) {
    if (node.exclusiveHolder == fd) node.exclusiveHolder = 0;
    node.sharedHolders.erase(fd);
}

FsResult MemoryFileSystem::lock(int fd, bool exclusive) {
    const Fault* fault = begin(FsCall::Lock);
    if (fault != nullptr && fault->error != 0) return FsResult::failure(fault->error);
    Descriptor* d = descriptor(fd);
    if (d == nullptr) return FsResult::failure(EBADF);
    if (d->node == nullptr) return FsResult::failure(EINVAL);
    Node& node = *d->node;
    const bool othersExclusive = node.exclusiveHolder != 0 && node.exclusiveHolder != fd;
    // The descriptor's own shared lock does not count against it: with holders {3}, descriptor 3
    // may go exclusive (1 > 1 is false), but 5 may not (1 > 0).
    const bool othersShared =
        node.sharedHolders.size() > (node.sharedHolders.count(fd) != 0 ? 1u : 0u);
    // The call does not wait for a lock. Returning before the release below lets a refused change
    // keep the lock already held.
    if (othersExclusive || (exclusive && othersShared)) return FsResult::failure(EWOULDBLOCK);
    // Dropping the old lock first makes a change between shared and exclusive leave the descriptor
    // in one place only.
    releaseLock(fd, node);
    if (exclusive) {
        node.exclusiveHolder = fd;
    } else {
        node.sharedHolders.insert(fd);
    }
    return FsResult{};
}

FsResult MemoryFileSystem::createUnnamed(const std::string& directory, mode_t mode) {
    const Fault* fault = begin(FsCall::CreateUnnamed);
    if (fault != nullptr && fault->error != 0) return failed(*fault, "unnamed " + directory);
    if (!unnamedFiles_) return FsResult::failure(EOPNOTSUPP);
    if (!folderExists(directory)) return FsResult::failure(ENOENT);
    auto node = std::make_shared<Node>();
    node->mode = mode & 07777;
    log_.push_back("unnamed " + directory);
    // The node is not entered in files_, so the descriptor alone keeps it alive: closed before
    // linkUnnamed, the file is gone. It is open for writing only, and a read gives EBADF.
    return FsResult{newDescriptor(Descriptor{node, directory + "/(unnamed)", 0, false, true}), 0};
}

FsResult MemoryFileSystem::linkUnnamed(int fd, const std::string& path) {
    const Fault* fault = begin(FsCall::LinkUnnamed);
    if (fault != nullptr && fault->error != 0) return failed(*fault, "link " + path);
    Descriptor* d = descriptor(fd);
    if (d == nullptr || d->node == nullptr) return FsResult::failure(EBADF);
    if (!folderExists(folderOf(path))) return FsResult::failure(ENOENT);
    if (hasFile(path) || folderExists(path)) return FsResult::failure(EEXIST);
    // Path and descriptor now share the node, so later writes through the descriptor show up under
    // the path.
    files_[path] = d->node;
    log_.push_back("link " + path);
    return FsResult{};
}

FsResult MemoryFileSystem::access(const std::string& path, int mode) {
    const Fault* fault = begin(FsCall::Access);
    if (fault != nullptr && fault->error != 0) return FsResult::failure(fault->error);
    if (folderExists(path)) return FsResult{};
    auto found = files_.find(path);
    if (found == files_.end()) return FsResult::failure(ENOENT);
    const mode_t bits = found->second->mode;
    if ((mode & R_OK) != 0 && (bits & 0400) == 0) return FsResult::failure(EACCES);
    if ((mode & W_OK) != 0 && (bits & 0200) == 0) return FsResult::failure(EACCES);
    return FsResult{};
}

FsResult MemoryFileSystem::listDirectory(const std::string& path, std::vector<std::string>& names) {
    const Fault* fault = begin(FsCall::ListDirectory);
    // Cleared ahead of the fault check, so a failed call leaves an empty list and not the names of
    // an earlier one.
    names.clear();
    if (fault != nullptr && fault->error != 0) return FsResult::failure(fault->error);
    if (!folderExists(path)) return FsResult::failure(ENOENT);
    auto nameIn = [&](const std::string& entry) {
        // "/" and "." are their own folders by folderOf and would otherwise list themselves. Only
        // direct entries match: "/tmp/a/b" belongs to "/tmp/a", not to "/tmp".
        if (entry == path || folderOf(entry) != path) return;
        const std::size_t slash = entry.rfind('/');
        names.push_back(slash == std::string::npos ? entry : entry.substr(slash + 1));
    };
    for (const auto& file : files_) nameIn(file.first);
    for (const std::string& folder : directories_) nameIn(folder);
    return FsResult{};
}

FsResult MemoryFileSystem::stat(const std::string& path, FileInfo& info) {
    const Fault* fault = begin(FsCall::Stat);
    if (fault != nullptr && fault->error != 0) return FsResult::failure(fault->error);
    // Reset before the path is looked up, so ENOENT leaves a blank info, while a planned error
    // leaves the caller's untouched.
    info = FileInfo{};
    if (folderExists(path)) {
        info.directory = true;
        return FsResult{};
    }
    auto found = files_.find(path);
    if (found == files_.end()) return FsResult::failure(ENOENT);
    info.regular = true;
    info.mode = found->second->mode;
    info.size = static_cast<long long>(found->second->bytes.size());
    info.device = 1;
    info.inode = reinterpret_cast<std::uintptr_t>(found->second.get());
    info.owner = found->second->owner.value_or(static_cast<unsigned>(::getuid()));
    return FsResult{};
}

FsResult MemoryFileSystem::rename(const std::string& from, const std::string& to) {
    const Fault* fault = begin(FsCall::Rename);
    const std::string line = "rename " + from + " " + to;
    if (fault != nullptr && fault->error != 0) return failed(*fault, line);
    auto found = files_.find(from);
    if (found == files_.end() || !folderExists(folderOf(to))) return FsResult::failure(ENOENT);
    if (folderExists(to)) return FsResult::failure(EISDIR);
    // Holds the node while it is in no map entry. Erasing before inserting also keeps the file
    // when both paths are the same. A file replaced at `to` lives on for the descriptors that have
    // it open.
    std::shared_ptr<Node> node = found->second;
    files_.erase(found);
    files_[to] = node;
    log_.push_back(line);
    return FsResult{};
}

FsResult MemoryFileSystem::renameNoReplace(const std::string& from, const std::string& to) {
    const Fault* fault = begin(FsCall::RenameNoReplace);
    // Logged with the same word as rename, so the log does not tell the two apart; calls() does.
    const std::string line = "rename " + from + " " + to;
    if (fault != nullptr && fault->error != 0) return failed(*fault, line);
    if (!hasFile(from) || !folderExists(folderOf(to))) return FsResult::failure(ENOENT);
    if (hasFile(to) || folderExists(to)) return FsResult::failure(EEXIST);
    files_[to] = files_[from];
    files_.erase(from);
    log_.push_back(line);
    return FsResult{};
}

// Has no FsCall kind and does not pass through begin, so it is neither counted nor open to faults.
// The mode is dropped because folders keep none.
FsResult MemoryFileSystem::makeDirectory(const std::string& path, mode_t /*mode*/) {
    if (folderExists(path) || hasFile(path)) return FsResult::failure(EEXIST);
    if (!folderExists(folderOf(path))) return FsResult::failure(ENOENT);
    directories_.insert(path);
    log_.push_back("mkdir " + path);
    return FsResult{};
}

FsResult MemoryFileSystem::unlink(const std::string& path) {
    const Fault* fault = begin(FsCall::Unlink);
    if (fault != nullptr && fault->error != 0) return failed(*fault, "unlink " + path);
    if (folderExists(path)) return FsResult::failure(EISDIR);
    // Removes the name only; the node stays until the last descriptor on it is closed.
    if (files_.erase(path) == 0) return FsResult::failure(ENOENT);
    log_.push_back("unlink " + path);
    return FsResult{};
}

FsResult MemoryFileSystem::storeMapped(int fd, long long offset, std::size_t length,
                                       MappedStores& stores) {
    const Fault* fault = begin(FsCall::StoreMapped);
    Descriptor* d = descriptor(fd);
    if (d == nullptr || d->node == nullptr || !d->writable) return FsResult::failure(EBADF);
    const std::string line = "store " + d->path + "@" + std::to_string(offset);
    if (fault != nullptr && fault->error != 0) return failed(*fault, line);
    if (!mapping_) return FsResult::failure(EOPNOTSUPP);
    if (offset < 0) return FsResult::failure(EINVAL);
    // A page past the file's end cannot be reached: the stores would meet
    // it before anything past the end, so none are made.
    const std::size_t start = static_cast<std::size_t>(offset);
    // With 100 bytes, 8 at offset 96 would end at 104 and are refused with EFAULT, while 4 just
    // fit. Unlike a positioned write, this does not grow the file.
    if (start + length > d->node->bytes.size()) {
        log_.push_back(line + " past the end");
        return FsResult::failure(EFAULT);
    }
    // The stores go straight into the file's own bytes, so they must keep within `length`, and the
    // pointer is good only until the string is resized.
    stores.store(reinterpret_cast<unsigned char*>(d->node->bytes.data()) + start);
    log_.push_back(line);
    return FsResult{};
}

}  // namespace testjob
