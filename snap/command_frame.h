// The frame that both commands of snap_chainages share: read the job
// parameters, open the point database, walk it with a progress mark, and
// hand every point of the current road to the command.
#pragma once

#include <cstdint>
#include <functional>

class PointDb;
struct PointRecord;

// What a command does with one point of the current road. The record is the
// one just read; the command changes it and rewrites it through `db` as it
// needs. `rowCount` is the table's row count taken once for the whole run.
using PointAction = std::function<void(PointDb& db, PointRecord& record, std::int16_t rowCount)>;

// Every read attempt counts, the one that meets the end included; a mark is
// shown whenever the 16-bit count is a multiple of this.
constexpr std::uint16_t PROGRESS_EVERY = 20;

// Runs the frame; the records the command rewrites are journaled for undo
// under `undoCommand`. A job parameter file that cannot be used ends the
// program (through its end routine); every other way out returns to the
// editor with the database closed and what was written fsynced. A failed
// write-back stops the scan and is told.
void runPointCommand(const char* undoCommand, const PointAction& action);
