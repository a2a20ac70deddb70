// extra_chainages: defines the layout, asks for the road, loads its table,
// lets the user edit it and saves it on the way out.
#include "extra/extra_program.h"

#include <cstdlib>
#include <new>

#include "common/program_end.h"
#include "common/prompts.h"

namespace {

// Static storage that destroyGlobals, not the language, tears down, as in
// the other programs of the suite.
alignas(TableDef) unsigned char layoutStorage[sizeof(TableDef)];
bool globalsAlive = false;

constexpr std::int16_t EXTRA_COLUMNS = 3;
constexpr std::int16_t VISIBLE_ROWS = 17;
constexpr std::int16_t EDITOR_LAYOUT = 3;
const char* const HEADINGS[EXTRA_COLUMNS] = {"From Chainage", "To Chainage", "Chainage Interval"};
constexpr std::int16_t WIDTHS[EXTRA_COLUMNS] = {25, 24, 24};

// The table being edited, once a road was chosen; the end routine saves it.
TableFile* editedTable = nullptr;

[[noreturn]] void endExtraChainages() {
    if (editedTable != nullptr) editedTable->save();
    exitProgram(0);
}

}  // namespace

TableDef& extraLayout = *::new (layoutStorage) TableDef;

namespace {
[[maybe_unused]] const bool globalsRegistered = [] {
    globalsAlive = true;
    return std::atexit(destroyGlobals) == 0;
}();
}  // namespace

void destroyGlobals() {
    if (!globalsAlive) return;
    globalsAlive = false;
    extraLayout.~TableDef();
}

void defineExtraLayout(TableDef& layout) {
    layout.setTitle("Extra Chainages Table");
    layout.setColumnCount(EXTRA_COLUMNS);
    layout.setVisibleRows(VISIBLE_ROWS);
    for (std::int16_t col = 0; col < EXTRA_COLUMNS; ++col) {
        layout.setHeading(HEADINGS[col], col);
        layout.setWidth(WIDTHS[col], col);
        layout.setFormat("%15.3f", col);
    }
    layout.finish();
}

void defineExtraTableFile(TableFile& file, RoadNo road) {
    file.setStorage("ascii");
    for (std::int16_t col = 0; col < EXTRA_COLUMNS; ++col) file.setColumnType(COL_DOUBLE, col);
    file.setNamePattern("lsext%03d");
    file.setNumber(road);
}

void runExtraChainages() {
    defineExtraLayout(extraLayout);
    RoadNo road = promptRoadNumber("Enter road number for extra chainages ? ");
    if (road == NO_ROAD) std::exit(0);

    // Never destroyed before the end: the program ends from inside the run.
    TableFile table;
    defineExtraTableFile(table, road);
    table.load();
    editedTable = &table;
    setEndRoutine(endExtraChainages);

    TableEditor editor;
    editor.run(EDITOR_LAYOUT, VISIBLE_ROWS, extraLayout, table);
    endProgram();
}
