// One row of the snap chainages table and the snap chainages it defines:
// which snap chainage of a row holds a point's chainage. Pure arithmetic,
// shared by "Run Snap" and "Change RD of points not in BW".
#pragma once

#include <cstdint>
#include <vector>

#include "jobdata/pointdb.h"
#include "snap/extended.h"

class TableFile;

// The walk and the band test are done in extended precision (snap/extended.h):
// whether the value next to To is reached depends on it, so another precision
// would give other snap chainages.

// The four cells of a table row, in column order.
struct SnapRow {
    double fromChainage = 0.0;
    double toChainage = 0.0;
    double interval = 0.0;
    double bandWidth = 0.0;
};

// The table's columns.
constexpr std::int16_t SNAP_COL_FROM = 0;
constexpr std::int16_t SNAP_COL_TO = 1;
constexpr std::int16_t SNAP_COL_INTERVAL = 2;
constexpr std::int16_t SNAP_COL_BAND_WIDTH = 3;
constexpr std::int16_t SNAP_COLUMNS = 4;

// An interval of smaller magnitude gives a row with From as its only snap
// chainage.
constexpr double MIN_SNAP_INTERVAL = 0.1;

struct SnapMatch {
    bool held = false;            // some snap chainage of the row holds the chainage
    bool singleChainage = false;  // the row has From as its only snap chainage
    Extended chainage;            // the first holder in walk order, when held
};

// True when the row has exactly one snap chainage, From: its interval is
// below MIN_SNAP_INTERVAL in magnitude or its range is shorter than one step.
bool isSingleChainageRow(const SnapRow& row);

// True when snap chainage x holds chainage c: x - c <= bandWidth, then
// x + bandWidth >= c, both in extended precision, tested in that order.
inline bool bandHolds(Extended x, double c, double bandWidth) {
    const auto chainage = static_cast<Extended>(c);
    const auto band = static_cast<Extended>(bandWidth);
    if (x - chainage > band) return false;
    return x + band >= chainage;
}

// True when the walk has left the band of c behind it at x: every later snap
// chainage lies further on, so none of them can hold c either. The same
// expressions as the band test, which are monotone in x.
inline bool bandPassed(Extended x, double c, double bandWidth, bool upwards) {
    const auto chainage = static_cast<Extended>(c);
    const auto band = static_cast<Extended>(bandWidth);
    return upwards ? x - chainage > band : x + band < chainage;
}

// Whether a snap chainage of the row holds c, and the first one that does,
// walking from From towards To by repeated addition or subtraction of the
// interval's magnitude. The walk stops at To (inclusive) or where the step
// no longer changes the walk value. The walk is not stepped through: its
// values are found by arithmetic, in bounded time for every row.
SnapMatch findSnapChainage(const SnapRow& row, double c);

// A snap chainage as the point database stores it: rounded to double, then
// to single precision.
inline float storedSnapChainage(Extended chainage) {
    return roundToFloat(static_cast<double>(chainage));
}

// Row `row` of the snap table, read through its cells.
SnapRow snapRowAt(const TableFile& table, std::int16_t row);

// Rows 0 to rowCount - 1 of the snap table (none for a count below 1).
std::vector<SnapRow> snapRowsOf(const TableFile& table, std::int16_t rowCount);
