// The snap table's rows for one command (see snap_plan.h).
#include "snap/snap_plan.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

// The walks kept for one command: at most this many stretches in all.
constexpr std::size_t MOST_STRETCHES_KEPT = 100000;
// The first block of the walks made at once, per row: a walk of a few
// stretches.
constexpr std::size_t WALK_BYTES_PER_ROW = 512;

std::vector<ChainageRange> rangesOf(const std::vector<SnapRow>& rows) {
    std::vector<ChainageRange> ranges;
    ranges.reserve(rows.size());
    for (const SnapRow& row : rows) ranges.push_back(SnapTablePlan::rangeOf(row));
    return ranges;
}

// The double at or below (above) an extended value.
double downward(Extended value) {
    auto near = static_cast<double>(value);
    if (static_cast<Extended>(near) > value) near = std::nextafter(near, -HUGE_VAL);
    return near;
}

double upward(Extended value) {
    auto near = static_cast<double>(value);
    if (static_cast<Extended>(near) < value) near = std::nextafter(near, HUGE_VAL);
    return near;
}

}  // namespace

SnapTablePlan::SnapTablePlan(std::vector<SnapRow> rows)
    : rows_(std::move(rows)),
      index_(rangesOf(rows_)),
      walks_(rows_.size()),
      madeAtOnce_(std::max<std::size_t>(1, rows_.size()) * WALK_BYTES_PER_ROW) {}

SnapTablePlan::~SnapTablePlan() {
    for (std::atomic<SnapWalk*>& walk : walks_) {
        if (SnapWalk* kept = walk.load()) drop(kept);
    }
}

void SnapTablePlan::drop(SnapWalk* walk) const {
    // Its memory goes back with the block it lies in.
    if (walk->memory() == &madeAtOnce_) {
        walk->~SnapWalk();
    } else {
        delete walk;
    }
}

// Every snap chainage x of a row lies from From to To (the walk never
// passes To), or is From alone. x holds c only where x - c <= band and
// x + band >= c, sums rounded in extended precision: so c lies within
// band of x, give or take a few units in the last place of extended
// precision, which a margin of 2^-50 of the sizes involved covers. A
// negative band holds nothing; the bounds it gives are then empty or
// within that margin.
ChainageRange SnapTablePlan::rangeOf(const SnapRow& row) {
    const auto from = static_cast<Extended>(row.fromChainage);
    const bool single = isSingleChainageRow(row);
    const Extended to = single ? from : static_cast<Extended>(row.toChainage);
    const Extended lowest = std::min(from, to);
    const Extended highest = std::max(from, to);
    const auto band = static_cast<Extended>(row.bandWidth);
    const Extended margin =
        (std::max(magnitude(lowest), magnitude(highest)) + magnitude(band)) * Extended(0x1p-50) +
        Extended(0x1p-1000);
    const Extended low = lowest - band - margin;
    const Extended high = highest + band + margin;
    ChainageRange range;
    if (!isFinite(low) || !isFinite(high)) return range;  // any chainage
    range.kind = low <= high ? ChainageRange::Kind::Between : ChainageRange::Kind::None;
    range.low = downward(low);
    range.high = upward(high);
    return range;
}

const SnapWalk* SnapTablePlan::keptWalk(std::uint32_t row,
                                        std::pmr::memory_resource* memory) const {
    if (const SnapWalk* walk = walks_[row].load(std::memory_order_acquire)) return walk;
    const SnapRow& snapRow = rows_[row];
    if (isSingleChainageRow(snapRow) ||
        stretchesKept_.load(std::memory_order_relaxed) >= MOST_STRETCHES_KEPT) {
        return nullptr;
    }
    SnapWalk* made = nullptr;
    if (memory != nullptr) {
        // Should the walk's making fail, its room stays with the block.
        made =
            new (memory->allocate(sizeof(SnapWalk), alignof(SnapWalk))) SnapWalk(snapRow, memory);
    } else {
        made = new SnapWalk(snapRow);
    }
    SnapWalk* kept = nullptr;
    if (!walks_[row].compare_exchange_strong(kept, made, std::memory_order_acq_rel)) {
        drop(made);
        return kept;  // another thread's, made meanwhile
    }
    stretchesKept_.fetch_add(made->stretches().size(), std::memory_order_relaxed);
    return made;
}

SnapMatch SnapTablePlan::find(std::uint32_t row, double c) const {
    if (const SnapWalk* walk = keptWalk(row)) return walk->find(c);
    // Only a range row has a walk.
    const SnapRow& snapRow = rows_[row];
    if (isSingleChainageRow(snapRow)) return findSnapChainage(snapRow, c);
    return SnapWalk(snapRow).find(c);
}

void SnapTablePlan::makeWalks() const {
    for (std::uint32_t row = 0; row < rows_.size(); ++row) keptWalk(row, &madeAtOnce_);
}

bool SnapTablePlan::movesOf(float chainage, SnapMoves& moves) const {
    std::size_t count = 0;
    snap(chainage, [&](float stored) {
        if (count < SnapMoves::MOST_MOVES) moves.stored[count] = stored;
        ++count;
    });
    moves.count = static_cast<std::uint8_t>(count);
    return count <= SnapMoves::MOST_MOVES;
}

bool SnapTablePlan::anyHolds(double c) const {
    for (std::uint32_t row = index_.next(c, 0); row < rows_.size(); row = index_.next(c, row + 1)) {
        if (find(row, c).held) return true;
    }
    return false;
}
