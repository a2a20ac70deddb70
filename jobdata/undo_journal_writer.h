// Writes the history step of one command while it rewrites records of the
// point database in place (the layout is in history_format.h, the folder in
// history_store.h).
//
// begin() makes a new step with its header and first batch of
// before-images, fsynced with its name in the history folder: one file
// fsync and one folder fsync, and the previous steps are never written.
// Every later batch is appended and fsynced before append() returns. The
// records of a batch may be overwritten once begin() or append() has said
// yes. commit() is appended without a wait: a batch without its commit is
// still taken back exactly, since each of its records holds its old or its
// new bytes. close() seals the step with a checksum of the journaled
// records as the command left them, by which undo knows the database is
// still as the command left it (a step of one committed batch takes its
// commit's CRC, which covers the same bytes in the same order; any other
// reads the records back); then the history is trimmed to its limits.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "jobdata/undo_journal_format.h"

class UndoJournalWriter {
public:
    explicit UndoJournalWriter(const std::string& databasePath);
    ~UndoJournalWriter();
    UndoJournalWriter(const UndoJournalWriter&) = delete;
    UndoJournalWriter& operator=(const UndoJournalWriter&) = delete;

    // Starts the step with `header` and the batch `firstBatch` (its sealed
    // bytes, or none); it gets the permission bits `mode` (the database's:
    // it holds the same bytes). False on any failure, with the errno in
    // error(): nothing may be overwritten then.
    bool begin(const JournalHeader& header, unsigned mode, std::string_view firstBatch = {});
    // Appends one batch's sealed bytes (nothing when there are none) after
    // begin(). False on any failure: the records of the batch must then not
    // be written.
    bool append(std::string_view batch);
    // The same, from the batch's entries: the step keeps no batch CRC of
    // its own (its chunk has one), so none is computed. Once the entries
    // are written, `whileSyncing` (when given) runs on another thread while
    // they are made durable (syncWhile of history_store.h); the batch's
    // room is the caller's again by then, for the records' new bytes.
    bool begin(const JournalHeader& header, unsigned mode, const JournalBatch& firstBatch,
               const std::function<void()>& whileSyncing = {});
    bool append(const JournalBatch& batch, const std::function<void()>& whileSyncing = {});
    // Says that the records of the batch last begun or appended are written
    // to the database and fsynced; `afterCrc` is the CRC-32 of their new
    // bytes, one record after another in the batch's order. False on a
    // failure (the records stay written; the batch stays undoable).
    bool commit(std::uint32_t afterCrc);
    // Says, before they are written, that records of an earlier batch are
    // to be written again: no commit covers their bytes then.
    void rewritingJournaled() { rewritten_ = true; }
    bool started() const { return fd_ >= 0; }
    int error() const { return error_; }
    // Seals the step (once the command's records are written) and closes it.
    void close();

private:
    bool fail(int error);
    bool beginWith(const JournalHeader& header, unsigned mode, std::string_view payload,
                   const std::function<void()>& whileSyncing = {});
    bool appendPayload(std::string_view payload, const std::function<void()>& whileSyncing = {});
    void add(std::string_view payload);
    void forgetLast(std::string_view payload);
    std::function<void()> addingWhile(std::string_view payload,
                                      const std::function<void()>& whileSyncing, bool& added);
    bool sealFromCommit(std::uint32_t& crc) const;

    std::string databasePath_;
    std::string folder_;
    JournalHeader header_;
    unsigned number_ = 0;
    int fd_ = -1;
    int error_ = 0;
    std::size_t uncommitted_ = 0;                // entries of the last batch not yet committed
    std::size_t batches_ = 0;                    // with entries
    std::optional<std::uint32_t> committedCrc_;  // of the last commit written
    bool rewritten_ = false;                     // see rewritingJournaled()
    std::vector<std::uint64_t> offsets_;         // of every journaled record
};
