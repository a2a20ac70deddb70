// The main flow of snap_chainages ("Snap Chainages Table").
#include "snap/snap_program.h"

#include <cstdlib>

#include "common/program_end.h"
#include "common/prompts.h"
#include "common/tablelib.h"
#include "snap/snap_commands.h"
#include "snap/snap_globals.h"
#include "snap/snap_row.h"

namespace {

constexpr std::int16_t VISIBLE_ROWS = 17;
constexpr std::int16_t EDITOR_LAYOUT = 4;
constexpr std::int16_t COLUMN_WIDTH = 18;
constexpr const char* COLUMN_FORMAT = "%15.3f";

}  // namespace

void defineSnapLayout() {
    snapLayout.setTitle("Snap Chainages Table");
    snapLayout.setColumnCount(SNAP_COLUMNS);
    snapLayout.setVisibleRows(VISIBLE_ROWS);
    snapLayout.setHeading("From Chainage", SNAP_COL_FROM);
    snapLayout.setHeading("To Chainage", SNAP_COL_TO);
    snapLayout.setHeading("Interval", SNAP_COL_INTERVAL);
    snapLayout.setHeading("Band Width", SNAP_COL_BAND_WIDTH);
    for (std::int16_t col = 0; col < SNAP_COLUMNS; ++col) {
        snapLayout.setWidth(COLUMN_WIDTH, col);
        snapLayout.setFormat(COLUMN_FORMAT, col);
    }
    snapLayout.finish();
}

void loadSnapTable() {
    snapTable.setStorage("binary");
    for (std::int16_t col = 0; col < SNAP_COLUMNS; ++col) {
        snapTable.setColumnType(COL_DOUBLE, col);
    }
    snapTable.setNamePattern("snap%1d");
    snapTable.setNumber(currentRoad);
    snapTable.load();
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
