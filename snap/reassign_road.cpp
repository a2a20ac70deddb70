// "Change RD of points not in BW": moves the current road's points that lie
// in no band of the snap table to another road.
#include <optional>

#include "common/command_summary.h"
#include "common/prompts.h"
#include "kytables/kytables.h"
#include "snap/command_frame.h"
#include "snap/snap_commands.h"
#include "snap/snap_globals.h"
#include "snap/snap_plan.h"

void reassignRoadOutsideBand() {
    const RoadNo newRoad = promptRoadNumber("Enter road number for unwanted chainages");
    if (newRoad == NO_ROAD) {
        showSummary(abandonedSummary("Change RD", "nothing written"));
        return;
    }
    // The rows are read once, at the first point of the road.
    std::optional<SnapTablePlan> plan;
    const PointCommandEnd end = runPointCommand(
        "snap_chainages Change RD of points not in BW",
        [&](PointWalk& walk, PointRecord& record, std::int16_t rowCount) {
            if (!plan) plan.emplace(snapRowsOf(snapTable, rowCount));
            const bool held = plan->anyHolds(static_cast<double>(record.chainage()));
            record.setRoadNo(held ? currentRoad : newRoad);
            if (record.roadNo() == newRoad) {
                walk.rewrite(record);
            }
        });
    if (!end.opened) {
        showSummary(abandonedSummary("Change RD", "nothing written"));
        return;
    }
    if (end.writeError) return;  // told already, with what undo can do
    showSummary(roadChangeSummary(end.rewritten, newRoad, walkEnd(end)));
}
