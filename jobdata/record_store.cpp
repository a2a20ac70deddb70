// The changed records into the file (see record_store.h).
#include "jobdata/record_store.h"

#include <cerrno>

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
    std::size_t stored = 0;
    if (path == StorePath::Platform && inFileOrder(runs)) {
        // A stretch of the file at a time. The first run the mapping does
        // not take (changes wider than a store, a file that cannot be
        // mapped) and all after it go by pwrite, without a mapping tried
        // again for each.
        while (stored < runs.size()) {
            const MappedCopy copy = copyRunsThroughMapping(fs, fd, runs.subspan(stored), fileSize);
            stored += copy.stored;
            if (copy.stored > 0 || copy.error == EFAULT) outcome.wroteAny = true;
            if (copy.error == EFAULT) {
                outcome.pastEnd = true;
                return outcome;
            }
            if (copy.error != 0 || copy.stored == 0) break;
        }
    }
    storePositioned(fs, fd, runs.subspan(stored), outcome);
    return outcome;
}
