// The real file system of a POSIX system.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <csignal>

#include "jobdata/file_io.h"
#include "jobdata/file_system.h"

namespace {

// The value of a call, or its errno; calls cut short by a signal are
// made again, so no caller has to.
template <typename Call>
FsResult posixCall(Call call) {
    for (;;) {
        const long long value = call();
        if (value >= 0) return FsResult{value, 0};
        if (errno != EINTR) return FsResult::failure(errno);
    }
}

FileInfo infoOf(const struct stat& st) {
    FileInfo info;
    info.regular = S_ISREG(st.st_mode);
    info.directory = S_ISDIR(st.st_mode);
    info.mode = st.st_mode & 07777;
    info.size = static_cast<long long>(st.st_size);
    info.device = static_cast<unsigned long long>(st.st_dev);
    info.inode = static_cast<unsigned long long>(st.st_ino);
    info.owner = static_cast<unsigned>(st.st_uid);
    return info;
}

}  // namespace

FileSystem& platformFileSystem() {
    static PosixFileSystem real;
    return real;
}

FsResult PosixFileSystem::open(const std::string& path, int flags, mode_t mode) {
    return posixCall([&] { return ::open(path.c_str(), flags, mode); });
}

FsResult PosixFileSystem::openDirectory(const std::string& path) {
    return posixCall([&] { return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
}

FsResult PosixFileSystem::createTemporary(std::string& pathTemplate) {
    return posixCall([&] { return ::mkostemp(pathTemplate.data(), O_CLOEXEC); });
}

FsResult PosixFileSystem::close(int fd) {
    // A close cut short by a signal has closed the descriptor all the same.
    if (::close(fd) == 0 || errno == EINTR) return FsResult{};
    return FsResult::failure(errno);
}

FsResult PosixFileSystem::read(int fd, void* into, std::size_t count) {
    return posixCall([&] { return ::read(fd, into, count); });
}

FsResult PosixFileSystem::pread(int fd, void* into, std::size_t count, long long offset) {
    return posixCall([&] { return ::pread(fd, into, count, static_cast<off_t>(offset)); });
}

FsResult PosixFileSystem::write(int fd, const void* from, std::size_t count) {
    return posixCall([&] { return ::write(fd, from, count); });
}

FsResult PosixFileSystem::pwrite(int fd, const void* from, std::size_t count, long long offset) {
    return posixCall([&] { return ::pwrite(fd, from, count, static_cast<off_t>(offset)); });
}

namespace {

// Where a SIGBUS during mapped stores jumps to: a page of the mapping past
// the file's end.
sigjmp_buf* busJump = nullptr;

extern "C" void onBusError(int) {
    siglongjmp(*busJump, 1);
}

// Runs the stores with SIGBUS caught; false when a SIGBUS cut them short.
bool storeGuarded(unsigned char* mapping, MappedStores& stores) {
    struct sigaction action {};
    struct sigaction previous {};
    action.sa_handler = onBusError;
    sigemptyset(&action.sa_mask);
    if (::sigaction(SIGBUS, &action, &previous) != 0) return false;
    sigjmp_buf jump;
    busJump = &jump;
    volatile bool whole = false;  // read after the jump
    if (sigsetjmp(jump, 1) == 0) {
        stores.store(mapping);
        whole = true;
    }
    busJump = nullptr;
    ::sigaction(SIGBUS, &previous, nullptr);
    return whole;
}

// The dense stretches' pages made writable in one call each rather than a
// write fault per page. Only advice: a kernel without it (EINVAL), or a
// page the file no longer reaches (EFAULT: the file is not grown), leaves
// the stores to fault as they would.
void makeWritable(unsigned char* mapping, std::size_t length,
                  std::span<const MappedStores::Stretch> stretches) {
#ifdef MADV_POPULATE_WRITE
    const long size = ::sysconf(_SC_PAGESIZE);
    const std::size_t page = size > 0 ? static_cast<std::size_t>(size) : 4096;
    for (const MappedStores::Stretch& stretch : stretches) {
        if (stretch.from >= length) break;
        const std::size_t from = stretch.from / page * page;
        const std::size_t end = std::min(length, stretch.from + stretch.count);
        ::madvise(mapping + from, end - from, MADV_POPULATE_WRITE);
    }
#else
    (void)mapping;
    (void)length;
    (void)stretches;
#endif
}

}  // namespace

// The process's SIGBUS action is replaced during the stores, so the caller
// must be its only thread.
FsResult PosixFileSystem::storeMapped(int fd, long long offset, std::size_t length,
                                      MappedStores& stores) {
    if (length == 0) return FsResult{};
    void* mapped =
        ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, static_cast<off_t>(offset));
    if (mapped == MAP_FAILED) return FsResult::failure(errno);
    makeWritable(static_cast<unsigned char*>(mapped), length, stores.denseStretches());
    const bool whole = storeGuarded(static_cast<unsigned char*>(mapped), stores);
    ::munmap(mapped, length);
    return whole ? FsResult{} : FsResult::failure(EFAULT);
}

FsResult PosixFileSystem::fsync(int fd) {
    return posixCall([&] { return ::fsync(fd); });
}

FsResult PosixFileSystem::fstat(int fd, FileInfo& info) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return FsResult::failure(errno);
    info = infoOf(st);
    return FsResult{};
}

FsResult PosixFileSystem::fchmod(int fd, mode_t mode) {
    return posixCall([&] { return ::fchmod(fd, mode); });
}

FsResult PosixFileSystem::ftruncate(int fd, long long length) {
    return posixCall([&] { return ::ftruncate(fd, static_cast<off_t>(length)); });
}

void PosixFileSystem::reserveRoom(int fd, long long length) {
#ifdef FALLOC_FL_KEEP_SIZE
    // One extent at once, where the writes would have it found block by
    // block when they are flushed.
    ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(length));
#else
    (void)fd;
    (void)length;
#endif
}

FsResult PosixFileSystem::lock(int fd, bool exclusive) {
    return posixCall([&] { return ::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB); });
}

FsResult PosixFileSystem::createUnnamed(const std::string& directory, mode_t mode) {
    return posixCall(
        [&] { return ::open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode); });
}

FsResult PosixFileSystem::linkUnnamed(int fd, const std::string& path) {
    // The descriptor's link in /proc names the file; AT_EMPTY_PATH, the
    // other way, is kept for the privileged, so it is only the fallback.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        return FsResult{};
    }
    if (errno != ENOENT) return FsResult::failure(errno);
    return posixCall([&] { return ::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH); });
}

FsResult PosixFileSystem::access(const std::string& path, int mode) {
    return posixCall([&] { return ::faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS); });
}

FsResult PosixFileSystem::listDirectory(const std::string& path, std::vector<std::string>& names) {
    names.clear();
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) return FsResult::failure(errno);
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    const int error = errno;
    ::closedir(dir);
    return error == 0 ? FsResult{} : FsResult::failure(error);
}

FsResult PosixFileSystem::stat(const std::string& path, FileInfo& info) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return FsResult::failure(errno);
    info = infoOf(st);
    return FsResult{};
}

FsResult PosixFileSystem::rename(const std::string& from, const std::string& to) {
    return posixCall([&] { return ::rename(from.c_str(), to.c_str()); });
}

FsResult PosixFileSystem::renameNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return FsResult{};
    }
    if (errno != EINVAL && errno != ENOSYS) return FsResult::failure(errno);
    // A file system without the flag: a hard link cannot replace either.
    if (::link(from.c_str(), to.c_str()) == 0) return unlink(from);
    if (errno == EEXIST) return FsResult::failure(EEXIST);
    struct stat st;
    if (::lstat(to.c_str(), &st) == 0) return FsResult::failure(EEXIST);
    return rename(from, to);
}

FsResult PosixFileSystem::unlink(const std::string& path) {
    return posixCall([&] { return ::unlink(path.c_str()); });
}

FsResult PosixFileSystem::makeDirectory(const std::string& path, mode_t mode) {
    return posixCall([&] { return ::mkdir(path.c_str(), mode); });
}

unsigned PosixFileSystem::processOwner() {
    return static_cast<unsigned>(::getuid());
}
