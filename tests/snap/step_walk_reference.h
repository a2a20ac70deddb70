// The snap chainage walk as plainly as it can be written: From, then one
// step after the other, each value tested in turn. The fast walk must give
// exactly what this gives; tests compare the two.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>

#include "snap/snap_row.h"

namespace reference {

// The first holder of c, stepping through the row's snap chainages; nothing
// when the walk would take more than `maxSteps` steps.
inline std::optional<SnapMatch> findSnapChainage(const SnapRow& row, double c,
                                                 std::uint64_t maxSteps) {
    if (isSingleChainageRow(row)) {
        SnapMatch match;
        match.singleChainage = true;
        match.chainage = static_cast<Extended>(row.fromChainage);
        match.held = bandHolds(match.chainage, c, row.bandWidth);
        return match;
    }
    const Extended step = magnitude(static_cast<Extended>(row.interval));
    const auto to = static_cast<Extended>(row.toChainage);
    const bool upwards = row.toChainage > row.fromChainage;
    auto x = static_cast<Extended>(row.fromChainage);
    for (std::uint64_t steps = 0; steps <= maxSteps; ++steps) {
        if (bandHolds(x, c, row.bandWidth)) return SnapMatch{true, false, x};
        if (bandPassed(x, c, row.bandWidth, upwards)) return SnapMatch{};
        const Extended next = upwards ? x + step : x - step;
        if (next == x) return SnapMatch{};
        if (!(upwards ? next <= to : next >= to)) return SnapMatch{};
        x = next;
    }
    return std::nullopt;
}

}  // namespace reference
