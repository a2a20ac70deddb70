// Rows of the snap table for tests, set cell by cell.
#pragma once

#include "snap/snap_row.h"

// Sets the row's cell in column SNAP_COL_FROM .. SNAP_COL_BAND_WIDTH.
inline void setSnapCell(SnapRow& row, int column, double value) {
    switch (column) {
        case SNAP_COL_FROM:
            row.fromChainage = value;
            break;
        case SNAP_COL_TO:
            row.toChainage = value;
            break;
        case SNAP_COL_INTERVAL:
            row.interval = value;
            break;
        default:
            row.bandWidth = value;
            break;
    }
}
