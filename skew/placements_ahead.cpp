// The second pass's placements worked out ahead (see placements_ahead.h).
#include "skew/placements_ahead.h"

#include <algorithm>
#include <bit>

#include "jobdata/parallel_parts.h"

namespace {

// A point that is no number is the same point only with the same bits.
bool sameCoordinate(double a, double b) {
    // The match is stricter than == for zeros: 0.0 and -0.0 differ here, which merely makes
    // findKept give no answer.
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

}  // namespace

PlacementsAhead::PlacementsAhead(const std::vector<SectionRow>& rows) {
    // Two copies of the chainages: this one stays in row order, since findKept indexes it by row,
    // while chainages_ gets sorted for the search in placedBefore.
    rowChainages_.reserve(rows.size());
    for (const SectionRow& row : rows) rowChainages_.push_back(takenChainage(row));
    chainages_.reserve(rows.size());
    for (const float chainage : rowChainages_) {
        // As unsigned bits even a NaN has a fixed place in the order, which sorting and binary
        // search both need. Negative values land after positive ones, harmless as only exact
        // matches are sought.
        chainages_.push_back(std::bit_cast<std::uint32_t>(chainage));
    }
    // A table's chainages mostly ascend already.
    if (!std::is_sorted(chainages_.begin(), chainages_.end())) {
        std::sort(chainages_.begin(), chainages_.end());
    }
}

bool PlacementsAhead::placedBefore(const PointRecord& record) const {
    return std::binary_search(chainages_.begin(), chainages_.end(),
                              std::bit_cast<std::uint32_t>(record.chainage()));
}

void PlacementsAhead::keep(const PointRecord& record) {
    // A sample of the points decides whether keeping them pays: it stops once fewer than three
    // quarters of the looks found a row's chainage. At 100 looks, 74 found gives 296 < 300 and
    // stops, 75 goes on. The point at hand is then not stored.
    if (count_ % LOOK_EVERY == 0) {
        ++looks_;
        placed_ += placedBefore(record) ? 1 : 0;
        if (looks_ >= LEAST_LOOKS && 4 * placed_ < 3 * looks_) {
            noting_ = false;
            return;
        }
    }
    // A new block starts exactly when the count reaches a multiple of BLOCK, so back() is always
    // the block of index count_. Its memory starts uninitialised: only indexes below count_ may be
    // read.
    if (count_ % BLOCK == 0) blocks_.push_back(std::make_unique_for_overwrite<Point[]>(BLOCK));
    blocks_.back()[count_ % BLOCK] = {record.x(), record.y()};
    ++count_;
}

void PlacementsAhead::workOut(const SectionGrid& grid, const std::vector<SectionRow>& rows,
                              const std::vector<SectionWork>& work,
                              const std::vector<double>& lineLengths, std::size_t testsPerPart) {
    const std::size_t parts = partsFor(estimatedTests(grid), testsPerPart);
    // Too little work to share out: placements_ is left unfilled, and findKept reads it without a
    // check.
    if (parts < 2) return;
    placements_ = std::make_unique_for_overwrite<Entry[]>(count_);
    // Each point is placed once, by whichever part takes its block.
    runBlocksInTurn(blocks_.size(), parts,
                    [&](std::size_t block) { placeBlock(block, grid, rows, work, lineLengths); });
}

void PlacementsAhead::placeBlock(std::size_t block, const SectionGrid& grid,
                                 const std::vector<SectionRow>& rows,
                                 const std::vector<SectionWork>& work,
                                 const std::vector<double>& lineLengths) {
    // The last block may be partly filled. Blocks cover separate index ranges, so no two parts
    // write the same entry.
    const std::size_t end = std::min(count_, (block + 1) * BLOCK);
    for (std::size_t index = block * BLOCK; index < end; ++index) {
        const Point& point = pointAt(index);
        Entry placed{NO_ROW, 0.0f};
        grid.forEachCandidate(point.x, point.y, [&](std::uint32_t row) {
            if (placed.row == MANY_ROWS) return;
            const PointTake take =
                placePointOnLine(rows[row], work[row], lineLengths[row], point.x, point.y);
            if (take.outcome == TakeOutcome::NotTaken) return;
            // This comes before the outcome is looked at: a second row that takes the point,
            // consistently or not, makes it MANY_ROWS.
            if (placed.row != NO_ROW) {
                placed = {MANY_ROWS, 0.0f};
            } else if (take.outcome == TakeOutcome::Inconsistent) {
                // The outcome travels as a bit within the row number, so findKept must rule out
                // MANY_ROWS and NO_ROW before testing it.
                placed = {row | INCONSISTENT, 0.0f};
            } else {
                placed = {row, take.offset};
            }
        });
        placements_[index] = placed;
    }
}

// The tests of a point by a row, from every point when there are few, else
// from points evenly spread.
std::size_t PlacementsAhead::estimatedTests(const SectionGrid& grid) const {
    // At least 1, or the loop would never advance. With count_ at 5 * SAMPLE, every fifth point is
    // tested and the sum is multiplied by 5.
    const std::size_t step = std::max<std::size_t>(1, count_ / SAMPLE);
    std::size_t tests = 0;
    for (std::size_t index = 0; index < count_; index += step) {
        grid.forEachCandidate(pointAt(index).x, pointAt(index).y, [&](std::uint32_t) { ++tests; });
    }
    return tests * step;
}

std::optional<PlacementsAhead::Placement> PlacementsAhead::findKept(std::size_t index, double x,
                                                                    double y) const {
    const Point& point = pointAt(index);
    if (!sameCoordinate(point.x, x) || !sameCoordinate(point.y, y)) return std::nullopt;
    const Entry& placed = placements_[index];
    // No value means the caller gets no answer from here; NO_ROW below is an answer, that no row
    // takes the point.
    if (placed.row == MANY_ROWS) return std::nullopt;
    if (placed.row == NO_ROW) return Placement{NO_ROW, {}};
    PointTake take;
    if ((placed.row & INCONSISTENT) != 0) {
        take.outcome = TakeOutcome::Inconsistent;
        return Placement{placed.row & ~INCONSISTENT, take};
    }
    take.outcome = TakeOutcome::Taken;
    take.offset = placed.offset;
    // The entry holds no chainage, so it comes from the constructor's rows, which must be in the
    // same order as those given to workOut.
    take.chainage = rowChainages_[placed.row];
    return Placement{placed.row, take};
}
