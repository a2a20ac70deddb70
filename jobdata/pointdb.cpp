// The point database: record fields at their byte offsets, and the walk
// over the file through a read-ahead buffer with in-place rewrites.
#include "jobdata/pointdb.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <limits>

#include "jobdata/byte_difference.h"
#include "jobdata/file_system.h"
#include "jobdata/little_endian.h"
#include "jobdata/record_write_back.h"
#include "jobdata/undo_journal_writer.h"

namespace {

constexpr std::size_t RECORD = POINT_RECORD_SIZE;
constexpr std::size_t PIECE_BYTES = POINT_READ_RECORDS * RECORD;

// Each field's area is as wide as its type.
static_assert(POINT_NO_AREA.width == sizeof(std::uint16_t) && X_AREA.width == sizeof(double) &&
              Y_AREA.width == sizeof(double) && ROAD_NO_AREA.width == sizeof(std::int16_t) &&
              CHAINAGE_AREA.width == sizeof(float) && OFFSET_AREA.width == sizeof(float));

template <typename T>
T getField(const unsigned char* bytes, RecordArea area) {
    return kyt::loadValueLittleEndian<T>(bytes + area.at);
}

template <typename T>
void putField(unsigned char* bytes, RecordArea area, T value) {
    kyt::storeValueLittleEndian(bytes + area.at, value);
}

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

float roundToFloat(double value) {
    constexpr double LARGEST = static_cast<double>(std::numeric_limits<float>::max());
    // Values beyond the largest float by less than half its last step (2^104)
    // still round down to it; the rest, the tie included, round to infinity.
    constexpr double ROUNDS_TO_INFINITY = LARGEST + 0x1p103;
    if (value >= ROUNDS_TO_INFINITY) return std::numeric_limits<float>::infinity();
    if (value <= -ROUNDS_TO_INFINITY) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

std::uint16_t PointRecord::pointNo() const {
    return getField<std::uint16_t>(bytes, POINT_NO_AREA);
}
double PointRecord::x() const {
    return getField<double>(bytes, X_AREA);
}
double PointRecord::y() const {
    return getField<double>(bytes, Y_AREA);
}
std::int16_t PointRecord::roadNo() const {
    return getField<std::int16_t>(bytes, ROAD_NO_AREA);
}
float PointRecord::chainage() const {
    return getField<float>(bytes, CHAINAGE_AREA);
}
float PointRecord::offset() const {
    return getField<float>(bytes, OFFSET_AREA);
}

void PointRecord::setPointNo(std::uint16_t value) {
    putField(bytes, POINT_NO_AREA, value);
}
void PointRecord::setX(double value) {
    putField(bytes, X_AREA, value);
}
void PointRecord::setY(double value) {
    putField(bytes, Y_AREA, value);
}
void PointRecord::setRoadNo(std::int16_t value) {
    putField(bytes, ROAD_NO_AREA, value);
}
void PointRecord::setChainage(float value) {
    putField(bytes, CHAINAGE_AREA, value);
}
void PointRecord::setOffset(float value) {
    putField(bytes, OFFSET_AREA, value);
}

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
