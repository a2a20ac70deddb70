// The global state of skew_sections and its end (see skew_globals.h).
#include "skew/skew_globals.h"

#include <cstdlib>

#include "common/end_report.h"
#include "common/program_end.h"
#include "common/program_state.h"

namespace {

// Built in this order, destroyed in the reverse one.
struct SkewGlobals {
    TableDef layout;
    TableFile table;
    TableEditor editor;
};

constinit ProgramState<SkewGlobals> state;
// Dynamic initialisation within one file follows the order of definition.
SkewGlobals& globals = state.createGlobals(destroyGlobals);

}  // namespace

TableDef& skewLayout = globals.layout;
TableFile& skewTable = globals.table;
TableEditor& skewEditor = globals.editor;

RoadNo currentRoad = ALL_ROADS;
std::int16_t snapStarted = 0;

void destroyGlobals() {
    state.destroy();
}

void endSkewSections() {
    skewTable.save();
    reportEnd("skew_sections", skewTable);
    exitProgram(snapStarted != 0 ? 1 : 0);
}
