// Positioned writes as copies into a shared mapping (see mapped_writes.h).
#include "jobdata/mapped_writes.h"

#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// The copy under way: where its mapping lies and where a fault in it jumps
// to. The programs write their database from one thread only.
sigjmp_buf* faultJump = nullptr;
const unsigned char* mappedFrom = nullptr;
const unsigned char* mappedTo = nullptr;
struct sigaction displacedAction;
volatile sig_atomic_t sentMeanwhile = 0;

void onBusError(int, siginfo_t* info, void*) {
    const auto* address = static_cast<const unsigned char*>(info->si_addr);
    if (info->si_code > 0 && faultJump != nullptr && address >= mappedFrom && address < mappedTo) {
        siglongjmp(*faultJump, 1);
    }
    if (info->si_code <= 0) {
        // Sent by another process: it gets its due once the copy is over.
        sentMeanwhile = 1;
        return;
    }
    // A fault of some other memory: the instruction runs again and faults
    // under the action the process had.
    sigaction(SIGBUS, &displacedAction, nullptr);
}

// Catches SIGBUS for the span of one copy.
class BusErrorCatch {
public:
    BusErrorCatch(sigjmp_buf& jump, const unsigned char* from, const unsigned char* to) {
        mappedFrom = from;
        mappedTo = to;
        faultJump = &jump;
        sentMeanwhile = 0;
        struct sigaction action {};
        action.sa_sigaction = onBusError;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        sigaction(SIGBUS, &action, &displacedAction);
    }
    ~BusErrorCatch() {
        sigaction(SIGBUS, &displacedAction, nullptr);
        faultJump = nullptr;
        mappedFrom = mappedTo = nullptr;
        if (sentMeanwhile != 0) raise(SIGBUS);
    }
    BusErrorCatch(const BusErrorCatch&) = delete;
    BusErrorCatch& operator=(const BusErrorCatch&) = delete;
};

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
// number copied before a fault.
std::size_t copyInto(unsigned char* base, std::size_t length, long long start,
                     std::span<const WriteRun> runs) {
    sigjmp_buf jump;
    volatile std::size_t copied = 0;
    BusErrorCatch caught(jump, base, base + length);
    if (sigsetjmp(jump, 1) == 0) {
        for (const WriteRun& run : runs) {
            std::memcpy(base + (run.offset - start), run.from, run.count);
            copied = copied + 1;
        }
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
        copyInto(static_cast<unsigned char*>(mapped), length, start, runs.first(inside));
    ::munmap(mapped, length);
    return copied;
}
