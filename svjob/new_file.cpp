// Making a new file atomically without replacing one.
#include "svjob/new_file.h"

#include <sys/stat.h>

#include <cerrno>

#include "jobdata/file_io.h"
#include "jobdata/file_system.h"

namespace svjob {

bool createNewFile(const std::string& path, std::string_view bytes, std::string& error) {
    FileSystem& fs = fileSystem();
    std::string temporary = path + ".tmpXXXXXX";
    const FsResult created = fs.createTemporary(temporary);
    if (!created.ok()) {
        error = errorText(created.error);
        return false;
    }
    const int fd = static_cast<int>(created.value);
    // A new job's files take the folder's usual mode, as any new file.
    int failure = fs.fchmod(fd, newFileMode()).error;
    if (failure == 0) failure = writeAll(fs, fd, bytes);
    if (failure == 0) failure = fs.fsync(fd).error;
    const int closed = fs.close(fd).error;
    if (failure == 0) failure = closed;
    if (failure == 0) failure = fs.renameNoReplace(temporary, path).error;
    if (failure != 0) {
        fs.unlink(temporary);
        error = errorText(failure);
        return false;
    }
    syncDirectoryOf(fs, path);
    return true;
}

}  // namespace svjob
