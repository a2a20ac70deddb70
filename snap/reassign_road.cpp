// "Change RD of points not in BW": moves the current road's points that lie
// in no band of the snap table to another road.
#include "common/command_summary.h"
#include "common/prompts.h"
#include "snap/command_frame.h"
#include "snap/command_plan.h"
#include "snap/snap_commands.h"

// Sorts the current road's points by the band test and rewrites those that go to the road asked
// for. A NO_ROAD answer returns before runPointCommand is called. Otherwise the first callback has
// the plan work out verdicts ahead, and the second settles one point from its verdict or, lacking
// one, from the rows. The end that comes back picks the summary.
void reassignRoadOutsideBand() {
    const RoadNo newRoad = promptRoadNumber("Enter road number for unwanted chainages");
    if (newRoad == NO_ROAD) {
        showSummary(abandonedSummary("Change RD", "nothing written"));
        return;
    }
    CommandPlan<bool> plan;
    const PointCommandEnd end = runPointCommand(
        "snap_chainages Change RD of points not in BW",
        [&](const std::string& path, std::int16_t rowCount) {
            plan.workOutAhead(path, rowCount,
                              [](const SnapTablePlan& rows, float chainage, bool& held) {
                                  held = rows.anyHolds(static_cast<double>(chainage));
                                  return true;
                              });
        },
        [&](PointWalk& walk, PointRecord& record, std::size_t index, std::int16_t rowCount) {
            // Null means there is no verdict to use; a pointer to false is a verdict, so the
            // pointer is tested before the value.
            const bool* aheadHeld = plan.aheadFor(index, record.chainage());
            const bool held =
                aheadHeld != nullptr
                    ? *aheadHeld
                    : plan.plan(rowCount).anyHolds(static_cast<double>(record.chainage()));
            record.setRoadNo(held ? currentRoad : newRoad);
            // Looks at the road just set, so when newRoad equals currentRoad held points are
            // rewritten too.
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
