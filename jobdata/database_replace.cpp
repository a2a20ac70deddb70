// Replaces a job's file as a step of the history (see database_replace.h).
#include "jobdata/database_replace.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <ctime>

#include "jobdata/crc32.h"
#include "jobdata/file_io.h"
#include "jobdata/file_system.h"
#include "jobdata/history_store.h"

namespace {

constexpr int OLD_FLAGS = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;

std::string baseName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The new file written and durable; its identity in `info`.
int writeNewFile(std::string& temp, std::string_view newBytes, mode_t mode, FileInfo& info) {
    FileSystem& fs = fileSystem();
    const FsResult created = fs.createTemporary(temp);
    if (!created.ok()) return created.error;
    const int fd = static_cast<int>(created.value);
    int error = fs.fchmod(fd, mode).error;
    // Its blocks taken in one piece before it is written (a database of
    // tens of thousands of records).
    if (error == 0) fs.reserveRoom(fd, static_cast<long long>(newBytes.size()));
    if (error == 0) error = writeAll(fs, fd, newBytes);
    if (error == 0) error = fs.fsync(fd).error;
    if (error == 0) error = fs.fstat(fd, info).error;
    const FsResult closed = fs.close(fd);
    if (error == 0) error = closed.error;
    if (error != 0) fs.unlink(temp);
    return error;
}

// The old file's second name in the history, made before the folder's fsync.
struct KeepOld {
    std::string folder;
    int fd = -1;
};

int keepOld(void* context, unsigned number) {
    const auto* keep = static_cast<KeepOld*>(context);
    if (keep->fd < 0) return 0;
    return fileSystem().linkUnnamed(keep->fd, stepFilePath(keep->folder, number, ".old")).error;
}

// What the step needs of the old file, read a piece at a time against the
// new bytes: a large file is never held twice.
struct OldFile {
    std::size_t size = 0;
    std::uint32_t crc = 0;  // once it differs: the CRC of an unchanged file is never needed
    bool same = true;       // the bytes so far are those the new file begins with
};

int readOldFile(FileSystem& fs, int fd, std::string_view newBytes, OldFile& was) {
    const int problem = readPiecesToEnd(fs, fd, [&](std::string_view piece) {
        // While the same, the old file is no longer than the new one so far.
        if (was.same && piece.size() <= newBytes.size() - was.size &&
            piece == newBytes.substr(was.size, piece.size())) {
            was.size += piece.size();
            return;
        }
        if (was.same) {
            // The bytes before are the new file's: their CRC is worked out
            // only now that the file is replaced.
            was.same = false;
            was.crc = kyt::crc32(newBytes.substr(0, was.size));
        }
        was.crc = kyt::crc32(was.crc, piece);
        was.size += piece.size();
    });
    // The old file is the start of the new one.
    if (problem == 0 && was.same && was.size < newBytes.size()) {
        was.crc = kyt::crc32(newBytes.substr(0, was.size));
    }
    return problem;
}

Replacement failed(std::string& error, int number) {
    error = errorText(number);
    return Replacement::Failed;
}

}  // namespace

std::string runningProgramName() {
#ifdef __GLIBC__
    return program_invocation_short_name;
#else
    return "a program";
#endif
}

Replacement replaceFileAsStep(const std::string& path, std::string_view newBytes,
                              const std::string& command, std::string& error) {
    FileSystem& fs = fileSystem();
    StepHeader header;
    header.kind = StepKind::Replace;
    header.command = command;
    header.file = baseName(path);
    header.time = static_cast<std::int64_t>(std::time(nullptr));
    header.sizeAfter = newBytes.size();
    KeepOld keep{historyFolderOf(path), -1};
    mode_t mode = newFileMode();
    const FsResult opened = fs.open(path, OLD_FLAGS);
    if (!opened.ok() && opened.error != ENOENT) {
        if (opened.error == ELOOP) {
            error = "a symbolic link (only a file is replaced)";
            return Replacement::Link;
        }
        return failed(error, opened.error);
    }
    header.noFileBefore = !opened.ok();
    if (opened.ok()) {
        keep.fd = static_cast<int>(opened.value);
        FileInfo old;
        OldFile was;
        int problem = fs.fstat(keep.fd, old).error;
        if (problem == 0 && !old.regular) problem = EINVAL;
        // A rename needs only the folder to be writable: a file the user may
        // not write is refused here.
        if (problem == 0) {
            const int refused = fs.access(path, W_OK).error;
            if (refused == EACCES || refused == EPERM) problem = refused;
        }
        if (problem == 0) problem = readOldFile(fs, keep.fd, newBytes, was);
        if (problem != 0) {
            fs.close(keep.fd);
            return failed(error, problem);
        }
        if (was.same && was.size == newBytes.size()) {
            fs.close(keep.fd);
            return Replacement::Unchanged;
        }
        mode = old.mode;
        header.sizeBefore = was.size;
        header.crcBefore = was.crc;
        header.before = {old.device, old.inode};
    }
    header.crcAfter = kyt::crc32(newBytes);
    std::string temp = path + ".tmpXXXXXX";
    FileInfo fresh;
    int problem = writeNewFile(temp, newBytes, mode, fresh);
    unsigned number = 0;
    int stepFd = -1;
    if (problem == 0) {
        header.after = {fresh.device, fresh.inode};
        const std::string headerBytes = encodeStepHeader(header);
        const std::string_view pieces[] = {headerBytes};
        problem = createStep(keep.folder, pieces, mode, number, stepFd, keepOld, &keep);
        if (problem != 0) fs.unlink(temp);
    }
    if (keep.fd >= 0) fs.close(keep.fd);
    if (problem != 0) return failed(error, problem);
    fs.close(stepFd);
    // A file made where there was none never replaces one that another
    // program made meanwhile: the history's step says there was none.
    problem =
        header.noFileBefore ? fs.renameNoReplace(temp, path).error : fs.rename(temp, path).error;
    if (problem != 0) {
        fs.unlink(temp);
        removeStep(keep.folder, number);
        if (problem == EEXIST && header.noFileBefore) {
            error = "made by another program meanwhile";
            return Replacement::Failed;
        }
        // Windows: another program has the file (file_system.h).
        if (problem == EWOULDBLOCK) {
            error = "in use by another program";
            return Replacement::Failed;
        }
        return failed(error, problem);
    }
    // The rename is done: the file and its step stand, whether or not the
    // folder's flush succeeds (it is as durable as the file system makes it).
    syncDirectoryOf(fs, path);
    trimHistory(keep.folder, number);
    return Replacement::Written;
}
