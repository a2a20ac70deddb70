// The changed records into the file (see record_store.h).
#include "jobdata/record_store.h"

#include <cerrno>
#include <vector>

#include "jobdata/mapped_writes.h"

namespace {

bool pastEnd(const WriteRun& run, long long size) {
    return run.offset > size || static_cast<long long>(run.count) > size - run.offset;
}

// Each run by pwrite, the file's size taken again before it.
void storePositioned(FileSystem& fs, int fd, std::span<const WriteRun> runs,
                     StoreOutcome& outcome) {
    for (const WriteRun& run : runs) {
        FileInfo info;
        const FsResult stat = fs.fstat(fd, info);
        if (!stat.ok()) {
            outcome.error = stat.error;
            return;
        }
        if (pastEnd(run, info.size)) {
            outcome.pastEnd = true;
            return;
        }
        const auto* from = static_cast<const unsigned char*>(run.from);
        std::size_t done = 0;
        while (done < run.count) {
            const FsResult n = fs.pwrite(fd, from + done, run.count - done,
                                         run.offset + static_cast<long long>(done));
            if (!n.ok() || n.value <= 0) {
                outcome.error = n.ok() ? EIO : n.error;
                return;
            }
            outcome.wroteAny = true;
            done += static_cast<std::size_t>(n.value);
        }
    }
}

}  // namespace

StoreOutcome storeRecordRuns(FileSystem& fs, int fd, std::span<const WriteRun> runs,
                             long long fileSize, StorePath path) {
    StoreOutcome outcome;
    std::size_t passed = 0;
    // The runs the mapping could not store whole (changes wider than a
    // store): by pwrite, after the mapped ones.
    std::vector<WriteRun> left;
    if (path == StorePath::Platform && inFileOrder(runs)) {
        // A stretch of the file at a time. A file that cannot be mapped
        // leaves all from there to pwrite.
        while (passed < runs.size()) {
            const MappedCopy copy = copyRunsThroughMapping(fs, fd, runs.subspan(passed), fileSize);
            for (const std::size_t i : copy.left) left.push_back(runs[passed + i]);
            if (copy.passed > copy.left.size() || copy.error == EFAULT) outcome.wroteAny = true;
            passed += copy.passed;
            if (copy.error == EFAULT) {
                outcome.pastEnd = true;
                return outcome;
            }
            if (copy.error != 0 || copy.passed == 0) break;
        }
    }
    storePositioned(fs, fd, left, outcome);
    if (outcome.error == 0 && !outcome.pastEnd) {
        storePositioned(fs, fd, runs.subspan(passed), outcome);
    }
    return outcome;
}
