// What one command of snap_chainages knows of the table and the points:
// the table's rows read once (snap_plan.h), before the walk when its
// points are worked out ahead (worked_ahead.h), else at the first point of
// the road; the table does not change while the command runs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "kytables/kytables.h"
#include "snap/snap_globals.h"
#include "snap/snap_plan.h"
#include "snap/worked_ahead.h"

template <typename Result>
class CommandPlan {
public:
    // Works out work(plan, chainage, result) ahead of the walk for the
    // points of the current road in the database at `path`, where they are
    // many enough for parts (see WorkedAhead::workOut).
    template <typename Work>
    void workOutAhead(const std::string& path, std::int16_t rowCount, const Work& work) {
        const auto prepare = [&] { plan(rowCount).makeWalks(); };
        ahead_.workOut(path, currentRoad, prepare, [&](float chainage, Result& result) {
            return work(*plan_, chainage, result);
        });
    }

    // What was worked out ahead for the walk's record `index`, which holds
    // `chainage`; null when the walk is to work it out.
    const Result* aheadFor(std::size_t index, float chainage) const {
        return ahead_.resultFor(index, chainage);
    }

    // The plan of the table's first `rowCount` rows.
    SnapTablePlan& plan(std::int16_t rowCount) {
        if (!plan_) plan_.emplace(snapRowsOf(snapTable, rowCount));
        return *plan_;
    }

private:
    std::optional<SnapTablePlan> plan_;
    WorkedAhead<Result> ahead_;
};
