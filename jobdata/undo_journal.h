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

// One journaled record: its bytes before the command and as the database
// holds them now (`present` false when the database no longer reaches it).
struct JournaledRecord {
    std::uint64_t offset = 0;
    std::array<unsigned char, POINT_RECORD_SIZE> before{};
    std::array<unsigned char, POINT_RECORD_SIZE> now{};
    bool present = false;
};

enum class UndoStatus {
    Done,
    NothingToUndo,  // no journal
    Refused,        // the journal does not fit the database: nothing changed
    Failed,         // a read or write failed (`reason`: the errno text)
};

struct UndoResult {
    UndoStatus status = UndoStatus::NothingToUndo;
    std::string reason;
    std::size_t records = 0;
    std::vector<JournaledRecord> changes;  // of journalChanges, by offset
};

// The journaled records, each once (its earliest before-image), in file
// order, with what the database holds now. Refused when the journal does
// not belong to the database as it is.
UndoResult journalChanges(const std::string& databasePath);

// Puts every journaled record back, gives the database its size from
// before the command, fsyncs it, then removes the journal. Refused, with
// nothing changed, when the database was replaced or changed its size
// since the command.
UndoResult undoLastCommand(const std::string& databasePath);
