// The point database: record fields at their byte offsets, and the walk
// over the file through a read-ahead buffer with in-place rewrites.
#include "jobdata/pointdb.h"

#include <fcntl.h>

#include <bit>
#include <cstring>
#include <ctime>
#include <limits>

#include "jobdata/file_io.h"
#include "jobdata/file_system.h"
#include "jobdata/undo_journal_writer.h"

static_assert(std::endian::native == std::endian::little,
              "point records are little-endian and are read by copying bytes");

namespace {

constexpr std::size_t RECORD = POINT_RECORD_SIZE;
// Thousands of records a read: a scan of the largest database (65,535
// records) is written back, and so journaled and fsynced, a few times only.
constexpr std::size_t BUFFER_RECORDS = 8192;
constexpr std::size_t BUFFER_BYTES = BUFFER_RECORDS * RECORD;

// Each field's area is as wide as its type.
static_assert(POINT_NO_AREA.width == sizeof(std::uint16_t) && X_AREA.width == sizeof(double) &&
              Y_AREA.width == sizeof(double) && ROAD_NO_AREA.width == sizeof(std::int16_t) &&
              CHAINAGE_AREA.width == sizeof(float) && OFFSET_AREA.width == sizeof(float));

template <typename T>
T getField(const unsigned char* bytes, RecordArea area) {
    T value;
    std::memcpy(&value, bytes + area.at, sizeof value);
    return value;
}

template <typename T>
void putField(unsigned char* bytes, RecordArea area, T value) {
    std::memcpy(bytes + area.at, &value, sizeof value);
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

PointDb::PointDb() = default;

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
    journaled_.clear();
    if (undoCommand != nullptr) {
        journal_ = std::make_unique<UndoJournalWriter>(path);
        undoCommand_ = undoCommand;
    }
    return true;
}

ReadOutcome PointDb::readNext(PointRecord& record) {
    if (fd_ < 0) return ReadOutcome::Error;
    if (bufferPos_ + RECORD > buffer_.size()) {
        if (!writeBack()) {
            currentOffset_ = -1;
            return ReadOutcome::WriteError;
        }
        ReadOutcome refilled = refill();
        if (refilled != ReadOutcome::Record) {
            currentOffset_ = -1;  // nothing to rewrite after the end or an error
            return refilled;
        }
    }
    std::memcpy(record.bytes, buffer_.data() + bufferPos_, RECORD);
    currentOffset_ = bufferStart_ + static_cast<long long>(bufferPos_);
    bufferPos_ += RECORD;
    return ReadOutcome::Record;
}

ReadOutcome PointDb::refill() {
    long long next = bufferStart_ + static_cast<long long>(bufferPos_);
    buffer_.resize(BUFFER_BYTES);
    long long got = readFully(fd_, buffer_.data(), BUFFER_BYTES, next);
    bufferStart_ = next;
    bufferPos_ = 0;
    if (got < 0) {
        forget();
        return ReadOutcome::Error;
    }
    // Whole records only: a trailing fragment is never handed out.
    buffer_.resize(static_cast<std::size_t>(got) / RECORD * RECORD);
    dirty_.assign(buffer_.size() / RECORD, 0);
    dirtyCount_ = 0;
    return buffer_.empty() ? ReadOutcome::End : ReadOutcome::Record;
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
    if (fd_ < 0 || dirtyCount_ == 0) return true;
    FileInfo info;
    const FsResult stat = fileSystem().fstat(fd_, info);
    if (!stat.ok()) return fail(stat.error);
    const auto size = static_cast<std::uint64_t>(info.size);
    // The rewritten records that still lie wholly inside the file.
    std::vector<std::size_t> slots;
    for (std::size_t slot = 0; slot < dirty_.size(); ++slot) {
        const auto end = static_cast<std::uint64_t>(bufferStart_) + (slot + 1) * RECORD;
        if (dirty_[slot] != 0 && end <= size) slots.push_back(slot);
    }
    dirty_.assign(dirty_.size(), 0);
    dirtyCount_ = 0;
    if (slots.empty()) {
        pendingImages_.clear();
        return true;
    }
    if (!journalBatch(size)) return false;
    return writeRuns(slots);
}

// The buffered bytes of a record about to be rewritten for the first time
// since its last write-back: unless it was journaled already, they are the
// bytes it had before the command.
void PointDb::keepBeforeImage(std::size_t at) {
    if (!journal_) return;
    const auto offset = static_cast<std::uint64_t>(bufferStart_) + at;
    const std::size_t record = static_cast<std::size_t>(offset / RECORD);
    if (record < journaled_.size() && journaled_[record]) return;
    BeforeImage image;
    image.offset = offset;
    std::memcpy(image.bytes.data(), buffer_.data() + at, RECORD);
    pendingImages_.push_back(image);
}

// Journals the kept before-images of the records that are written back.
bool PointDb::journalBatch(std::uint64_t size) {
    if (!journal_) return true;
    std::vector<BeforeImage> images;
    for (const BeforeImage& image : pendingImages_) {
        if (image.offset + RECORD <= size) images.push_back(image);
    }
    pendingImages_.clear();
    if (images.empty()) return true;
    if (!journal_->started()) {
        // The first write-back of the command: its journal replaces the
        // previous command's. The command never changes the file's size.
        JournalHeader header;
        header.command = undoCommand_;
        header.time = static_cast<std::int64_t>(std::time(nullptr));
        header.sizeBefore = size;
        header.sizeAfter = size;
        header.database = {device_, inode_};
        if (!journal_->begin(header, mode_)) return fail(journal_->error());
    }
    if (!journal_->append(images)) return fail(journal_->error());
    for (const BeforeImage& image : images) {
        const std::size_t record = static_cast<std::size_t>(image.offset / RECORD);
        if (record >= journaled_.size()) journaled_.resize(record + 1, false);
        journaled_[record] = true;
    }
    return true;
}

// Each run of adjacent slots as one write.
bool PointDb::writeRuns(const std::vector<std::size_t>& slots) {
    for (std::size_t first = 0; first < slots.size();) {
        std::size_t last = first;
        while (last + 1 < slots.size() && slots[last + 1] == slots[last] + 1) ++last;
        const unsigned char* from = buffer_.data() + slots[first] * RECORD;
        const std::size_t length = (last - first + 1) * RECORD;
        const long long offset = bufferStart_ + static_cast<long long>(slots[first] * RECORD);
        if (const int error = pwriteAll(fileSystem(), fd_, from, length, offset))
            return fail(error);
        wrote_ = true;
        first = last + 1;
    }
    return true;
}

void PointDb::forget() {
    buffer_.clear();
    pendingImages_.clear();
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
