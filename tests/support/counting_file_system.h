// The real file system, with every fsync counted by the path its descriptor
// was opened with (a folder's as "FOLDER/"), and, when asked, a file cut
// short by another program right after the Nth fsync.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include "jobdata/file_system.h"

namespace testjob {

class CountingFileSystem : public PosixFileSystem {
public:
    FsResult open(const std::string& path, int flags, mode_t mode = 0) override {
        return named(PosixFileSystem::open(path, flags, mode), path);
    }
    FsResult openDirectory(const std::string& path) override {
        return named(PosixFileSystem::openDirectory(path), path + "/");
    }
    FsResult fsync(int fd) override {
        const std::string& path = paths_[fd];
        fsyncs.push_back(path);
        const FsResult result = PosixFileSystem::fsync(fd);
        if (static_cast<int>(fsyncs.size()) == cutAfterFsync &&
            ::truncate(cutPath.c_str(), cutTo) != 0) {
            return FsResult::failure(errno);
        }
        return result;
    }

    // The paths fsynced, in order.
    std::vector<std::string> fsyncs;
    // After fsync number `cutAfterFsync` (1 = the first; 0: never),
    // `cutPath` is cut to `cutTo` bytes.
    int cutAfterFsync = 0;
    std::string cutPath;
    long long cutTo = 0;

private:
    FsResult named(FsResult opened, const std::string& path) {
        if (opened.ok()) paths_[static_cast<int>(opened.value)] = path;
        return opened;
    }
    std::map<int, std::string> paths_;
};

}  // namespace testjob
