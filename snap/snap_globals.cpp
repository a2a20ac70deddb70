// The program-wide objects of snap_chainages and their end.
#include "snap/snap_globals.h"

#include <cstdlib>

#include "common/end_report.h"
#include "common/program_end.h"
#include "common/program_state.h"
#include "kytables/kytables.h"

namespace {

// Built in this order, destroyed in the reverse one.
struct SnapGlobals {
    TableFile table;
    TableDef layout;
    TableEditor editor;
};

constinit ProgramState<SnapGlobals> state;
SnapGlobals& globals = state.createGlobals(destroyGlobals);

}  // namespace

TableFile& snapTable = globals.table;
TableDef& snapLayout = globals.layout;
TableEditor& snapEditor = globals.editor;

RoadNo currentRoad = NO_ROAD;

void destroyGlobals() {
    state.destroy();
}

void endSnapProgram() {
    snapTable.save();
    reportEnd("snap_chainages", snapTable);
    exitProgram(0);
}
