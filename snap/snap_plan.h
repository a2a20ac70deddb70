// The snap table's rows as one command uses them: read once, each row's
// walk made once, and an index of the chainages each row can hold, so that
// a point is tested only by the rows that may move it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "snap/chainage_range_index.h"
#include "snap/snap_row.h"
#include "snap/snap_walk.h"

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
    void snap(float chainage, Move move) {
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

    // Whether some row holds c.
    bool anyHolds(double c);

    // The rows a chainage may be tested against: bounds that hold every
    // chainage a row's snap chainages can hold.
    static ChainageRange rangeOf(const SnapRow& row);

private:
    SnapMatch find(std::uint32_t row, double c);

    std::vector<SnapRow> rows_;
    ChainageRangeIndex index_;
    // Each range row's walk, made when a point first needs it; while the
    // walks kept stay within a few megabytes, later ones are made anew for
    // each point.
    std::vector<std::unique_ptr<SnapWalk>> walks_;
    std::size_t stretchesKept_ = 0;
};
