// The point database: record fields at their byte offsets, and the walk
// over the file through a read-ahead buffer with in-place rewrites.
#include "jobdata/pointdb.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

#include "jobdata/byte_difference.h"
#include "jobdata/file_system.h"
#include "jobdata/record_write_back.h"
#include "jobdata/undo_journal_writer.h"

namespace {

constexpr std::size_t RECORD = POINT_RECORD_SIZE;
constexpr std::size_t PIECE_BYTES = POINT_READ_RECORDS * RECORD;

// Reads until `count` bytes or the end of the file; -1 on a read error.
// Whole records read before an error are handed out first, so the walk
// meets the error at the record where it lies, as a record-by-record walk
// would, and the records before it are still matched and rewritten.
long long readFully(int fd, unsigned char* into, std::size_t count, long long offset) {
    FileSystem& fs = fileSystem();
    std::size_t got = 0;
    while (got < count) {
        const FsResult n =
            fs.pread(fd, into + got, count - got, offset + static_cast<long long>(got));
        if (!n.ok()) return got >= RECORD ? static_cast<long long>(got) : -1;
        if (n.value == 0) break;
        got += static_cast<std::size_t>(n.value);
    }
    return static_cast<long long>(got);
}

}  // namespace

PointDb::PointDb() : writeBack_(std::make_unique<RecordWriteBack>()) {}

PointDb::~PointDb() {
    close();
}

bool PointDb::open(const JobParams& params, const char* undoCommand) {
    return openPath(jobFilePath(params, "db"), undoCommand);
}

bool PointDb::openPath(const std::string& path, const char* undoCommand) {
    close();
    // Without blocking, so that a FIFO cannot hang the command; then only a
    // regular file is used.
    FileSystem& fs = fileSystem();
    const FsResult opened = fs.open(path, O_RDWR | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (!opened.ok()) return false;
    const int fd = static_cast<int>(opened.value);
    FileInfo info;
    if (!fs.fstat(fd, info).ok() || !info.regular) {
        fs.close(fd);
        return false;
    }
    fd_ = fd;
    buffer_.reserve(PIECE_BYTES);
    asRead_.resize(PIECE_BYTES);
    WriteBackTarget target;
    target.fd = fd;
    target.size = info.size;
    target.identity = {info.device, info.inode};
    target.mode = static_cast<unsigned>(info.mode);
    writeBack_->start(target,
                      undoCommand != nullptr ? std::make_unique<UndoJournalWriter>(path) : nullptr,
                      undoCommand != nullptr ? undoCommand : "");
    return true;
}

ReadOutcome PointDb::readNext(PointRecord& record) {
    if (fd_ < 0) return ReadOutcome::Error;
    if (bufferPos_ + RECORD > buffer_.size()) {
        const ReadOutcome more = readPiece();
        if (more != ReadOutcome::Record) {
            currentOffset_ = -1;  // nothing to rewrite after the end or an error
            return more;
        }
    }
    std::memcpy(record.bytes, buffer_.data() + bufferPos_, RECORD);
    currentOffset_ = bufferStart_ + static_cast<long long>(bufferPos_);
    bufferPos_ += RECORD;
    return ReadOutcome::Record;
}

// Reads the next piece of whole records in place of the one walked. Its
// changed records are handed to the write-back first, which writes back
// when tens of thousands wait; they are also written back before the end
// or a read error is handed out.
ReadOutcome PointDb::readPiece() {
    handOverPiece();
    if (writeBack_->waiting() + POINT_READ_RECORDS > POINT_WRITE_BACK_RECORDS && !writeBack()) {
        return ReadOutcome::WriteError;
    }
    bufferStart_ += static_cast<long long>(buffer_.size());
    bufferPos_ = 0;
    buffer_.resize(PIECE_BYTES);
    const long long got = readFully(fd_, buffer_.data(), PIECE_BYTES, bufferStart_);
    // Whole records only: a trailing fragment is never handed out.
    buffer_.resize(got < 0 ? 0 : static_cast<std::size_t>(got) / RECORD * RECORD);
    rewritten_.assign(buffer_.size() / RECORD, 0);
    writeBack_->sawFileUpTo(bufferStart_ + static_cast<long long>(buffer_.size()));
    if (!buffer_.empty()) return ReadOutcome::Record;
    if (!writeBack()) return ReadOutcome::WriteError;
    if (got < 0) {
        forgetPiece();  // a later read starts again where this one failed
        return ReadOutcome::Error;
    }
    return ReadOutcome::End;
}

// Hands the piece's rewritten records to the write-back, which keeps those
// whose bytes changed.
void PointDb::handOverPiece() {
    if (rewrittenCount_ == 0) return;
    for (std::size_t slot = 0; slot < rewritten_.size(); ++slot) {
        if (rewritten_[slot] == 0) continue;
        rewritten_[slot] = 0;
        const std::size_t at = slot * RECORD;
        writeBack_->keep(bufferStart_ + static_cast<long long>(at), asRead_.data() + at,
                         buffer_.data() + at);
    }
    rewrittenCount_ = 0;
}

void PointDb::rewriteCurrent(const PointRecord& record) {
    if (fd_ < 0 || currentOffset_ < 0) return;
    const long long at = currentOffset_ - bufferStart_;
    if (at < 0 || static_cast<std::size_t>(at) + RECORD > buffer_.size()) return;
    const auto offset = static_cast<std::size_t>(at);
    unsigned char& mark = rewritten_[offset / RECORD];
    unsigned char* const held = buffer_.data() + offset;
    // A rewrite with the bytes the record holds now changes nothing: a
    // command run again on the database it left marks, copies and later
    // compares nothing.
    if (firstDifference(held, record.bytes, RECORD) == RECORD) return;
    if (mark == 0) {
        // Its bytes as the file holds them (or will, once the write-back
        // that took its earlier rewrite is done).
        ++rewrittenCount_;
        std::memcpy(asRead_.data() + offset, held, RECORD);
    }
    mark = 1;
    std::memcpy(held, record.bytes, RECORD);
}

bool PointDb::writeBack() {
    if (fd_ < 0) return !writeBack_->failure().failed();
    handOverPiece();
    return writeBack_->writeBack();
}

WriteBackFailure PointDb::writeFailure() const {
    return writeBack_->failure();
}

int PointDb::writeError() const {
    const WriteBackFailure& failure = writeBack_->failure();
    return failure.error != 0 ? failure.error : failure.shortened ? EIO : 0;
}

long long PointDb::recordsChanged() const {
    return writeBack_->recordsChanged();
}

void PointDb::forgetPiece() {
    buffer_.clear();
    rewritten_.clear();
    rewrittenCount_ = 0;
    bufferPos_ = 0;
    currentOffset_ = -1;
}

void PointDb::rewind() {
    writeBack();
    forgetPiece();
    bufferStart_ = 0;
}

bool PointDb::close() {
    if (fd_ < 0) return !writeBack_->failure().failed();
    const bool ok = writeBack();
    fileSystem().close(fd_);
    fd_ = -1;
    writeBack_->stop();
    forgetPiece();
    bufferStart_ = 0;
    return ok;
}
