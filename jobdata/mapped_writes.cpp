// Positioned writes as stores into a shared mapping (see mapped_writes.h).
#include "jobdata/mapped_writes.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "jobdata/byte_difference.h"
#include "jobdata/single_store.h"

namespace {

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

// Makes the unit at `to` (file offset `unitAt`) hold the bytes at `from`;
// false when its changes do not fit one store, and then it is left as it
// was.
bool storeUnit(unsigned char* to, const unsigned char* from, std::size_t unit, long long unitAt) {
    const std::size_t first = firstDifference(to, from, unit);
    if (first == unit) return true;
    const std::size_t end = endOfDifference(to, from, unit);
    std::size_t window = 0;
    if (!oneStoreWindow(unitAt, unit, first, end, SINGLE_STORE_CROSSES_PAGES, window)) {
        return false;
    }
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
        if (!storeUnit(to + at, from + at, unit, run.offset + static_cast<long long>(at))) {
            return false;
        }
    }
    return true;
}

// The runs' stores into a mapping of the file from `start` on: `passed`
// counts the runs gone through, and `left` holds those among them that
// could not be stored wholly; both stay right when a page past the file's
// end ends the stores without a return.
class RunStores : public MappedStores {
public:
    RunStores(std::span<const WriteRun> runs, long long start, std::vector<std::size_t>& left)
        : runs_(runs), start_(start), left_(left) {
        left_.reserve(runs.size());  // no allocation during the stores
        findDenseStretches();
    }
    std::span<const Stretch> denseStretches() const override { return dense_; }
    void store(unsigned char* mapping) override {
        while (passed < runs_.size()) {
            const std::size_t at = passed;
            const WriteRun& run = runs_[at];
            if (!storeRun(mapping + (run.offset - start_), run)) left_.push_back(at);
            passed = at + 1;
        }
    }
    // Kept in memory, so that its value survives the end without a return.
    volatile std::size_t passed = 0;

private:
    // The pages the runs lie on, adjacent ones joined, where DENSE_PAGES or
    // more lie together: a page of changed records each, with at most the
    // few bytes a record has across a page boundary left as they were.
    // Scattered pages are left to fault one at a time, as making a page
    // writable that no store changes would have it written out for nothing.
    void findDenseStretches() {
        const auto page = static_cast<std::size_t>(SMALLEST_PAGE);
        std::size_t first = 0;
        std::size_t end = 0;  // pages [first, end) of the stretch being joined
        const auto close = [&] {
            if (end - first >= DENSE_PAGES)
                dense_.push_back(Stretch{first * page, (end - first) * page});
        };
        for (const WriteRun& run : runs_) {
            const auto from = static_cast<std::size_t>(run.offset - start_);
            const std::size_t runFirst = from / page;
            const std::size_t runEnd = (from + run.count + page - 1) / page;
            if (runFirst > end || end == 0) {
                close();
                first = runFirst;
            }
            end = std::max(end, runEnd);
        }
        close();
    }

    static constexpr std::size_t DENSE_PAGES = 4;
    std::span<const WriteRun> runs_;
    long long start_;
    std::vector<std::size_t>& left_;
    std::vector<Stretch> dense_;
};

}  // namespace

bool oneStoreWindow(long long unitAt, std::size_t unit, std::size_t first, std::size_t end,
                    bool crossesPages, std::size_t& window) {
    if (unit < STORE_BYTES || end <= first || end - first > STORE_BYTES) return false;
    window = std::min(first, unit - STORE_BYTES);
    if (crossesPages) return true;
    const auto page = static_cast<long long>(SMALLEST_PAGE);
    const auto at = [&](std::size_t byte) { return unitAt + static_cast<long long>(byte); };
    // The window ends on the page of the last changed byte at the latest.
    const long long pageEnd = (at(end - 1) / page + 1) * page;
    if (at(window) + static_cast<long long>(STORE_BYTES) > pageEnd) {
        if (pageEnd - unitAt < static_cast<long long>(STORE_BYTES)) return false;
        window = static_cast<std::size_t>(pageEnd - unitAt) - STORE_BYTES;
    }
    return window <= first && at(window) / page == at(window + STORE_BYTES - 1) / page;
}

bool inFileOrder(std::span<const WriteRun> runs) {
    long long lastEnd = 0;
    for (const WriteRun& run : runs) {
        if (run.count == 0 || run.offset < lastEnd) return false;
        lastEnd = run.offset + static_cast<long long>(run.count);
    }
    return true;
}

MappedCopy copyRunsThroughMapping(FileSystem& fs, int fd, std::span<const WriteRun> runs,
                                  long long fileSize) {
    MappedCopy copy;
    if (!SINGLE_STORE_AVAILABLE) {
        copy.error = EOPNOTSUPP;
        return copy;
    }
    if (runs.empty() || runs.front().offset < 0) return copy;
    const long long start = runs.front().offset / MAPPED_STRETCH * MAPPED_STRETCH;
    const std::size_t inside = runsInside(runs, start, start + MAPPED_STRETCH, fileSize);
    if (inside == 0) return copy;
    // The whole stretch, as far as the file goes, even where the runs end
    // sooner: a mapping that ends inside a folio makes each of its pages
    // fault on its own. Further where the last run crosses into the next.
    const WriteRun& last = runs[inside - 1];
    const auto length = static_cast<std::size_t>(
        std::max(std::min(MAPPED_STRETCH, fileSize - start),
                 last.offset + static_cast<long long>(last.count) - start));
    RunStores stores(runs.first(inside), start, copy.left);
    copy.error = fs.storeMapped(fd, start, length, stores).error;
    copy.passed = stores.passed;
    return copy;
}
