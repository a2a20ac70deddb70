// "Run Snap": snaps the chainages of the current road's points onto the
// snap chainages of the table.
#include "common/command_summary.h"
#include "kytables/kytables.h"
#include "snap/command_frame.h"
#include "snap/snap_commands.h"
#include "snap/snap_globals.h"
#include "snap/snap_row.h"

namespace {

// Every row in order sees the chainage as earlier rows left it, and each
// move is written at once. A single-chainage row that holds the point is
// its last word.
void snapPoint(PointWalk& walk, PointRecord& record, std::int16_t rowCount) {
    for (std::int16_t row = 0; row < rowCount; ++row) {
        const SnapRow snap = snapRowAt(snapTable, row);
        const SnapMatch match = findSnapChainage(snap, static_cast<double>(record.chainage()));
        if (!match.held) {
            continue;
        }
        record.setChainage(storedSnapChainage(match.chainage));
        walk.rewrite(record);
        if (match.singleChainage) {
            return;
        }
    }
}

}  // namespace

void runChainageSnap() {
    const PointCommandEnd end = runPointCommand(snapPoint);
    if (!end.opened) {
        showSummary(abandonedSummary("Run Snap", "nothing written"));
        return;
    }
    showSummary(pointsWrittenSummary("Run Snap", end.rewritten,
                                     end.readError ? WalkEnd::ReadError : WalkEnd::Complete));
}
