// Reading, putting aside and atomically replacing table files, through the
// library's file system.
#include "jobdata/table_format_disk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "compiler/gcc_restrict.h"
#include "jobdata/file_io.h"
#include "jobdata/file_system.h"

namespace kyt {
namespace {

// No table file comes near this; a larger one is not read into memory.
constexpr std::size_t MAX_TABLE_FILE_BYTES = std::size_t{512} * 1024 * 1024;
constexpr int MAX_ASIDE_NAMES = 1000;
constexpr int MAX_TEMPORARY_NAMES = 100;
constexpr std::string_view TEMPORARY_SUFFIX = ".tmp";
constexpr std::size_t TEMPORARY_UNIQUE = 6;  // the XXXXXX of mkostemp
constexpr std::string_view NAME_CHARACTERS =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// The mode the new file gets: that of the file it replaces (a link's
// target's), or that of a newly created file. 0, or the errno that stops
// the save: a file whose mode cannot be learnt is not replaced by one that
// others may read, and a file the user may not write is not replaced at
// all, although its folder would let a rename do it.
int modeForReplacement(FileSystem& fs, const std::string& path, mode_t& mode) {
    FileInfo old;
    const FsResult found = fs.stat(path, old);
    if (!found.ok()) {
        mode = newFileMode();
        return found.error == ENOENT ? 0 : found.error;
    }
    if (!old.regular) {
        mode = newFileMode();
        return 0;
    }
    mode = old.mode;
    const int refused = fs.access(path, W_OK).error;
    return refused == EACCES || refused == EPERM ? refused : 0;
}

// Makes the rename durable: 0 or the errno of a failed flush. A folder that
// cannot be opened (one the user may write but not read), or a file system
// that cannot flush folders, leaves nothing to do.
int syncDirectory(FileSystem& fs, const std::string& path) {
    const FsResult dir = fs.openDirectory(directoryOf(path));
    if (!dir.ok()) return 0;
    const int fd = static_cast<int>(dir.value);
    int error = fs.fsync(fd).error;
    if (error == EINVAL || error == EOPNOTSUPP) error = 0;
    fs.close(fd);
    return error;
}

// Gives the open file the mode (when one is given), writes the bytes and
// syncs it: 0 or the errno.
int writeAndSync(FileSystem& fs, int fd, std::string_view bytes, const mode_t* mode) {
    int error = 0;
    if (mode != nullptr) error = fs.fchmod(fd, *mode).error;
    if (error == 0) error = writeAll(fs, fd, bytes);
    if (error == 0) error = fs.fsync(fd).error;
    return error;
}

// As writeAndSync, and closes the file: 0 or the errno.
int writeAndClose(FileSystem& fs, int fd, std::string_view bytes, const mode_t* mode) {
    const int error = writeAndSync(fs, fd, bytes, mode);
    const int closed = fs.close(fd).error;
    return error != 0 ? error : closed;
}

// PATH.tmp and six characters no other call of this program gives.
std::string temporaryName(const std::string& path) {
    static unsigned long long counter = 0;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    unsigned long long seed = static_cast<unsigned long long>(now.tv_nsec) ^
                              (static_cast<unsigned long long>(::getpid()) << 20) ^
                              (++counter * 0x9E3779B97F4A7C15ull);
    std::string name = path + std::string(TEMPORARY_SUFFIX);
    for (std::size_t i = 0; i < TEMPORARY_UNIQUE; ++i) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        name += NAME_CHARACTERS[(seed >> 33) % NAME_CHARACTERS.size()];
    }
    return name;
}

// The complete file without a name, open as `fd`, given a temporary name
// beside `path`: 0 or the errno.
int linkUnderTemporaryName(FileSystem& fs, int fd, const std::string& path, std::string& temp) {
    for (int attempt = 0; attempt < MAX_TEMPORARY_NAMES; ++attempt) {
        temp = temporaryName(path);
        const int error = fs.linkUnnamed(fd, temp).error;
        if (error != EEXIST) return error;
    }
    return EEXIST;
}

enum class Written { Done, Failed, NoUnnamedFile };

// Renames the complete temporary file over `path`; a failed rename removes
// it and leaves its errno in `failure`.
Written renameInPlace(FileSystem& fs, const std::string& temp, const std::string& path,
                      int& failure) {
    failure = fs.rename(temp, path).error;
    if (failure == 0) return Written::Done;
    fs.unlink(temp);
    return Written::Failed;
}

// The new contents written to a file without a name, linked under a
// temporary name and then renamed over `path` (between the two is the one
// moment a killed save leaves a file); NoUnnamedFile when the file system
// cannot make or link such a file (nothing is left then).
Written writeUnnamed(FileSystem& fs, const std::string& path, std::string_view bytes, mode_t mode,
                     int& failure) {
    const FsResult created = fs.createUnnamed(directoryOf(path), mode);
    if (!created.ok()) return Written::NoUnnamedFile;
    const int fd = static_cast<int>(created.value);
    failure = writeAndSync(fs, fd, bytes, &mode);
    std::string temp;
    bool linked = false;
    if (failure == 0) {
        failure = linkUnderTemporaryName(fs, fd, path, temp);
        linked = failure == 0;
        // A system where the link cannot be made (no /proc) saves the other way.
        if (failure != 0 && failure != EEXIST && failure != ENOSPC && failure != EDQUOT) {
            fs.close(fd);
            return Written::NoUnnamedFile;
        }
    }
    const int closed = fs.close(fd).error;
    if (failure == 0) failure = closed;
    if (failure == 0) return renameInPlace(fs, temp, path, failure);
    if (linked) fs.unlink(temp);
    return Written::Failed;
}

// The fallback: the new contents written under a temporary name from the
// start, then renamed over `path`.
Written writeNamed(FileSystem& fs, const std::string& path, std::string_view bytes, mode_t mode,
                   int& failure) {
    std::string temp = path + std::string(TEMPORARY_SUFFIX) + "XXXXXX";
    const FsResult created = fs.createTemporary(temp);
    if (!created.ok()) {
        failure = created.error;
        return Written::Failed;
    }
    failure = writeAndClose(fs, static_cast<int>(created.value), bytes, &mode);
    if (failure == 0) return renameInPlace(fs, temp, path, failure);
    fs.unlink(temp);
    return Written::Failed;
}

// The path of the file `name` in the folder of `path`.
std::string pathIn(const std::string& path, const std::string& name) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? name : path.substr(0, slash + 1) + name;
}

bool isTemporaryOf(std::string_view name, std::string_view base) {
    const std::size_t stem = base.size() + TEMPORARY_SUFFIX.size();
    if (name.size() != stem + TEMPORARY_UNIQUE) return false;
    if (name.substr(0, base.size()) != base) return false;
    if (name.substr(base.size(), TEMPORARY_SUFFIX.size()) != TEMPORARY_SUFFIX) return false;
    return name.substr(stem).find_first_not_of(NAME_CHARACTERS) == std::string_view::npos;
}

}  // namespace

namespace {

// The checks of a whole file's reading around `readBody` (which reads from
// the start to the end: 0 or an errno).
FileRead readRegularFile(const std::string& path, std::string& error, int* errorNumber,
                         const std::function<int(FileSystem&, int)>& readBody) {
    FileSystem& fs = fileSystem();
    // Non-blocking so that a FIFO of that name cannot hang the program.
    const FsResult opened = fs.open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (!opened.ok()) {
        if (opened.error == ENOENT) return FileRead::MISSING;
        error = errorText(opened.error);
        if (errorNumber != nullptr) *errorNumber = opened.error;
        return FileRead::FAILED;
    }
    const int fd = static_cast<int>(opened.value);
    FileInfo info;
    int failure = fs.fstat(fd, info).error;
    if (failure == 0 && !info.regular) {
        error = "not a regular file";
        failure = EINVAL;
    } else if (failure == 0) {
        failure = readBody(fs, fd);
    }
    if (failure != 0 && error.empty()) error = errorText(failure);
    if (errorNumber != nullptr) *errorNumber = failure;
    fs.close(fd);
    return failure == 0 ? FileRead::OK : FileRead::FAILED;
}

}  // namespace

FileRead readWholeFile(const std::string& path, std::string& bytes, std::string& error,
                       int* errorNumber) {
    bytes.clear();
    return readRegularFile(path, error, errorNumber, [&](FileSystem& fs, int fd) {
        return readToEnd(fs, fd, bytes, MAX_TABLE_FILE_BYTES);
    });
}

FileRead readWholeFileThrough(const std::string& path, std::size_t& size, std::string& error) {
    size = 0;
    return readRegularFile(path, error, nullptr, [&](FileSystem& fs, int fd) {
        return readPiecesToEnd(
            fs, fd, [&](std::string_view piece) { size += piece.size(); }, MAX_TABLE_FILE_BYTES);
    });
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
    mode_t mode = 0;
    int failure = modeForReplacement(fs, path, mode);
    if (failure != 0) {
        error = errorText(failure);
        return false;
    }
    if (writeUnnamed(fs, path, bytes, mode, failure) == Written::NoUnnamedFile) {
        writeNamed(fs, path, bytes, mode, failure);
    }
    if (failure == 0) failure = syncDirectory(fs, path);
    if (failure != 0) {
        error = errorText(failure);
        return false;
    }
    return true;
}

void removeSaveLeftovers(const std::string& path) {
    FileSystem& fs = fileSystem();
    const std::size_t slash = path.rfind('/');
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    std::vector<std::string> names;
    if (!fs.listDirectory(directoryOf(path), names).ok()) return;
    for (const std::string& name : names) {
        if (isTemporaryOf(name, base)) fs.unlink(pathIn(path, name));
    }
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
