// The main flow of snap_chainages ("Snap Chainages Table").
#include "snap/snap_program.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "common/program_end.h"
#include "common/prompts.h"
#include "common/table_setup.h"
#include "snap/snap_commands.h"
#include "snap/snap_globals.h"
#include "snap/snap_row.h"

namespace {

// Runs one session: define the layout, ask for a road, load that road's table and let the editor
// work on it. The table is named from currentRoad, so the prompt has to come before the load. The
// two commands are handed to the editor as menu handlers and share the table and road with this
// flow through the program-wide objects.
constexpr std::int16_t EDITOR_LAYOUT = 4;

// What F1 adds on a terminal: what each command reads and writes.
const std::vector<std::string> SNAP_HELP = {
    "What the commands read and write",
    "",
    "F5 Run Snap reads kyprm.dat and the point database (each point's",
    "  road and chainage). Into each point of this road whose chainage",
    "  lies within BW of a snap chainage (From, From + Interval, ... up",
    "  to To) it writes that snap chainage. The table is only read.",
    "F6 Change RD of points not in BW asks for a road, reads the same, and",
    "  writes that road number into each point of this road whose",
    "  chainage lies in no band of the table.",
    "",
    "RD: a point's road number.",
    "BW, Band Width: how far from a snap chainage a point's chainage may",
    "  lie and still be snapped onto it.",
    "",
    "svjob undo takes back the last command that rewrote the database.",
};

// Compares the counts only; the order of the columns must also agree with the SNAP_COL_ numbers by
// which snapRowAt reads the cells.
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
    // The same number ties a label to its handler, 0 here and 1 below. The help texts call these
    // commands F5 and F6 and have to change with them.
    snapEditor.setMenuLabel("Run Snap", 0);
    snapEditor.setMenuHandler(runChainageSnap, 0);
    snapEditor.setMenuLabel("Change RD of points not in BW", 1);
    snapEditor.setMenuHandler(reassignRoadOutsideBand, 1);
    snapEditor.setHelpText(SNAP_HELP);
}

void runSnapProgram() {
    defineSnapLayout();
    currentRoad = promptRoadNumber("Enter road number for correction");
    if (currentRoad == NO_ROAD) {
        std::exit(0);  // no table was loaded, so there is nothing to save
    }
    loadSnapTable();
    // Set after the load because endSnapProgram saves snapTable, which holds no rows of this road
    // before then.
    setEndRoutine(endSnapProgram);
    registerSnapCommands();
    snapEditor.run(EDITOR_LAYOUT, VISIBLE_ROWS, snapLayout, snapTable);
    endProgram();
}
