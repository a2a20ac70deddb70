// "Run Snap": snaps the chainages of the current road's points onto the
// snap chainages of the table.
#include <bit>
#include <cstdint>

#include "common/command_summary.h"
#include "snap/command_frame.h"
#include "snap/command_plan.h"
#include "snap/snap_commands.h"

void runChainageSnap() {
    CommandPlan<SnapMoves> plan;
    const PointCommandEnd end = runPointCommand(
        "snap_chainages Run Snap",
        [&](const std::string& path, std::int16_t rowCount) {
            plan.workOutAhead(path, rowCount,
                              [](const SnapTablePlan& rows, float chainage, SnapMoves& moves) {
                                  return rows.movesOf(chainage, moves);
                              });
        },
        [&](PointWalk& walk, PointRecord& record, std::size_t index, std::int16_t rowCount) {
            // Every row in order sees the chainage as earlier rows left it,
            // and each move is written at once. A move to the chainage the
            // record holds, bit for bit (a point snapped before), leaves its
            // bytes as they are: counted all the same, with nothing to write.
            const auto move = [&](float stored) {
                if (std::bit_cast<std::uint32_t>(stored) ==
                    std::bit_cast<std::uint32_t>(record.chainage())) {
                    walk.rewriteUnchanged();
                    return;
                }
                record.setChainage(stored);
                walk.rewrite(record);
            };
            if (const SnapMoves* moves = plan.aheadFor(index, record.chainage())) {
                for (std::uint8_t m = 0; m < moves->count; ++m) move(moves->stored[m]);
                return;
            }
            plan.plan(rowCount).snap(record.chainage(), move);
        });
    if (!end.opened) {
        showSummary(abandonedSummary("Run Snap", "nothing written"));
        return;
    }
    if (end.writeError) return;  // told already, with what undo can do
    showSummary(pointsWrittenSummary("Run Snap", end.rewritten, walkEnd(end)));
}
