// The program-wide objects of snap_chainages: the current road's table, its
// layout and the editor, created before main in that order; the road being
// corrected; and the program's one end routine.
#pragma once

#include "jobdata/road.h"

class TableFile;
class TableDef;
class TableEditor;

extern TableFile& snapTable;
extern TableDef& snapLayout;
extern TableEditor& snapEditor;

// The road chosen at start-up, 1..MAX_ROAD_NO while the editor runs.
extern RoadNo currentRoad;

// Destroys snapEditor, snapLayout and snapTable, in that order. Registered
// with atexit when the objects are created, so it runs at every end.
void destroyGlobals();

// The end of the program once its table is loaded, on every way out
// (leaving the editor, a job parameter file that cannot be used): saves the
// table and exits with status 0.
[[noreturn]] void endSnapProgram();
