// The snap chainages of a table row and the band test around each of them.
#include "snap/snap_row.h"

#include <cmath>

#include "common/tablelib.h"
#include "jobdata/pointdb.h"
#include "snap/snap_walk.h"

// Reads table rows into SnapRow values and finds which snap chainage of a row holds c.
// findSnapChainage asks isSingleChainageRow first: such a row needs one band test at From, while a
// range row gets a SnapWalk built for that one search.
bool isSingleChainageRow(const SnapRow& row) {
    const double step = std::fabs(row.interval);
    // From 100 to 105 by 10 is single, as 5 < 10; from 100 to 110 by 10 is not, and its walk
    // reaches 110.
    return step < MIN_SNAP_INTERVAL || std::fabs(row.toChainage - row.fromChainage) < step;
}

SnapMatch findSnapChainage(const SnapRow& row, double c) {
    if (isSingleChainageRow(row)) {
        SnapMatch match;
        match.singleChainage = true;
        match.held = bandHolds(static_cast<Extended>(row.fromChainage), c, row.bandWidth);
        match.chainage = static_cast<Extended>(row.fromChainage);
        return match;
    }
    return SnapWalk(row).find(c);
}

SnapRow snapRowAt(const TableFile& table, std::int16_t row) {
    SnapRow snap;
    snap.fromChainage = cellDouble(table, SNAP_COL_FROM, row);
    snap.toChainage = cellDouble(table, SNAP_COL_TO, row);
    snap.interval = cellDouble(table, SNAP_COL_INTERVAL, row);
    snap.bandWidth = cellDouble(table, SNAP_COL_BAND_WIDTH, row);
    return snap;
}

std::vector<SnapRow> snapRowsOf(const TableFile& table, std::int16_t rowCount) {
    std::vector<SnapRow> rows;
    // Table order must be kept, since a move by one row changes the chainage later rows see.
    for (std::int16_t row = 0; row < rowCount; ++row) rows.push_back(snapRowAt(table, row));
    return rows;
}
