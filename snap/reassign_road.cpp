// "Change RD of points not in BW": moves the current road's points that lie
// in no band of the snap table to another road.
#include "common/command_summary.h"
#include "common/prompts.h"
#include "kytables/kytables.h"
#include "snap/command_frame.h"
#include "snap/snap_commands.h"
#include "snap/snap_globals.h"
#include "snap/snap_row.h"

namespace {

bool anyRowHolds(double chainage, std::int16_t rowCount) {
    for (std::int16_t row = 0; row < rowCount; ++row) {
        if (findSnapChainage(snapRowAt(snapTable, row), chainage).held) {
            return true;
        }
    }
    return false;
}

}  // namespace

void reassignRoadOutsideBand() {
    const RoadNo newRoad = promptRoadNumber("Enter road number for unwanted chainages");
    if (newRoad == NO_ROAD) {
        showSummary(abandonedSummary("Change RD", "nothing written"));
        return;
    }
    const PointCommandEnd end =
        runPointCommand([newRoad](PointWalk& walk, PointRecord& record, std::int16_t rowCount) {
            const bool held = anyRowHolds(static_cast<double>(record.chainage()), rowCount);
            record.setRoadNo(held ? currentRoad : newRoad);
            if (record.roadNo() == newRoad) {
                walk.rewrite(record);
            }
        });
    if (!end.opened) {
        showSummary(abandonedSummary("Change RD", "nothing written"));
        return;
    }
    showSummary(roadChangeSummary(end.rewritten, newRoad,
                                  end.readError ? WalkEnd::ReadError : WalkEnd::Complete));
}
