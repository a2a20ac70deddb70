// extra_chainages: defines the layout, asks for the road, loads its table,
// lets the user edit it and saves it on the way out.
#include "extra/extra_program.h"

#include <cstdlib>
#include <new>

#include "common/program_end.h"
#include "common/prompts.h"
#include "common/table_setup.h"

namespace {

// Static storage that destroyGlobals, not the language, tears down, as in
// the other programs of the suite.
alignas(TableDef) unsigned char layoutStorage[sizeof(TableDef)];
bool globalsAlive = false;

constexpr std::int16_t EDITOR_LAYOUT = 3;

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
    defineTableLayout(layout, EXTRA_TABLE);
}

void defineExtraTableFile(TableFile& file, RoadNo road) {
    defineTableFile(file, EXTRA_TABLE, road);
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
