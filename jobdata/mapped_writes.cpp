// Positioned writes as stores into a shared mapping (see mapped_writes.h).
#include "jobdata/mapped_writes.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <csetjmp>
#include <csignal>
#include <cstdint>
#include <cstring>

#include "jobdata/single_store.h"

static_assert(std::endian::native == std::endian::little, "differences are found in 8-byte words");

namespace {

long long pageSize() {
    static const long long size = ::sysconf(_SC_PAGESIZE);
    return size;
}

// The runs, from the first on, that start in [start, end) and end within
// the file's size.
std::size_t runsInside(std::span<const WriteRun> runs, long long start, long long end,
                       long long fileSize) {
    std::size_t count = 0;
    for (const WriteRun& run : runs) {
        if (run.offset < start || run.offset >= end || run.offset > fileSize ||
            static_cast<long long>(run.count) > fileSize - run.offset) {
            break;
        }
        ++count;
    }
    return count;
}

std::uint64_t wordAt(const unsigned char* bytes) {
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

// The first byte at which a and b differ within [0, count), or count.
std::size_t firstDifference(const unsigned char* a, const unsigned char* b, std::size_t count) {
    std::size_t at = 0;
    for (; at + 8 <= count; at += 8) {
        if (const std::uint64_t x = wordAt(a + at) ^ wordAt(b + at)) {
            return at + static_cast<std::size_t>(std::countr_zero(x)) / 8;
        }
    }
    while (at < count && a[at] == b[at]) ++at;
    return at;
}

// One past the last byte at which a and b differ within [0, count), or 0.
std::size_t endOfDifference(const unsigned char* a, const unsigned char* b, std::size_t count) {
    std::size_t end = count;
    for (; end >= 8; end -= 8) {
        if (const std::uint64_t x = wordAt(a + end - 8) ^ wordAt(b + end - 8)) {
            return end - static_cast<std::size_t>(std::countl_zero(x)) / 8;
        }
    }
    while (end > 0 && a[end - 1] == b[end - 1]) --end;
    return end;
}

// Where the window of STORE_BYTES that holds the changed bytes [first, end)
// of a unit of `unit` bytes at `to` starts, inside the unit and, where the
// processor's store must not cross a page, inside one page; false when
// there is none.
bool storeWindow(const unsigned char* to, std::size_t first, std::size_t end, std::size_t unit,
                 std::size_t& window) {
    if (unit < STORE_BYTES || end - first > STORE_BYTES) return false;
    window = std::min(first, unit - STORE_BYTES);
    if (SINGLE_STORE_CROSSES_PAGES) return true;
    const auto page = static_cast<std::uintptr_t>(pageSize());
    const auto address = [&](std::size_t at) { return reinterpret_cast<std::uintptr_t>(to + at); };
    // The page of the last changed byte: the window ends there at the latest.
    const std::uintptr_t pageEnd = (address(end - 1) / page + 1) * page;
    if (pageEnd < address(0) + STORE_BYTES) return false;
    if (address(window) + STORE_BYTES > pageEnd) {
        window = static_cast<std::size_t>(pageEnd - address(0)) - STORE_BYTES;
    }
    return address(window) / page == address(window + STORE_BYTES - 1) / page && window <= first &&
           window + STORE_BYTES >= end;
}

// Makes the unit at `to` hold the bytes at `from`; false when its changes
// do not fit one store, and then it is left as it was.
bool storeUnit(unsigned char* to, const unsigned char* from, std::size_t unit) {
    const std::size_t first = firstDifference(to, from, unit);
    if (first == unit) return true;
    const std::size_t end = endOfDifference(to, from, unit);
    std::size_t window = 0;
    if (!storeWindow(to, first, end, unit, window)) return false;
    // The window holds every changed byte and lies inside the unit; its
    // other bytes are the file's own.
    storeInOneInstruction(to + window, from + window);
    return true;
}

bool storeRun(unsigned char* to, const WriteRun& run) {
    const std::size_t unit = run.unit != 0 ? run.unit : run.count;
    if (unit == 0) return true;
    if (run.count % unit != 0) return false;
    const auto* from = static_cast<const unsigned char*>(run.from);
    for (std::size_t at = 0; at < run.count; at += unit) {
        if (!storeUnit(to + at, from + at, unit)) return false;
    }
    return true;
}

// Where a SIGBUS during the copy jumps to: a page of the mapping past the
// file's end.
sigjmp_buf* busJump = nullptr;

extern "C" void onBusError(int) {
    siglongjmp(*busJump, 1);
}

// Stores the runs into the mapping at `base` (file offset `start`); the
// number stored wholly before one could not be stored.
std::size_t storeInto(unsigned char* base, long long start, std::span<const WriteRun> runs) {
    struct sigaction action {};
    struct sigaction previous {};
    action.sa_handler = onBusError;
    sigemptyset(&action.sa_mask);
    if (::sigaction(SIGBUS, &action, &previous) != 0) return 0;
    sigjmp_buf jump;
    busJump = &jump;
    // Kept in memory, so that its value survives the jump.
    volatile std::size_t stored = 0;
    if (sigsetjmp(jump, 1) == 0) {
        while (stored < runs.size()) {
            const WriteRun& run = runs[stored];
            if (!storeRun(base + (run.offset - start), run)) break;
            stored = stored + 1;
        }
    }
    busJump = nullptr;
    ::sigaction(SIGBUS, &previous, nullptr);
    return stored;
}

}  // namespace

bool worthMapping(std::span<const WriteRun> runs) {
    constexpr std::size_t FEWEST_RUNS = 64;
    if (runs.size() < FEWEST_RUNS) return false;
    long long lastEnd = 0;
    for (const WriteRun& run : runs) {
        if (run.count == 0 || run.offset < lastEnd) return false;
        lastEnd = run.offset + static_cast<long long>(run.count);
    }
    return true;
}

std::size_t copyRunsThroughMapping(int fd, std::span<const WriteRun> runs, long long fileSize) {
    const long long page = pageSize();
    if (!SINGLE_STORE_AVAILABLE || runs.empty() || page <= 0 || MAPPED_STRETCH % page != 0 ||
        runs.front().offset < 0) {
        return 0;
    }
    const long long start = runs.front().offset / MAPPED_STRETCH * MAPPED_STRETCH;
    const std::size_t inside = runsInside(runs, start, start + MAPPED_STRETCH, fileSize);
    if (inside == 0) return 0;
    // The whole stretch, as far as the file goes, even where the runs end
    // sooner: a mapping that ends inside a folio makes each of its pages
    // fault on its own. Further where the last run crosses into the next.
    const WriteRun& last = runs[inside - 1];
    const auto length = static_cast<std::size_t>(
        std::max(std::min(MAPPED_STRETCH, fileSize - start),
                 last.offset + static_cast<long long>(last.count) - start));
    void* mapped =
        ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, static_cast<off_t>(start));
    if (mapped == MAP_FAILED) return 0;
    const std::size_t stored =
        storeInto(static_cast<unsigned char*>(mapped), start, runs.first(inside));
    ::munmap(mapped, length);
    return stored;
}
