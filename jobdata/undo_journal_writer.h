// Writes the undo journal of one command while it rewrites the database
// (the layout is in undo_journal_format.h).
//
// begin() replaces the previous command's journal: a new journal with only
// its header is written beside it under a name of its own, fsynced and
// renamed over the old one, and the folder is fsynced, so the journal on
// disk is always either the old one or the new one. Every batch is then
// appended and fsynced before append() returns: its records may be
// overwritten once append() has said yes.
#pragma once

#include <span>
#include <string>

#include "jobdata/undo_journal_format.h"

class UndoJournalWriter {
public:
    explicit UndoJournalWriter(const std::string& databasePath);
    ~UndoJournalWriter();
    UndoJournalWriter(const UndoJournalWriter&) = delete;
    UndoJournalWriter& operator=(const UndoJournalWriter&) = delete;

    // Starts the journal with `header`; it gets the permission bits `mode`
    // (the database's: it holds the same bytes). False on any failure, with
    // the errno in error(): nothing may be overwritten then.
    bool begin(const JournalHeader& header, unsigned mode);
    // Appends one batch (nothing when there are no images) after begin().
    // False on any failure: the records of the batch must then not be
    // written.
    bool append(std::span<const BeforeImage> images);
    bool started() const { return fd_ >= 0; }
    int error() const { return error_; }
    void close();

private:
    bool fail(int error);

    std::string path_;
    int fd_ = -1;
    int error_ = 0;
};
