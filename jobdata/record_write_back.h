// The write-back of the point database: the records a command changed,
// kept until they are written back together, and the one order in which
// they reach the file.
//
// Only real changes are kept: a record whose new bytes equal the bytes it
// was read with is neither journaled nor written, so a command that
// changes no byte writes nothing at all (no journal, no write, no fsync).
// A write-back of the records kept:
//   1. the file's size is taken: a database shorter than the command has
//      seen it (cut by another program) stops the command, nothing written;
//   2. the before-images of the records not journaled yet are handed to the
//      undo journal in one call, which makes them durable (begin() for the
//      command's first, append() after it);
//   3. the size is taken again, now that the journal stands, and checked
//      as in 1;
//   4. the records go to the file (record_store.h: never past its end);
//   5. the database is fsynced;
//   6. the journal is told the batch is in the file: commit() with the
//      CRC-32 of the batch's records' new bytes, one after another in the
//      batch's order.
// A command's records are kept up to POINT_WRITE_BACK_RECORDS (the
// largest database), so that it normally writes back once, at its end or
// when it must show the user something. A record is kept as its
// before-image and its change (the bytes from its first changed one to its
// last): once the images are in the journal, their room is turned into the
// records' new bytes, so a full rewrite fills one 5 MB area, not two.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "jobdata/record_store.h"
#include "jobdata/undo_journal_format.h"

class UndoJournalWriter;

// The database file a write-back writes to, as it was opened.
struct WriteBackTarget {
    int fd = -1;
    long long size = 0;  // bytes at open
    DatabaseIdentity identity;
    unsigned mode = 0;
};

class RecordWriteBack {
public:
    RecordWriteBack();
    ~RecordWriteBack();
    RecordWriteBack(const RecordWriteBack&) = delete;
    RecordWriteBack& operator=(const RecordWriteBack&) = delete;

    // For a database just opened; `journal` (none: no undo kept) journals
    // under `undoCommand`.
    void start(const WriteBackTarget& target, std::unique_ptr<UndoJournalWriter> journal,
               const std::string& undoCommand);
    // Forgets the database (after a close).
    void stop();

    // A record at `offset` read with the bytes `asRead` is to hold `now`;
    // kept only when they differ. Records come in file order between two
    // write-backs, each once.
    void keep(long long offset, const unsigned char* asRead, const unsigned char* now);
    // The command has read the file up to `end`: a size below it is a
    // database shortened meanwhile.
    void sawFileUpTo(long long end);
    // Records kept and not written back yet.
    std::size_t waiting() const { return offsets_.size(); }
    // Writes the kept records back (see above). False when this or an
    // earlier write-back failed: nothing more is written then.
    bool writeBack();

    const WriteBackFailure& failure() const { return failure_; }
    // The records found changed so far, each counted once.
    long long recordsChanged() const { return changed_; }
    // Which way records are stored (the platform's, or positioned writes
    // only, for tests of that path on its own).
    void setStorePath(StorePath path) { path_ = path; }

private:
    bool fail(int error);
    bool failShortened();
    bool sizeHolds(long long& size, int& error);
    // The records' new bytes as runs in file order, and the CRC-32 of the
    // batch's (those journaled now, in its order) for the commit.
    struct NewRecords {
        std::vector<WriteRun> runs;
        std::size_t count = 0;  // journaled now
        std::uint32_t crc = 0;
    };
    bool journalBatch(long long size, const std::function<void()>& whileSyncing);
    void makeNewRecords(NewRecords& made);
    void keepChange(const unsigned char* asRead, const unsigned char* now);
    const unsigned char* newBytesInPlace(std::size_t& count);
    void forgetKept();

    WriteBackTarget target_;
    std::unique_ptr<UndoJournalWriter> journal_;
    std::string undoCommand_;
    StorePath path_ = StorePath::Platform;
    long long seenEnd_ = 0;
    // The records kept, in file order.
    std::vector<long long> offsets_;
    // The before-images of those not journaled before, and of each its
    // change: the offset of its first changed byte (u8), how many bytes
    // from there to its last changed one (u8), and their new values. The
    // images' room takes the new bytes once the images are journaled.
    JournalBatch images_;
    std::vector<unsigned char> changes_;
    // Which of the kept ones were journaled before (rare: a record changed
    // again after a write-back), and their new bytes.
    std::vector<std::size_t> journaledBefore_;
    std::vector<unsigned char> again_;
    std::vector<bool> changedBefore_;  // per record of the file: kept since the start
    long long changed_ = 0;
    WriteBackFailure failure_;
};
