// The real file system, except that positioned writes (the rewrites of the
// point database) fail with a chosen errno after a number of them went
// through; every attempt is counted. Nothing is mapped, so every record
// goes by pwrite.
#pragma once

#include <cerrno>

#include "jobdata/file_system.h"
#include "tests/support/memory_file_system.h"  // ScopedFileSystem

namespace testjob {

class FailingPwrites : public PosixFileSystem {
public:
    explicit FailingPwrites(int error, int succeedFirst = 0)
        : error_(error), succeedFirst_(succeedFirst) {}

    FsResult pwrite(int fd, const void* from, std::size_t count, long long offset) override {
        if (++attempts > succeedFirst_) return FsResult::failure(error_);
        return PosixFileSystem::pwrite(fd, from, count, offset);
    }
    // One pwrite per run, so that each run is an attempt that can fail.
    FsResult storeMapped(int, long long, std::size_t, MappedStores&) override {
        return FsResult::failure(EOPNOTSUPP);
    }

    int attempts = 0;

private:
    int error_;
    int succeedFirst_;
};

}  // namespace testjob
