// extra_chainages: the table of extra chainage ranges of one road. Its one
// global object, the layout, and the steps of the program.
#pragma once

#include "common/tablelib.h"
#include "jobdata/road.h"

// Built before main runs; destroyed by destroyGlobals, registered with
// atexit right after it is built.
extern TableDef& extraLayout;

// Destroys the layout; only the first call does anything.
void destroyGlobals();

// Title, columns, headings, widths and formats of the extra chainages table.
void defineExtraLayout(TableDef& layout);
// Storage, column types and file name of the road's table file.
void defineExtraTableFile(TableFile& file, RoadNo road);
// The whole program; ends with status 0 on every way out.
[[noreturn]] void runExtraChainages();
