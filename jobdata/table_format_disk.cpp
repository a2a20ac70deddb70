// Reading, putting aside and atomically replacing table files, through the
// library's file system.
#include "jobdata/table_format_disk.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

#include "compiler/gcc_restrict.h"
#include "jobdata/file_system.h"

namespace kyt {
namespace {

// No table file comes near this; a larger one is not read into memory.
constexpr std::size_t MAX_TABLE_FILE_BYTES = std::size_t{512} * 1024 * 1024;
constexpr int MAX_ASIDE_NAMES = 1000;

// 0 at the end of the file, else the errno of the failure.
int readAll(FileSystem& fs, int fd, std::string& bytes) {
    char buffer[65536];
    for (;;) {
        const FsResult got = fs.read(fd, buffer, sizeof buffer);
        if (!got.ok()) return got.error;
        if (got.value == 0) return 0;
        if (bytes.size() + static_cast<std::size_t>(got.value) > MAX_TABLE_FILE_BYTES) {
            return EFBIG;
        }
        bytes.append(buffer, static_cast<std::size_t>(got.value));
    }
}

// 0 when every byte went out, else the errno (EIO for a write that moved
// nothing).
int writeAll(FileSystem& fs, int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const FsResult put = fs.write(fd, bytes.data(), bytes.size());
        if (!put.ok()) return put.error;
        if (put.value <= 0) return EIO;
        bytes.remove_prefix(static_cast<std::size_t>(put.value));
    }
    return 0;
}

std::string directoryOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

mode_t newFileMode(FileSystem& fs, const std::string& path) {
    FileInfo info;
    if (fs.stat(path, info).ok() && info.regular) return info.mode;
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

void syncDirectory(FileSystem& fs, const std::string& path) {
    const FsResult dir = fs.openDirectory(directoryOf(path));
    if (!dir.ok()) return;
    const int fd = static_cast<int>(dir.value);
    fs.fsync(fd);  // best effort: the rename is done either way
    fs.close(fd);
}

// Gives the open file the mode (when one is given), writes the bytes, syncs
// and closes it: 0 or the errno.
int writeAndClose(FileSystem& fs, int fd, std::string_view bytes, const mode_t* mode) {
    int error = 0;
    if (mode != nullptr) error = fs.fchmod(fd, *mode).error;
    if (error == 0) error = writeAll(fs, fd, bytes);
    if (error == 0) error = fs.fsync(fd).error;
    const int closed = fs.close(fd).error;
    return error != 0 ? error : closed;
}

}  // namespace

FileRead readWholeFile(const std::string& path, std::string& bytes, std::string& error) {
    FileSystem& fs = fileSystem();
    bytes.clear();
    // Non-blocking so that a FIFO of that name cannot hang the program.
    const FsResult opened = fs.open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (!opened.ok()) {
        if (opened.error == ENOENT) return FileRead::MISSING;
        error = errorText(opened.error);
        return FileRead::FAILED;
    }
    const int fd = static_cast<int>(opened.value);
    FileInfo info;
    int failure = fs.fstat(fd, info).error;
    if (failure == 0 && !info.regular) {
        error = "not a regular file";
        failure = EINVAL;
    } else if (failure == 0) {
        failure = readAll(fs, fd, bytes);
    }
    if (failure != 0 && error.empty()) error = errorText(failure);
    fs.close(fd);
    return failure == 0 ? FileRead::OK : FileRead::FAILED;
}

bool moveAside(const std::string& path, std::string& newName, std::string& error) {
    FileSystem& fs = fileSystem();
    for (int n = 0; n < MAX_ASIDE_NAMES; ++n) {
        std::string candidate = path + ".bad";
        GCC_RESTRICT_FALSE_POSITIVE_BEGIN
        if (n > 0) candidate += "." + std::to_string(n);
        GCC_RESTRICT_FALSE_POSITIVE_END
        const FsResult renamed = fs.renameNoReplace(path, candidate);
        if (renamed.ok()) {
            newName = candidate;
            return true;
        }
        if (renamed.error != EEXIST) {
            error = errorText(renamed.error);
            return false;
        }
    }
    error = "no free name to keep it under";
    return false;
}

bool replaceFile(const std::string& path, std::string_view bytes, std::string& error) {
    FileSystem& fs = fileSystem();
    std::string temp = path + ".tmpXXXXXX";
    const mode_t mode = newFileMode(fs, path);
    const FsResult created = fs.createTemporary(temp);
    if (!created.ok()) {
        error = errorText(created.error);
        return false;
    }
    int failure = writeAndClose(fs, static_cast<int>(created.value), bytes, &mode);
    if (failure == 0) failure = fs.rename(temp, path).error;
    if (failure != 0) {
        error = errorText(failure);
        fs.unlink(temp);
        return false;
    }
    syncDirectory(fs, path);
    return true;
}

namespace {

// A new file NAME.unsaved.XXXXXX in `folder` holding the bytes; its path, or
// empty. The name is cut so that the file name stays within the longest one
// a folder takes: a table whose name is too long to be saved is kept too.
std::string rescueIn(const std::string& folder, const std::string& name, std::string_view bytes) {
    FileSystem& fs = fileSystem();
    constexpr std::string_view SUFFIX = ".unsaved.XXXXXX";
    constexpr std::size_t LONGEST_NAME = 255;
    std::string path =
        folder + "/" + name.substr(0, LONGEST_NAME - SUFFIX.size()) + std::string(SUFFIX);
    const FsResult created = fs.createTemporary(path);
    if (!created.ok()) return std::string();
    if (writeAndClose(fs, static_cast<int>(created.value), bytes, nullptr) != 0) {
        fs.unlink(path);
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
