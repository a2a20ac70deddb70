// The undo journal on disk, read back: what the last command changed, and
// taking it back (the layout is in undo_journal_format.h).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "jobdata/undo_journal_format.h"

enum class JournalLoad {
    Loaded,
    Missing,     // no journal: nothing to undo
    Damaged,     // the header is not whole (`reason` says why)
    Unreadable,  // it cannot be read (`reason`: the errno text)
};

struct JournalRead {
    JournalLoad status = JournalLoad::Missing;
    DecodedJournal journal;
    std::string reason;
};

// Reads the journal of the database at `databasePath`.
JournalRead readUndoJournal(const std::string& databasePath);

enum class UndoStatus {
    Done,
    NothingToUndo,  // no journal
    Refused,        // the journal does not fit the database: nothing changed
    Failed,         // a read or write failed (`reason`: the errno text)
};

struct UndoResult {
    UndoStatus status = UndoStatus::NothingToUndo;
    std::string reason;
    std::size_t records = 0;  // journaled records (each once)
};

// The database's bytes as the last command found them (`before`: what undo
// would make of it) and as they are (`now`). Refused, NothingToUndo or
// Failed as undoLastCommand would be, with nothing read.
UndoResult databaseBeforeCommand(const std::string& databasePath, std::string& before,
                                 std::string& now);

// Puts every journaled record back, gives the database its size from
// before the command, fsyncs it, then removes the journal. Refused, with
// nothing changed, when the database was replaced or changed its size
// since the command.
UndoResult undoLastCommand(const std::string& databasePath);
