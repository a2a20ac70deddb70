// The snap table's rows as one command uses them: read once, each row's
// walk made once, and an index of the chainages each row can hold, so that
// a point is tested only by the rows that may move it.
//
// A plan may be used from several threads at once (a command working out
// its points in parallel parts): a row's walk is made by the first thread
// that needs it and kept for all, and what a walk finds does not depend on
// which thread made it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <memory_resource>
#include <vector>

#include "snap/chainage_range_index.h"
#include "snap/snap_row.h"
#include "snap/snap_walk.h"

// The chainages Run Snap stores into one point, in order, when there are
// at most MOST_MOVES of them. Made without a value, as movesOf() sets it:
// the results of a road's points are then left as allocated until a part
// works them out (see worked_ahead.h).
struct SnapMoves {
    static constexpr std::size_t MOST_MOVES = 2;
    std::uint8_t count;
    float stored[MOST_MOVES];
};

class SnapTablePlan {
public:
    explicit SnapTablePlan(std::vector<SnapRow> rows);
    ~SnapTablePlan();
    SnapTablePlan(const SnapTablePlan&) = delete;
    SnapTablePlan& operator=(const SnapTablePlan&) = delete;

    // A point's chainage through the rows in order, each row seeing it as
    // the rows before left it: move(stored) for every row that holds it,
    // with the chainage to store; a single-chainage row that holds it is
    // the last. The same moves as findSnapChainage row after row.
    template <typename Move>
    void snap(float chainage, const Move& move) const {
        auto c = static_cast<double>(chainage);
        for (std::uint32_t row = index_.next(c, 0); row < rows_.size();
             row = index_.next(c, row + 1)) {
            const SnapMatch match = find(row, c);
            if (!match.held) continue;
            const float stored = storedSnapChainage(match.chainage);
            move(stored);
            if (match.singleChainage) return;
            c = static_cast<double>(stored);
        }
    }

    // The moves snap() makes, when at most SnapMoves::MOST_MOVES; false
    // when there are more.
    bool movesOf(float chainage, SnapMoves& moves) const;

    // Whether some row holds c.
    bool anyHolds(double c) const;

    // Makes the walks of the rows that are kept now rather than when a
    // point first needs them: before the plan is used from several
    // threads, so that they make no walks (and allocate no memory) at once.
    void makeWalks() const;

    // The rows a chainage may be tested against: bounds that hold every
    // chainage a row's snap chainages can hold.
    static ChainageRange rangeOf(const SnapRow& row);

private:
    SnapMatch find(std::uint32_t row, double c) const;
    // The row's walk, made and kept unless walks enough are kept; null
    // then, and for a single-chainage row. A walk made anew is taken from
    // `memory` when given (one thread only), else from the heap.
    const SnapWalk* keptWalk(std::uint32_t row, std::pmr::memory_resource* memory = nullptr) const;
    // A walk made by keptWalk and no longer needed.
    void drop(SnapWalk* walk) const;

    std::vector<SnapRow> rows_;
    ChainageRangeIndex index_;
    // Each range row's walk, made when a point first needs it; while the
    // walks kept stay within a few megabytes, later ones are made anew for
    // each point. Two threads may make the same walk at once: the first
    // to put it in keeps it, the other's is dropped.
    mutable std::vector<std::atomic<SnapWalk*>> walks_;
    mutable std::atomic<std::size_t> stretchesKept_{0};
    // The walks makeWalks() makes, one after the other in a few large
    // blocks, given back all at once with the plan: a thousand rows' walks
    // cost no thousands of allocations and frees.
    mutable std::pmr::monotonic_buffer_resource madeAtOnce_;
};
