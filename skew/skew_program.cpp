// The skew_sections program from start to end (see skew_program.h).
#include "skew/skew_program.h"

#include <cstdlib>

#include "common/program_end.h"
#include "common/prompts.h"
#include "common/table_setup.h"
#include "skew/chainages_from_db.h"
#include "skew/lot_file.h"
#include "skew/run_snap.h"
#include "skew/skew_globals.h"

namespace {

constexpr std::int16_t EDITOR_LAYOUT = 8;

}  // namespace

void defineSkewLayout() {
    defineTableLayout(skewLayout, SKEW_TABLE);
}

void defineSkewTableFile() {
    defineTableFile(skewTable, SKEW_TABLE, currentRoad);
}

void registerSkewMenu() {
    skewEditor.setMenuLabel("Run Snap", 0);
    skewEditor.setMenuHandler(runSnap, 0);
    skewEditor.setMenuLabel("Read Lot File", 1);
    skewEditor.setMenuHandler(readLotFile, 1);
    skewEditor.setMenuLabel("Chainages from DB", 2);
    skewEditor.setMenuHandler(chainagesFromDb, 2);
}

void runSkewSections() {
    defineSkewLayout();
    currentRoad = promptRoadOrAll();
    // Esc at the prompt: nothing was loaded, so nothing is saved.
    if (currentRoad == QUIT_ROAD) std::exit(0);
    defineSkewTableFile();
    if (skewTable.load() == TABLE_NOT_OPENED) exitProgram(2);
    setEndRoutine(endSkewSections);
    registerSkewMenu();
    skewEditor.run(EDITOR_LAYOUT, VISIBLE_ROWS, skewLayout, skewTable);
    endSkewSections();
}
