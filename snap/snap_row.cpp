// The snap chainages of a table row and the band test around each of them.
#include "snap/snap_row.h"

#include <cmath>

#include "common/tablelib.h"
#include "jobdata/pointdb.h"

bool isSingleChainageRow(const SnapRow& row) {
    const double step = std::fabs(row.interval);
    return step < MIN_SNAP_INTERVAL || std::fabs(row.toChainage - row.fromChainage) < step;
}

bool bandHolds(long double x, double c, double bandWidth) {
    const long double chainage = static_cast<long double>(c);
    const long double band = static_cast<long double>(bandWidth);
    if (x - chainage > band) {
        return false;
    }
    return x + band >= chainage;
}

namespace {

// True when the walk has left the band of c behind it: every later snap
// chainage lies further on, so none of them can hold c either. The same
// expressions as the band test, which are monotone in x.
bool bandPassed(long double x, double c, double bandWidth, bool upwards) {
    const long double chainage = static_cast<long double>(c);
    const long double band = static_cast<long double>(bandWidth);
    return upwards ? x - chainage > band : x + band < chainage;
}

// The range row's walk: From first, then each value one step further while
// it has not passed To. Written as "go on while" so that a NaN ends it.
SnapMatch walkRange(const SnapRow& row, double c) {
    const long double step = static_cast<long double>(std::fabs(row.interval));
    const long double to = static_cast<long double>(row.toChainage);
    const bool upwards = row.toChainage > row.fromChainage;
    long double x = static_cast<long double>(row.fromChainage);
    for (;;) {
        if (bandHolds(x, c, row.bandWidth)) {
            return SnapMatch{true, false, x};
        }
        if (bandPassed(x, c, row.bandWidth, upwards)) {
            return SnapMatch{};
        }
        const long double next = upwards ? x + step : x - step;
        // Where the step is lost in the value, every later value is this
        // same one, already tested: the endless walk would find nothing more.
        if (next == x) {
            return SnapMatch{};
        }
        const bool goOn = upwards ? next <= to : next >= to;
        if (!goOn) {
            return SnapMatch{};
        }
        x = next;
    }
}

}  // namespace

SnapMatch findSnapChainage(const SnapRow& row, double c) {
    if (isSingleChainageRow(row)) {
        SnapMatch match;
        match.singleChainage = true;
        match.held = bandHolds(static_cast<long double>(row.fromChainage), c, row.bandWidth);
        match.chainage = static_cast<long double>(row.fromChainage);
        return match;
    }
    return walkRange(row, c);
}

float storedSnapChainage(long double chainage) {
    return roundToFloat(static_cast<double>(chainage));
}

SnapRow snapRowAt(const TableFile& table, std::int16_t row) {
    SnapRow snap;
    snap.fromChainage = cellDouble(table, SNAP_COL_FROM, row);
    snap.toChainage = cellDouble(table, SNAP_COL_TO, row);
    snap.interval = cellDouble(table, SNAP_COL_INTERVAL, row);
    snap.bandWidth = cellDouble(table, SNAP_COL_BAND_WIDTH, row);
    return snap;
}
