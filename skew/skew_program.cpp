// The skew_sections program from start to end (see skew_program.h).
#include "skew/skew_program.h"

#include <cstdlib>

#include "common/program_end.h"
#include "common/prompts.h"
#include "skew/chainages_from_db.h"
#include "skew/lot_file.h"
#include "skew/run_snap.h"
#include "skew/skew_globals.h"

namespace {

struct ColumnLayout {
    const char* heading;
    std::int16_t width;
    const char* format;
    int type;
};

constexpr ColumnLayout SKEW_LAYOUT[SKEW_COLUMNS] = {
    {"Chainage", 15, "%15.3f", COL_DOUBLE},   {"Left Pt", 14, "%14u", COL_UNSIGNED},
    {"Center Pt", 14, "%14u", COL_UNSIGNED},  {"Right Pt", 14, "%14u", COL_UNSIGNED},
    {"Band Width", 14, "%14.3f", COL_DOUBLE},
};

constexpr std::int16_t EDITOR_LAYOUT = 8;
constexpr std::int16_t VISIBLE_ROWS = 17;

}  // namespace

void defineSkewLayout() {
    skewLayout.setTitle("Skew Sections Program");
    skewLayout.setColumnCount(SKEW_COLUMNS);
    skewLayout.setVisibleRows(VISIBLE_ROWS);
    for (std::int16_t col = 0; col < SKEW_COLUMNS; ++col) {
        skewLayout.setHeading(SKEW_LAYOUT[col].heading, col);
    }
    for (std::int16_t col = 0; col < SKEW_COLUMNS; ++col) {
        skewLayout.setWidth(SKEW_LAYOUT[col].width, col);
        skewLayout.setFormat(SKEW_LAYOUT[col].format, col);
    }
    skewLayout.finish();
}

void defineSkewTableFile() {
    for (std::int16_t col = 0; col < SKEW_COLUMNS; ++col) {
        skewTable.setColumnType(SKEW_LAYOUT[col].type, col);
    }
    skewTable.setNamePattern("skew%1d");
    skewTable.setNumber(currentRoad);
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
    skewTable.load();
    setEndRoutine(endSkewSections);
    registerSkewMenu();
    skewEditor.run(EDITOR_LAYOUT, VISIBLE_ROWS, skewLayout, skewTable);
    endSkewSections();
}
