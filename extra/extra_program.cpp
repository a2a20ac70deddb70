// extra_chainages: defines the layout, asks for the road, loads its table,
// lets the user edit it and saves it on the way out.
#include "extra/extra_program.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "common/end_report.h"
#include "common/program_end.h"
#include "common/program_state.h"
#include "common/prompts.h"
#include "common/table_setup.h"

namespace {

constexpr std::int16_t EDITOR_LAYOUT = 3;

// What F1 adds on a terminal.
const std::vector<std::string> EXTRA_HELP = {
    "This program has no commands of its own: it reads and writes only",
    "its table file lsextNNN (NNN the road), when it starts and when the",
    "editor is left. It reads no point and writes none.",
};

struct ExtraGlobals {
    TableDef layout;
};

// The table and its editor, made once a road is chosen and never destroyed
// before the end; the end routine saves the table.
struct RoadTable {
    TableFile table;
    TableEditor editor;
};

constinit ProgramState<ExtraGlobals> globals;
constinit ProgramState<RoadTable> roadTable;

[[noreturn]] void endExtraChainages() {
    if (roadTable.alive()) {
        roadTable.get().table.save();
        reportEnd("extra_chainages", roadTable.get().table);
    }
    exitProgram(0);
}

}  // namespace

TableDef& extraLayout = globals.createGlobals(destroyGlobals).layout;

void destroyGlobals() {
    globals.destroy();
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

    RoadTable& edited = roadTable.create();
    defineExtraTableFile(edited.table, road);
    if (edited.table.load() == TABLE_NOT_OPENED) exitProgram(2);
    setEndRoutine(endExtraChainages);
    edited.editor.setHelpText(EXTRA_HELP);
    edited.editor.run(EDITOR_LAYOUT, VISIBLE_ROWS, extraLayout, edited.table);
    endProgram();
}
