// Contiguous parts of a computation run at once (see parallel_parts.h).
#include "jobdata/parallel_parts.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "jobdata/thread_heaps.h"

namespace {

// This cap holds over SURVEY_THREADS too: a setting of 64 still gives at most 16 parts.
constexpr std::size_t MOST_PARTS = 16;

std::size_t coresToUse() {
    if (const char* text = std::getenv("SURVEY_THREADS"); text != nullptr) {
        unsigned value = 0;
        const char* end = text + std::strlen(text);
        const auto [at, error] = std::from_chars(text, end, value);
        // The whole text must be one number in range. "8x", " 8" or "0" is ignored, and the
        // hardware's count is used instead.
        if (error == std::errc{} && at == end && value >= 1 && value <= 64) return value;
    }
    // hardware_concurrency may return 0 when the count is not known.
    return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace

std::size_t partsFor(std::size_t items, std::size_t leastPerPart) {
    // Worked out once per process, so a later change of the environment has no effect.
    static const std::size_t cores = coresToUse();
    // Rounded down so that no part falls below the least: 2500 items at 1000 each give 2 parts of
    // 1250.
    const std::size_t bySize = items / std::max<std::size_t>(1, leastPerPart);
    return std::max<std::size_t>(1, std::min({cores, MOST_PARTS, bySize}));
}

std::size_t partBegin(std::size_t items, std::size_t parts, std::size_t part) {
    // items * part / parts without overflow for any item count.
    const std::size_t each = items / parts;
    const std::size_t extra = items % parts;
    // The first `extra` parts take one item more: 10 items in 4 parts begin at 0, 3, 6 and 8, and
    // part 4 gives 10, the end of the last.
    return each * part + std::min(part, extra);
}

void runParts(std::size_t items, std::size_t parts, const PartWork& work) {
    parts = std::max<std::size_t>(1, parts);
    if (parts > 1) {
        // Once, before the first thread: every thread shares the one heap.
        static const bool shared = (shareOneHeapAmongThreads(), true);
        (void)shared;
    }
    // One slot per part, so threads record failures without a lock.
    std::vector<std::exception_ptr> failures(parts);
    auto runOne = [&](std::size_t part) {
        try {
            work(part, partBegin(items, parts, part), partBegin(items, parts, part + 1));
        } catch (...) {
            // An exception that left a thread's function would end the process.
            failures[part] = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    std::vector<std::size_t> leftToCaller;
    // Reserved before any thread starts, so adding one never reallocates.
    threads.reserve(parts - 1);
    for (std::size_t part = 1; part < parts; ++part) {
        try {
            threads.emplace_back(runOne, part);
        } catch (...) {
            leftToCaller.push_back(part);  // no thread to be had: done here
        }
    }
    runOne(0);
    for (const std::size_t part : leftToCaller) runOne(part);
    // The threads use this call's locals, and `failures` may be read only once they have ended.
    for (std::thread& thread : threads) thread.join();
    for (const std::exception_ptr& failure : failures) {
        if (failure) std::rethrow_exception(failure);
    }
}

void runBlocksInTurn(std::size_t blocks, std::size_t parts,
                     const std::function<void(std::size_t block)>& work) {
    std::atomic<std::size_t> next{0};
    runParts(blocks, parts, [&](std::size_t, std::size_t, std::size_t) {
        // The part's own range is unused: the shared counter hands each block out once. A part
        // whose work throws takes no more blocks.
        for (std::size_t block = next++; block < blocks; block = next++) work(block);
    });
}
