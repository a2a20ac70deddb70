// Writes the undo journal of one command while it rewrites the database
// (the layout is in undo_journal_format.h).
//
// The first batch replaces the previous command's journal: a new journal
// with only its header is written beside it under a name of its own,
// fsynced and renamed over the old one, and the folder is fsynced, so the
// journal on disk is always either the old one or the new one. Every batch
// is then appended and fsynced before it returns: its records may be
// overwritten once `append` has said yes.
#pragma once

#include <span>
#include <string>

#include "jobdata/undo_journal_format.h"

class UndoJournalWriter {
public:
    // `command` names the command in the journal.
    UndoJournalWriter(std::string databasePath, std::string command);
    ~UndoJournalWriter();
    UndoJournalWriter(const UndoJournalWriter&) = delete;
    UndoJournalWriter& operator=(const UndoJournalWriter&) = delete;

    // Appends one batch; the first one starts the journal with a header for
    // a database of `size` bytes, the file `database`, whose permission bits
    // `mode` the journal takes. False on any failure, with the errno in
    // `error()`: the records of the batch must then not be written.
    bool append(std::span<const BeforeImage> images, std::uint64_t size,
                const DatabaseIdentity& database, unsigned mode);
    // True once a journal of this command is on disk.
    bool started() const { return fd_ >= 0; }
    int error() const { return error_; }
    void close();

private:
    bool start(std::uint64_t size, const DatabaseIdentity& database, unsigned mode);
    bool fail(int error);

    std::string path_;
    std::string command_;
    int fd_ = -1;
    int error_ = 0;
};
