// The frame that both commands of snap_chainages share: read the job
// parameters, open the point database, walk it with a progress mark, and
// hand every point of the current road to the command. The walk shows a
// mark at every 20th read attempt (PROGRESS_EVERY).
#pragma once

#include <cstdint>
#include <functional>

#include "common/command_summary.h"
#include "jobdata/point_walk.h"

// What a command does with one point of the current road. The record is the
// one just read; the command changes it and rewrites it through `walk` as it
// needs. `rowCount` is the table's row count taken once for the whole run.
using PointAction =
    std::function<void(PointWalk& walk, PointRecord& record, std::int16_t rowCount)>;

// How the frame ended, for the command's summary.
struct PointCommandEnd {
    bool opened = false;      // the database could be opened
    bool readError = false;   // a read failed; what was rewritten before stays
    bool stopped = false;     // the user stopped it; what was rewritten before stays
    long long rewritten = 0;  // records rewritten
    bool writeError = false;  // a write-back failed: the scan stopped there (told)
};

// How the walk ended, for the summary.
inline WalkEnd walkEnd(const PointCommandEnd& end) {
    if (end.readError) return WalkEnd::ReadError;
    return end.stopped ? WalkEnd::Stopped : WalkEnd::Complete;
}

// Runs the frame; the records the command rewrites are journaled for undo
// under `undoCommand`. A job parameter file that cannot be used ends the
// program (through its end routine); every other way out returns to the
// editor with the database closed and what was written fsynced. A failed
// write-back stops the scan and is told.
PointCommandEnd runPointCommand(const char* undoCommand, const PointAction& action);
