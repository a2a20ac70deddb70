// Writes the undo journal of one command while it rewrites the database
// (the layout is in undo_journal_format.h).
//
// begin() replaces the previous command's journal: a new journal with its
// header and first batch is written beside it under a name of its own,
// fsynced and renamed over the old one, and the folder is fsynced, so the
// journal on disk is always either the old one or the new one. Every later
// batch is appended and fsynced before append() returns. The records of a
// batch may be overwritten once begin() or append() has said yes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "jobdata/undo_journal_format.h"

class UndoJournalWriter {
public:
    explicit UndoJournalWriter(const std::string& databasePath);
    ~UndoJournalWriter();
    UndoJournalWriter(const UndoJournalWriter&) = delete;
    UndoJournalWriter& operator=(const UndoJournalWriter&) = delete;

    // Starts the journal with `header` and the batch `firstBatch` (its
    // sealed bytes, or none); it gets the permission bits `mode` (the
    // database's: it holds the same bytes). False on any failure, with the
    // errno in error(): nothing may be overwritten then.
    bool begin(const JournalHeader& header, unsigned mode, std::string_view firstBatch = {});
    // Appends one batch's sealed bytes (nothing when there are none) after
    // begin(). False on any failure: the records of the batch must then not
    // be written.
    bool append(std::string_view batch);
    // Says that the records of the batch last begun or appended are written
    // to the database and fsynced; `afterCrc` is the CRC-32 of their new
    // bytes, one record after another in the batch's order, so that undo can
    // tell whether the database still holds what the command left. False on
    // a failure (the records stay written; the batch stays undoable).
    bool commit(std::uint32_t afterCrc);
    bool started() const { return fd_ >= 0; }
    int error() const { return error_; }
    void close();

private:
    bool fail(int error);

    std::string path_;
    int fd_ = -1;
    int error_ = 0;
};
