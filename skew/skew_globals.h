// The global state of skew_sections: the three table-library objects, the
// road chosen at start-up and the flag that "Run Snap" has started.
//
// The objects are built before main runs, in the order layout, table,
// editor, and destroyed in the reverse order by destroyGlobals, which is
// registered with atexit right after they are built.
#pragma once

#include <cstdint>

#include "common/tablelib.h"
#include "jobdata/road.h"
#include "jobdata/table_layouts.h"

extern TableDef& skewLayout;
extern TableFile& skewTable;
extern TableEditor& skewEditor;

extern RoadNo currentRoad;
// 1 once "Run Snap" has read the job parameters; never reset. It decides
// the exit status: the caller learns that the point database may have
// been changed.
extern std::int16_t snapStarted;

// Destroys the editor, the table and the layout, in that order; only the
// first call does anything.
void destroyGlobals();

// The program's one end routine: saves the skew table and exits with 1 when
// "Run Snap" started, else 0. Every way out after the road prompt uses it.
[[noreturn]] void endSkewSections();
