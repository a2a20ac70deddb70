// Reading, putting aside and atomically replacing table files (POSIX).
#include "kytables/table_format_disk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kyt {
namespace {

// No table file comes near this; a larger one is not read into memory.
constexpr off_t MAX_TABLE_FILE_BYTES = off_t{512} * 1024 * 1024;
constexpr int MAX_ASIDE_NAMES = 1000;

std::string systemError() {
    return std::strerror(errno);
}

bool readAll(int fd, std::string& bytes) {
    char buffer[65536];
    for (;;) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return true;
        if (bytes.size() + static_cast<size_t>(got) > static_cast<size_t>(MAX_TABLE_FILE_BYTES)) {
            errno = EFBIG;
            return false;
        }
        bytes.append(buffer, static_cast<size_t>(got));
    }
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t put = ::write(fd, bytes.data(), bytes.size());
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(put));
    }
    return true;
}

std::string directoryOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Renames without replacing: EEXIST when `to` exists.
int renameNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    if (errno != EINVAL && errno != ENOSYS) return -1;
    // A file system without the flag: a hard link cannot replace either.
    if (::link(from.c_str(), to.c_str()) == 0) return ::unlink(from.c_str());
    if (errno == EEXIST) return -1;
    struct stat st;
    if (::lstat(to.c_str(), &st) == 0) {
        errno = EEXIST;
        return -1;
    }
    return ::rename(from.c_str(), to.c_str());
}

mode_t newFileMode(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 07777;
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

void syncDirectory(const std::string& path) {
    int fd = ::open(directoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);  // best effort: the rename is done either way
    ::close(fd);
}

}  // namespace

FileRead readWholeFile(const std::string& path, std::string& bytes, std::string& error) {
    bytes.clear();
    // Non-blocking so that a FIFO of that name cannot hang the program.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT) return FileRead::MISSING;
        error = systemError();
        return FileRead::FAILED;
    }
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0;
    if (ok && !S_ISREG(st.st_mode)) {
        errno = EINVAL;
        ok = false;
        error = "not a regular file";
    } else if (ok) {
        ok = readAll(fd, bytes);
    }
    if (!ok && error.empty()) error = systemError();
    ::close(fd);
    return ok ? FileRead::OK : FileRead::FAILED;
}

bool moveAside(const std::string& path, std::string& newName, std::string& error) {
    for (int n = 0; n < MAX_ASIDE_NAMES; ++n) {
        std::string candidate = path + ".bad";
        if (n > 0) candidate += "." + std::to_string(n);
        if (renameNoReplace(path, candidate) == 0) {
            newName = candidate;
            return true;
        }
        if (errno != EEXIST) {
            error = systemError();
            return false;
        }
    }
    error = "no free name to keep it under";
    return false;
}

bool replaceFile(const std::string& path, std::string_view bytes, std::string& error) {
    std::string temp = path + ".tmpXXXXXX";
    const mode_t mode = newFileMode(path);
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        error = systemError();
        return false;
    }
    bool ok = ::fchmod(fd, mode) == 0 && writeAll(fd, bytes) && ::fsync(fd) == 0;
    if (!ok) error = systemError();
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = systemError();
    }
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        error = systemError();
    }
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    syncDirectory(path);
    return true;
}

namespace {

// A new file NAME.unsaved.XXXXXX in `folder` holding the bytes; its path, or
// empty. The name is cut so that the file name stays within the longest one
// a folder takes: a table whose name is too long to be saved is kept too.
std::string rescueIn(const std::string& folder, const std::string& name, std::string_view bytes) {
    constexpr std::string_view SUFFIX = ".unsaved.XXXXXX";
    constexpr std::size_t LONGEST_NAME = 255;
    std::string path =
        folder + "/" + name.substr(0, LONGEST_NAME - SUFFIX.size()) + std::string(SUFFIX);
    int fd = ::mkostemp(path.data(), O_CLOEXEC);
    if (fd < 0) return std::string();
    bool ok = writeAll(fd, bytes) && ::fsync(fd) == 0;
    if (::close(fd) != 0) ok = false;
    if (!ok) {
        ::unlink(path.c_str());
        return std::string();
    }
    return path;
}

}  // namespace

std::string rescueFile(const std::string& name, std::string_view bytes) {
    const char* tmp = std::getenv("TMPDIR");
    if (tmp != nullptr && tmp[0] != '\0') {
        std::string path = rescueIn(tmp, name, bytes);
        if (!path.empty()) return path;
    }
    // A TMPDIR that takes no file (missing, read-only, full): /tmp still may.
    return rescueIn("/tmp", name, bytes);
}

}  // namespace kyt
