// Positioned writes as copies into a shared mapping (see mapped_writes.h).
#include "jobdata/mapped_writes.h"

#include <sys/mman.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// Runs given to the kernel a call (its IOV_MAX).
constexpr std::size_t RUNS_PER_CALL = 1024;

// The runs that lie wholly in [start, end), each within one page, from the
// first on.
std::size_t runsInside(std::span<const WriteRun> runs, long long start, long long end,
                       long long page) {
    std::size_t count = 0;
    for (const WriteRun& run : runs) {
        if (run.offset < start || run.offset > end ||
            static_cast<long long>(run.count) > end - run.offset || !withinOnePage(run, page)) {
            break;
        }
        ++count;
    }
    return count;
}

// Copies the runs into the mapping at `base` (file offset `start`); the
// number copied wholly before the kernel stopped.
std::size_t copyInto(unsigned char* base, long long start, std::span<const WriteRun> runs) {
    std::vector<iovec> from;
    std::vector<iovec> to;
    const pid_t self = ::getpid();
    std::size_t copied = 0;
    while (copied < runs.size()) {
        const std::span<const WriteRun> call =
            runs.subspan(copied, std::min(RUNS_PER_CALL, runs.size() - copied));
        from.clear();
        to.clear();
        std::size_t bytes = 0;
        for (const WriteRun& run : call) {
            from.push_back({const_cast<void*>(run.from), run.count});
            to.push_back({base + (run.offset - start), run.count});
            bytes += run.count;
        }
        const ssize_t moved =
            ::process_vm_writev(self, from.data(), from.size(), to.data(), to.size(), 0);
        if (moved == static_cast<ssize_t>(bytes)) {
            copied += call.size();
            continue;
        }
        // Stopped part-way: a run lies within one page, so the runs before
        // the one it stopped at are the ones copied.
        std::size_t left = moved > 0 ? static_cast<std::size_t>(moved) : 0;
        for (const WriteRun& run : call) {
            if (left < run.count) break;
            left -= run.count;
            ++copied;
        }
        break;
    }
    return copied;
}

}  // namespace

long long pageSize() {
    static const long long size = ::sysconf(_SC_PAGESIZE);
    return size;
}

bool withinOnePage(const WriteRun& run, long long page) {
    return run.count > 0 && run.offset >= 0 &&
           run.offset / page == (run.offset + static_cast<long long>(run.count) - 1) / page;
}

bool worthMapping(std::span<const WriteRun> runs) {
    constexpr std::size_t FEWEST_RUNS = 16;
    constexpr std::size_t RUNS_PER_PAGE = 3;
    const long long page = pageSize();
    if (runs.size() < FEWEST_RUNS || page <= 0) return false;
    std::size_t pages = 0;
    long long lastPage = -1;
    long long lastEnd = 0;
    for (const WriteRun& run : runs) {
        if (run.count == 0 || run.offset < lastEnd) return false;
        const long long first = run.offset / page;
        const long long last = (run.offset + static_cast<long long>(run.count) - 1) / page;
        pages += static_cast<std::size_t>(last - first + 1) - (first == lastPage ? 1 : 0);
        lastPage = last;
        lastEnd = run.offset + static_cast<long long>(run.count);
    }
    return runs.size() >= RUNS_PER_PAGE * pages;
}

std::size_t copyRunsThroughMapping(int fd, std::span<const WriteRun> runs, long long fileSize) {
    const long long page = pageSize();
    if (runs.empty() || page <= 0 || !withinOnePage(runs.front(), page)) return 0;
    const long long start = runs.front().offset / page * page;
    const long long limit = std::min(fileSize, start + LARGEST_MAPPED_STRETCH);
    const std::size_t inside = runsInside(runs, start, limit, page);
    if (inside == 0) return 0;
    const WriteRun& last = runs[inside - 1];
    const auto length =
        static_cast<std::size_t>(last.offset + static_cast<long long>(last.count) - start);
    void* mapped =
        ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, static_cast<off_t>(start));
    if (mapped == MAP_FAILED) return 0;
    const std::size_t copied =
        copyInto(static_cast<unsigned char*>(mapped), start, runs.first(inside));
    ::munmap(mapped, length);
    return copied;
}
