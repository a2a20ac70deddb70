// The point database: record fields at their byte offsets, and the walk
// over the file through a read-ahead buffer with in-place rewrites.
#include "jobdata/pointdb.h"

#include <fcntl.h>

#include <bit>
#include <cstring>
#include <limits>

#include "jobdata/file_system.h"

static_assert(std::endian::native == std::endian::little,
              "point records are little-endian and are read by copying bytes");

namespace {

constexpr std::size_t RECORD = POINT_RECORD_SIZE;
// About 64 KiB of whole records: one read serves hundreds of records.
constexpr std::size_t BUFFER_BYTES = (65536 / RECORD) * RECORD;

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

PointDb::~PointDb() {
    close();
}

bool PointDb::open(const JobParams& params) {
    return openPath(jobFilePath(params, "db"));
}

bool PointDb::openPath(const std::string& path) {
    close();
    const FsResult opened = fileSystem().open(path, O_RDWR | O_CLOEXEC);
    fd_ = opened.ok() ? static_cast<int>(opened.value) : -1;
    rewind();
    return fd_ >= 0;
}

ReadOutcome PointDb::readNext(PointRecord& record) {
    if (fd_ < 0) return ReadOutcome::Error;
    if (bufferPos_ + RECORD > buffer_.size()) {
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
        buffer_.clear();
        return ReadOutcome::Error;
    }
    // Whole records only: a trailing fragment is never handed out.
    buffer_.resize(static_cast<std::size_t>(got) / RECORD * RECORD);
    return buffer_.empty() ? ReadOutcome::End : ReadOutcome::Record;
}

void PointDb::rewriteCurrent(const PointRecord& record) {
    if (fd_ < 0 || currentOffset_ < 0) return;
    FileSystem& fs = fileSystem();
    std::size_t done = 0;
    while (done < RECORD) {
        const FsResult n = fs.pwrite(fd_, record.bytes + done, RECORD - done,
                                     currentOffset_ + static_cast<long long>(done));
        if (!n.ok() || n.value <= 0) break;  // not reported: the walk goes on
        done += static_cast<std::size_t>(n.value);
    }
    // The buffered copy follows the file, so a later read of this record in
    // the same walk sees what was written.
    long long at = currentOffset_ - bufferStart_;
    if (at >= 0 && static_cast<std::size_t>(at) + RECORD <= buffer_.size()) {
        std::memcpy(buffer_.data() + at, record.bytes, RECORD);
    }
}

void PointDb::rewind() {
    buffer_.clear();
    bufferPos_ = 0;
    bufferStart_ = 0;
    currentOffset_ = -1;
}

void PointDb::close() {
    if (fd_ >= 0) fileSystem().close(fd_);
    fd_ = -1;
    rewind();
}
