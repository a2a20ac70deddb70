// The undo of the point database as the programs and their tests see it:
// the newest step of the job's history (history_undo.h) read as a journal,
// taken back, or shown; and the undo journal an earlier version kept
// beside the database (db.EXT.undo, layout in undo_journal_format.h),
// which the history reads as its newest step.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "jobdata/undo_journal_format.h"

enum class JournalLoad {
    Loaded,
    Missing,     // no journal: nothing to undo
    Damaged,     // a byte of it fails its checks (`reason` says why)
    Unreadable,  // it cannot be read (`reason`: the errno text)
    Untrusted,   // not a regular file, another user's, or writable by others
};

struct JournalRead {
    JournalLoad status = JournalLoad::Missing;
    DecodedJournal journal;
    std::string reason;
};

// The newest step of the history of the database at `databasePath`, as a
// journal: its command, time, sizes and before-images.
JournalRead readUndoJournal(const std::string& databasePath);
// The undo journal file of an earlier version beside the database.
JournalRead readUndoJournalFile(const std::string& databasePath);

enum class UndoStatus {
    Done,
    NothingToUndo,  // no step to take back
    Refused,        // the step does not fit the database, or is damaged: nothing changed
    Failed,         // a read or write failed (`reason`: the errno text); it can be run again
};

struct UndoResult {
    UndoStatus status = UndoStatus::NothingToUndo;
    std::string reason;
    std::size_t records = 0;  // records put back (each once)
};

// The database's bytes before the newest step (`before`) and after it
// (`now`), as `svjob changes` shows them.
UndoResult databaseBeforeCommand(const std::string& databasePath, std::string& before,
                                 std::string& now);

// Takes the newest step back (svjob undo).
UndoResult undoLastCommand(const std::string& databasePath);
