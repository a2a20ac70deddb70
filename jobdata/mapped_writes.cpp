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

// The runs that lie wholly in [start, end), from the first on.
std::size_t runsInside(std::span<const WriteRun> runs, long long start, long long end) {
    std::size_t count = 0;
    for (const WriteRun& run : runs) {
        if (run.offset < start || run.offset > end ||
            static_cast<long long>(run.count) > end - run.offset) {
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
        // Stopped part-way: the runs it wholly copied count; the one it
        // stopped in is written again by the caller.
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

bool worthMapping(std::span<const WriteRun> runs) {
    constexpr std::size_t FEWEST_RUNS = 16;
    constexpr std::size_t RUNS_PER_PAGE = 3;
    if (runs.size() < FEWEST_RUNS) return false;
    const long long page = ::sysconf(_SC_PAGESIZE);
    if (page <= 0) return false;
    // Pages touched, counted as the runs come (a page counted again when the
    // runs go back to it).
    std::size_t pages = 0;
    long long lastPage = -1;
    for (const WriteRun& run : runs) {
        if (run.count == 0 || run.offset < 0) continue;
        const long long first = run.offset / page;
        const long long last = (run.offset + static_cast<long long>(run.count) - 1) / page;
        pages += static_cast<std::size_t>(last - first + 1) - (first == lastPage ? 1 : 0);
        lastPage = last;
    }
    return runs.size() >= RUNS_PER_PAGE * pages;
}

std::size_t copyRunsThroughMapping(int fd, std::span<const WriteRun> runs, long long fileSize) {
    if (runs.empty() || runs.front().offset < 0) return 0;
    const long long page = ::sysconf(_SC_PAGESIZE);
    if (page <= 0) return 0;
    const long long start = runs.front().offset / page * page;
    const long long limit = std::min(fileSize, start + LARGEST_MAPPED_STRETCH);
    const std::size_t inside = runsInside(runs, start, limit);
    if (inside == 0) return 0;
    long long end = start;
    for (const WriteRun& run : runs.first(inside)) {
        end = std::max(end, run.offset + static_cast<long long>(run.count));
    }
    const auto length = static_cast<std::size_t>(end - start);
    void* mapped =
        ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, static_cast<off_t>(start));
    if (mapped == MAP_FAILED) return 0;
    const std::size_t copied =
        copyInto(static_cast<unsigned char*>(mapped), start, runs.first(inside));
    ::munmap(mapped, length);
    return copied;
}
