// Reading a point database a piece at a time.
#include "svjob/database_stream.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <ostream>

#include "jobdata/file_system.h"

namespace svjob {

// Reads a point file by positioned reads into pieces of whole records, and gathers output text
// into pieces. openTold comes first; next or nextInto is then called until it gives no records,
// after which failed() tells an error from the end. The offset and the end flag carry the place
// from call to call, and rewind sets them back for another pass.
PointFileStream::PointFileStream() = default;

PointFileStream::~PointFileStream() {
    if (fd_ >= 0) fileSystem().close(fd_);
}

bool PointFileStream::openTold(Streams& streams, const std::string& path) {
    FileSystem& fs = fileSystem();
    path_ = path;
    // Non-blocking, so that a FIFO of that name cannot hang the command.
    const FsResult opened = fs.open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (!opened.ok()) {
        tell(streams, path + ": " + std::strerror(opened.error));
        return false;
    }
    // Kept before the checks below, so that the destructor closes the file also when it is
    // refused.
    fd_ = static_cast<int>(opened.value);
    FileInfo info;
    const FsResult checked = fs.fstat(fd_, info);
    if (!checked.ok() || !info.regular) {
        tell(streams, path + ": " +
                          (checked.ok() ? std::string("not a regular file")
                                        : std::string(std::strerror(checked.error))));
        return false;
    }
    recordsAtOpen_ = static_cast<std::size_t>(info.size) / POINT_RECORD_SIZE;
    records_.resize(STREAM_RECORDS);
    return true;
}

std::span<const PointRecord> PointFileStream::next(Streams& streams) {
    // The span points into records_, so the next call overwrites what an earlier one gave.
    return {records_.data(), nextInto(streams, records_.data())};
}

std::size_t PointFileStream::nextInto(Streams& streams, PointRecord* piece) {
    if (ended_ || fd_ < 0) return 0;
    auto* bytes = reinterpret_cast<unsigned char*>(piece);
    const std::size_t capacity = STREAM_RECORDS * POINT_RECORD_SIZE;
    // The piece is filled whole but at the end: it holds whole records
    // then, and nothing of a record is left over between pieces.
    std::size_t filled = 0;
    while (filled < capacity) {
        const FsResult got = fileSystem().pread(fd_, bytes + filled, capacity - filled, offset_);
        if (!got.ok()) {
            // An interrupted read moved nothing: the same offset is tried again.
            if (got.error == EINTR) continue;
            tell(streams, path_ + ": " + std::strerror(got.error));
            failed_ = true;
            ended_ = true;
            return 0;
        }
        if (got.value == 0) {
            ended_ = true;
            break;
        }
        filled += static_cast<std::size_t>(got.value);
        offset_ += got.value;
    }
    // With 77-byte records, 200 bytes at the end give 2 whole records and a fragment of 46 bytes.
    const std::size_t whole = filled / POINT_RECORD_SIZE;
    if (ended_) {
        fragment_.assign(reinterpret_cast<const char*>(bytes) + whole * POINT_RECORD_SIZE,
                         filled - whole * POINT_RECORD_SIZE);
    }
    recordsRead_ += whole;
    return whole;
}

void PointFileStream::rewind() {
    // A failed stream stays ended, so a second pass gives no records either.
    if (failed_) return;
    offset_ = 0;
    ended_ = false;
    fragment_.clear();
    recordsRead_ = 0;
}

void OutputPieces::flush() {
    if (text_.empty()) return;
    out_.write(text_.data(), static_cast<std::streamsize>(text_.size()));
    text_.clear();
}

}  // namespace svjob
