// The main flow of snap_chainages ("Snap Chainages Table").
#include "snap/snap_program.h"

#include <cstdlib>

#include "common/program_end.h"
#include "common/prompts.h"
#include "common/table_setup.h"
#include "snap/snap_commands.h"
#include "snap/snap_globals.h"
#include "snap/snap_row.h"

namespace {

constexpr std::int16_t EDITOR_LAYOUT = 4;

static_assert(SNAP_TABLE_COLUMNS.size() == SNAP_COLUMNS, "one layout column per table column");

}  // namespace

void defineSnapLayout() {
    defineTableLayout(snapLayout, SNAP_TABLE);
}

void loadSnapTable() {
    defineTableFile(snapTable, SNAP_TABLE, currentRoad);
    if (snapTable.load() == TABLE_NOT_OPENED) exitProgram(2);
}

void registerSnapCommands() {
    snapEditor.setMenuLabel("Run Snap", 0);
    snapEditor.setMenuHandler(runChainageSnap, 0);
    snapEditor.setMenuLabel("Change RD of points not in BW", 1);
    snapEditor.setMenuHandler(reassignRoadOutsideBand, 1);
}

void runSnapProgram() {
    defineSnapLayout();
    currentRoad = promptRoadNumber("Enter road number for correction");
    if (currentRoad == NO_ROAD) {
        std::exit(0);  // no table was loaded, so there is nothing to save
    }
    loadSnapTable();
    setEndRoutine(endSnapProgram);
    registerSnapCommands();
    snapEditor.run(EDITOR_LAYOUT, VISIBLE_ROWS, snapLayout, snapTable);
    endProgram();
}
