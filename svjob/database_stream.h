// A point database read a piece of whole records at a time, so that
// svjob's readers hold a piece in memory and never the whole file: the
// records, then at the end the fragment of a record that may follow them.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "jobdata/pointdb.h"
#include "svjob/database_guard.h"
#include "svjob/job_folder.h"

namespace svjob {

// Records read at a time: 77 KiB, well within the processor's cache.
inline constexpr std::size_t STREAM_RECORDS = 1024;

class PointFileStream {
public:
    PointFileStream();
    ~PointFileStream();
    PointFileStream(const PointFileStream&) = delete;
    PointFileStream& operator=(const PointFileStream&) = delete;

    // Opens the file (a regular one only; never blocks); false, told as
    // "PATH: REASON", when it cannot be read.
    bool openTold(Streams& streams, const std::string& path);
    // The next records: STREAM_RECORDS of them but at the end; none at the
    // end, or after a failed read (told, failed() is true then).
    std::span<const PointRecord> next(Streams& streams);
    // The same piece read into `piece` (room for STREAM_RECORDS records)
    // instead of the stream's own: how many whole records it holds.
    std::size_t nextInto(Streams& streams, PointRecord* piece);
    bool failed() const { return failed_; }
    // The bytes after the last whole record, once next() has given none.
    const std::string& fragment() const { return fragment_; }
    // The records given so far.
    std::size_t recordsRead() const { return recordsRead_; }
    // The whole records the file held when it was opened: room to reserve.
    std::size_t recordsAtOpen() const { return recordsAtOpen_; }
    // Back to the first record, for another pass over the same file (a
    // reader that needs the whole file's extent before it writes).
    void rewind();

private:
    std::string path_;
    int fd_ = -1;
    long long offset_ = 0;  // of the next byte read
    bool ended_ = false;
    bool failed_ = false;
    std::vector<PointRecord> records_;
    std::string fragment_;
    std::size_t recordsRead_ = 0;
    std::size_t recordsAtOpen_ = 0;
};

// The job's database under a shared lock, held while it is read.
class DatabaseStream : public PointFileStream {
public:
    DatabaseStream() : lock_(LockKind::Shared) {}
    // The lock, then the file; false (told) when the database is being
    // rewritten or cannot be read.
    bool openTold(Streams& streams, const std::string& path) {
        return lock_.acquireTold(streams, path) && PointFileStream::openTold(streams, path);
    }

private:
    DatabaseLock lock_;
};

// Text gathered into pieces of about 64 KiB, each written to the stream
// whole: no piece of output waits for the whole file.
class OutputPieces {
public:
    explicit OutputPieces(std::ostream& out) : out_(out) { text_.reserve(PIECE + 4096); }
    ~OutputPieces() { flush(); }
    OutputPieces(const OutputPieces&) = delete;
    OutputPieces& operator=(const OutputPieces&) = delete;

    std::string& text() { return text_; }
    // Writes the piece once it is full: called after each line, it keeps
    // the text within its room.
    void done() {
        if (text_.size() >= PIECE) flush();
    }
    void flush();

private:
    static constexpr std::size_t PIECE = 64 * 1024;
    std::ostream& out_;
    std::string text_;
};

}  // namespace svjob
