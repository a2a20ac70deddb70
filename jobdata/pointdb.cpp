// The point database: record fields at their byte offsets, and the walk
// over the file through a read-ahead buffer with in-place rewrites.
#include "jobdata/pointdb.h"

#include <fcntl.h>

#include <cstring>
#include <ctime>
#include <limits>

#include "jobdata/file_system.h"
#include "jobdata/little_endian.h"
#include "jobdata/undo_journal_writer.h"

namespace {

constexpr std::size_t RECORD = POINT_RECORD_SIZE;
constexpr std::size_t PIECE_BYTES = POINT_READ_RECORDS * RECORD;

// Whether the record at `offset` lies wholly within a file of `size` bytes:
// only such records are journaled and written back.
bool wholeWithin(std::uint64_t offset, std::uint64_t size) {
    return offset + RECORD <= size;
}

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

PointDb::PointDb() : pendingImages_(std::make_unique<JournalBatch>()) {}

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
    device_ = info.device;
    inode_ = info.inode;
    mode_ = static_cast<unsigned>(info.mode);
    writeError_ = 0;
    wrote_ = false;
    journaled_.assign(static_cast<std::size_t>(info.size) / RECORD, false);
    buffer_.reserve(PIECE_BYTES);
    if (undoCommand != nullptr) {
        pendingImages_->reserve(POINT_WRITE_BACK_RECORDS);
        pendingRecords_.reserve(POINT_WRITE_BACK_RECORDS);
        journal_ = std::make_unique<UndoJournalWriter>(path);
        undoCommand_ = undoCommand;
    }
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
// rewritten records are set aside first, and written back when thousands
// wait; they are also written back before the end or a read error is
// handed out.
ReadOutcome PointDb::readPiece() {
    setAsidePiece();
    if (waitingOffsets_.size() + POINT_READ_RECORDS > POINT_WRITE_BACK_RECORDS && !writeBack()) {
        return ReadOutcome::WriteError;
    }
    bufferStart_ += static_cast<long long>(buffer_.size());
    bufferPos_ = 0;
    buffer_.resize(PIECE_BYTES);
    const long long got = readFully(fd_, buffer_.data(), PIECE_BYTES, bufferStart_);
    // Whole records only: a trailing fragment is never handed out.
    buffer_.resize(got < 0 ? 0 : static_cast<std::size_t>(got) / RECORD * RECORD);
    dirty_.assign(buffer_.size() / RECORD, 0);
    if (!buffer_.empty()) return ReadOutcome::Record;
    if (!writeBack()) return ReadOutcome::WriteError;
    if (got < 0) {
        forget();  // a later read starts again where this one failed
        return ReadOutcome::Error;
    }
    return ReadOutcome::End;
}

// Moves the piece's rewritten records to the ones waiting for write-back.
void PointDb::setAsidePiece() {
    if (dirtyCount_ == 0) return;
    if (waitingBytes_.capacity() == 0) {
        waitingBytes_.reserve(POINT_WRITE_BACK_RECORDS * RECORD);
        waitingOffsets_.reserve(POINT_WRITE_BACK_RECORDS);
    }
    for (std::size_t slot = 0; slot < dirty_.size(); ++slot) {
        if (dirty_[slot] == 0) continue;
        dirty_[slot] = 0;
        waitingOffsets_.push_back(bufferStart_ + static_cast<long long>(slot * RECORD));
        const unsigned char* bytes = buffer_.data() + slot * RECORD;
        waitingBytes_.insert(waitingBytes_.end(), bytes, bytes + RECORD);
    }
    dirtyCount_ = 0;
}

void PointDb::rewriteCurrent(const PointRecord& record) {
    if (fd_ < 0 || currentOffset_ < 0) return;
    const long long at = currentOffset_ - bufferStart_;
    if (at < 0 || static_cast<std::size_t>(at) + RECORD > buffer_.size()) return;
    unsigned char& mark = dirty_[static_cast<std::size_t>(at) / RECORD];
    if (mark == 0) {
        ++dirtyCount_;
        keepBeforeImage(static_cast<std::size_t>(at));
    }
    mark = 1;
    std::memcpy(buffer_.data() + at, record.bytes, RECORD);
}

bool PointDb::fail(int error) {
    writeError_ = error != 0 ? error : EIO;
    return false;
}

bool PointDb::writeBack() {
    if (writeError_ != 0) return false;
    if (fd_ < 0) return true;
    setAsidePiece();
    if (waitingOffsets_.empty()) return true;
    FileInfo info;
    const FsResult stat = fileSystem().fstat(fd_, info);
    if (!stat.ok()) return fail(stat.error);
    const auto size = static_cast<std::uint64_t>(info.size);
    const bool journaled = journalBatch(size);
    const bool written = journaled && writeWaiting(size);
    waitingOffsets_.clear();
    waitingBytes_.clear();
    return written;
}

// The buffered bytes of a record about to be rewritten for the first time
// since its last write-back: unless it was journaled already, they are the
// bytes it had before the command.
void PointDb::keepBeforeImage(std::size_t at) {
    if (!journal_) return;
    const auto offset = static_cast<std::uint64_t>(bufferStart_) + at;
    const std::size_t record = static_cast<std::size_t>(offset / RECORD);
    if (record < journaled_.size() && journaled_[record]) return;
    pendingImages_->add(offset, buffer_.data() + at);
    pendingRecords_.push_back(record);
}

// Journals the kept before-images of the records that are written back.
bool PointDb::journalBatch(std::uint64_t size) {
    if (!journal_) return true;
    // Only a database shortened meanwhile leaves images past its end.
    if (!wholeWithin(static_cast<std::uint64_t>(waitingOffsets_.back()), size)) {
        pendingImages_->keepWithin(size);
    }
    if (pendingImages_->empty()) return true;
    bool journaled;
    if (!journal_->started()) {
        // The first write-back of the command: its journal replaces the
        // previous command's. The command never changes the file's size.
        JournalHeader header;
        header.command = undoCommand_;
        header.time = static_cast<std::int64_t>(std::time(nullptr));
        header.sizeBefore = size;
        header.sizeAfter = size;
        header.database = {device_, inode_};
        journaled = journal_->begin(header, mode_, pendingImages_->sealed());
    } else {
        journaled = journal_->append(pendingImages_->sealed());
    }
    if (!journaled) {
        forgetPendingImages();
        return fail(journal_->error());
    }
    // The records whose images were kept within the file's size.
    for (const std::size_t record : pendingRecords_) {
        if (!wholeWithin(record * RECORD, size)) continue;
        if (record >= journaled_.size()) journaled_.resize(record + 1, false);
        journaled_[record] = true;
    }
    forgetPendingImages();
    return true;
}

void PointDb::forgetPendingImages() {
    pendingImages_->clear();
    pendingRecords_.clear();
}

// Each run of adjacent waiting records as one write; the records that no
// longer lie wholly inside the file are left out.
bool PointDb::writeWaiting(std::uint64_t size) {
    std::vector<WriteRun> runs;
    for (std::size_t i = 0; i < waitingOffsets_.size(); ++i) {
        const long long offset = waitingOffsets_[i];
        if (!wholeWithin(static_cast<std::uint64_t>(offset), size)) continue;
        addToRuns(runs, waitingBytes_.data() + i * RECORD, RECORD, offset);
    }
    if (runs.empty()) return true;
    const FsResult written = fileSystem().pwriteRuns(fd_, runs);
    if (written.value > 0) wrote_ = true;
    return written.ok() || fail(written.error);
}

void PointDb::forget() {
    buffer_.clear();
    forgetPendingImages();
    waitingOffsets_.clear();
    waitingBytes_.clear();
    dirty_.clear();
    dirtyCount_ = 0;
    bufferPos_ = 0;
    currentOffset_ = -1;
}

void PointDb::rewind() {
    writeBack();
    forget();
    bufferStart_ = 0;
}

bool PointDb::close() {
    if (fd_ < 0) return writeError_ == 0;
    FileSystem& fs = fileSystem();
    bool ok = writeBack();
    if (wrote_) {
        const FsResult synced = fs.fsync(fd_);
        if (!synced.ok() && ok) ok = fail(synced.error);
    }
    fs.close(fd_);
    fd_ = -1;
    journal_.reset();
    forget();
    bufferStart_ = 0;
    return ok;
}
