// The skew_sections program from start to end (see skew_program.h).
#include "skew/skew_program.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "common/program_end.h"
#include "common/prompts.h"
#include "common/table_setup.h"
#include "skew/chainages_from_db.h"
#include "skew/lot_file.h"
#include "skew/run_snap.h"
#include "skew/skew_globals.h"

namespace {

// Takes the program from the table layout to its exit, in an order that matters. The prompt's
// answer goes into currentRoad, which the table file's definition reads, and the definition must
// stand before the load. The end routine is set only after the load, so the ways out before it
// save nothing. Once the editor returns, endProgram leads to endSkewSections, which saves the
// table.
constexpr std::int16_t EDITOR_LAYOUT = 8;

// What F1 adds on a terminal: what each command reads and writes.
const std::vector<std::string> SKEW_HELP = {
    "What the commands read and write",
    "",
    "F5 Run Snap reads kyprm.dat and the point database (each point's",
    "  number, x and y). When every section passes its checks it writes",
    "  into each point on a section its chainage and its offset from the",
    "  centre point (negative towards the left point), and for all roads,",
    "  when asked, a road number. The table is only read.",
    "F6 Read Lot File reads the lot file skew.EXT and replaces the rows'",
    "  Chainage, Left, Center and Right Pt; each row keeps its Band Width.",
    "F7 Chainages from DB reads the chainage of each row's Center Pt from",
    "  the point database into the row's Chainage. It writes no point.",
    "",
    "BW, Band Width: how far from the section line a point may lie and",
    "  still be taken by the section.",
    "RD: a point's road number.",
    "",
    "svjob undo takes back the last command that rewrote the database.",
};

}  // namespace

void defineSkewLayout() {
    defineTableLayout(skewLayout, SKEW_TABLE);
}

void defineSkewTableFile() {
    defineTableFile(skewTable, SKEW_TABLE, currentRoad);
}

// The last argument ties a label to its handler. Slots 0, 1 and 2 are the commands SKEW_HELP lists
// under F5, F6 and F7, so a change of order here needs the help text changed too.
void registerSkewMenu() {
    skewEditor.setMenuLabel("Run Snap", 0);
    skewEditor.setMenuHandler(runSnap, 0);
    skewEditor.setMenuLabel("Read Lot File", 1);
    skewEditor.setMenuHandler(readLotFile, 1);
    skewEditor.setMenuLabel("Chainages from DB", 2);
    skewEditor.setMenuHandler(chainagesFromDb, 2);
    skewEditor.setHelpText(SKEW_HELP);
}

void runSkewSections() {
    defineSkewLayout();
    currentRoad = promptRoadOrAll();
    // Esc at the prompt: nothing was loaded, so nothing is saved.
    if (currentRoad == QUIT_ROAD) std::exit(0);
    defineSkewTableFile();
    // Status 2 keeps a table that could not be opened apart from the 0 and 1 of endSkewSections.
    if (skewTable.load() == TABLE_NOT_OPENED) exitProgram(2);
    setEndRoutine(endSkewSections);
    registerSkewMenu();
    skewEditor.run(EDITOR_LAYOUT, VISIBLE_ROWS, skewLayout, skewTable);
    endProgram();
}
