// The second pass's placements worked out ahead (see placements_ahead.h).
#include "skew/placements_ahead.h"

#include <bit>

#include "jobdata/parallel_parts.h"

namespace {

// A point that is no number is the same point only with the same bits.
bool sameCoordinate(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

}  // namespace

void PlacementsAhead::note(double x, double y) {
    if (count_ % BLOCK == 0) blocks_.push_back(std::make_unique_for_overwrite<Point[]>(BLOCK));
    blocks_.back()[count_ % BLOCK] = {x, y};
    ++count_;
}

void PlacementsAhead::workOut(const SectionGrid& grid, const std::vector<SectionRow>& rows,
                              const std::vector<SectionWork>& work,
                              const std::vector<double>& lineLengths, std::size_t recordsPerPart) {
    placements_ = std::make_unique_for_overwrite<Entry[]>(count_);
    runParts(count_, partsFor(count_, recordsPerPart),
             [&](std::size_t, std::size_t begin, std::size_t end) {
                 for (std::size_t index = begin; index < end; ++index) {
                     const Point& point = pointAt(index);
                     Entry placed{NO_ROW, 0.0f};
                     grid.forEachCandidate(point.x, point.y, [&](std::uint32_t row) {
                         if (placed.row == MANY_ROWS) return;
                         const PointTake take = placePointOnLine(
                             rows[row], work[row], lineLengths[row], point.x, point.y);
                         if (take.outcome == TakeOutcome::NotTaken) return;
                         if (placed.row != NO_ROW) {
                             placed = {MANY_ROWS, 0.0f};
                         } else if (take.outcome == TakeOutcome::Inconsistent) {
                             placed = {row | INCONSISTENT, 0.0f};
                         } else {
                             placed = {row, take.offset};
                         }
                     });
                     placements_[index] = placed;
                 }
             });
}

std::optional<PlacementsAhead::Placement> PlacementsAhead::find(
    std::size_t index, double x, double y, const std::vector<SectionRow>& rows) const {
    if (placements_ == nullptr || index >= count_) return std::nullopt;
    const Point& point = pointAt(index);
    if (!sameCoordinate(point.x, x) || !sameCoordinate(point.y, y)) return std::nullopt;
    const Entry& placed = placements_[index];
    if (placed.row == MANY_ROWS) return std::nullopt;
    if (placed.row == NO_ROW) return Placement{NO_ROW, {}};
    PointTake take;
    if ((placed.row & INCONSISTENT) != 0) {
        take.outcome = TakeOutcome::Inconsistent;
        return Placement{placed.row & ~INCONSISTENT, take};
    }
    take.outcome = TakeOutcome::Taken;
    take.offset = placed.offset;
    take.chainage = takenChainage(rows[placed.row]);
    return Placement{placed.row, take};
}
