// The parts of the file system seam that every platform shares: the runs
// of a positioned write, their plain form, and the process-wide choice of
// file system.
#include "jobdata/file_system.h"

#include <cerrno>
#include <cstring>

#include "jobdata/file_io.h"

namespace {

// None: the platform's real one.
FileSystem* current = nullptr;

}  // namespace

void addToRuns(std::vector<WriteRun>& runs, const void* from, std::size_t count, long long offset) {
    if (!runs.empty()) {
        WriteRun& last = runs.back();
        if (last.offset + static_cast<long long>(last.count) == offset &&
            static_cast<const unsigned char*>(last.from) + last.count == from &&
            last.unit == count) {
            last.count += count;
            return;
        }
    }
    runs.push_back({from, count, offset, count});
}

FsResult FileSystem::pwriteRuns(int fd, std::span<const WriteRun> runs) {
    long long written = 0;
    for (const WriteRun& run : runs) {
        if (const int error = pwriteAll(*this, fd, run.from, run.count, run.offset)) {
            return FsResult{written, error};
        }
        ++written;
    }
    return FsResult{written, 0};
}

FsResult FileSystem::storeMapped(int, long long, std::size_t, MappedStores&) {
    return FsResult::failure(EOPNOTSUPP);
}

void FileSystem::reserveRoom(int, long long) {}

FileSystem& fileSystem() {
    return current != nullptr ? *current : platformFileSystem();
}

FileSystem* setFileSystem(FileSystem* replacement) {
    FileSystem* previous = &fileSystem();
    current = replacement;
    return previous;
}

FsResult FileSystem::makeDirectory(const std::string& /*path*/, mode_t /*mode*/) {
    return FsResult::failure(ENOSYS);
}

std::string errorText(int errorNumber) {
    return std::strerror(errorNumber);
}
