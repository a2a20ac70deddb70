// The program-wide objects of snap_chainages and their end.
#include "snap/snap_globals.h"

#include <cstdlib>

#include "common/program_end.h"
#include "kytables/kytables.h"

namespace {

// Members are built in declaration order and destroyed in the reverse one.
struct SnapGlobals {
    TableFile table;
    TableDef layout;
    TableEditor editor;
};

SnapGlobals* createGlobals() {
    auto* globals = new SnapGlobals;
    std::atexit(destroyGlobals);
    return globals;
}

SnapGlobals* globals = createGlobals();

}  // namespace

TableFile& snapTable = globals->table;
TableDef& snapLayout = globals->layout;
TableEditor& snapEditor = globals->editor;

RoadNo currentRoad = NO_ROAD;

void destroyGlobals() {
    delete globals;
    globals = nullptr;
}

void endSnapProgram() {
    snapTable.save();
    exitProgram(0);
}
