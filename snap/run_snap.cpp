// "Run Snap": snaps the chainages of the current road's points onto the
// snap chainages of the table.
#include <optional>

#include "common/command_summary.h"
#include "kytables/kytables.h"
#include "snap/command_frame.h"
#include "snap/snap_commands.h"
#include "snap/snap_globals.h"
#include "snap/snap_plan.h"

void runChainageSnap() {
    // The rows are read once, at the first point of the road: the table
    // does not change while the command runs.
    std::optional<SnapTablePlan> plan;
    const PointCommandEnd end =
        runPointCommand("snap_chainages Run Snap",
                        [&](PointWalk& walk, PointRecord& record, std::int16_t rowCount) {
                            if (!plan) plan.emplace(snapRowsOf(snapTable, rowCount));
                            // Every row in order sees the chainage as earlier rows left it,
                            // and each move is written at once.
                            plan->snap(record.chainage(), [&](float stored) {
                                record.setChainage(stored);
                                walk.rewrite(record);
                            });
                        });
    if (!end.opened) {
        showSummary(abandonedSummary("Run Snap", "nothing written"));
        return;
    }
    if (end.writeError) return;  // told already, with what undo can do
    showSummary(pointsWrittenSummary("Run Snap", end.rewritten, walkEnd(end)));
}
