// The point database: a plain sequence of 77-byte point records, read in
// file order and rewritten in place.
//
// Record layout (little-endian, IEEE 754):
//   offset  0, 10 bytes: reserved
//   offset 10, u16:      pointNo
//   offset 12,  2 bytes: reserved
//   offset 14, f64:      x
//   offset 22, f64:      y
//   offset 30, 32 bytes: reserved
//   offset 62, i16:      roadNo
//   offset 64, f32:      chainage
//   offset 68, f32:      offset
//   offset 72,  5 bytes: reserved
// A rewrite carries every byte it does not set exactly as it was read.
// A trailing fragment shorter than a record is the end of the database: it
// is never matched and never rewritten.
//
// The walk reads a piece of a thousand whole records at a time. A rewrite
// changes the piece's copy; when the next piece is read, the records whose
// bytes really changed are handed to the write-back
// (jobdata/record_write_back.h), which journals and writes them together:
// once tens of thousands wait, before the end or a read error is handed
// out, at rewind, at close, and when the command asks (before it shows a
// box, a notice or waits for a key, so what the user sees stays as if every
// rewrite went to the file at once). The file is reached through the
// library's file system (jobdata/file_system.h). A rewrite without a record
// read since open or rewind, or after the end or an error, writes nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "jobdata/jobparams.h"
#include "jobdata/little_endian.h"

constexpr int POINT_RECORD_SIZE = 77;
// Records read at a time: a piece is still in the processor's cache when
// its records are matched.
inline constexpr std::size_t POINT_READ_RECORDS = 1024;
// Changed records that wait, at most, before they are written back (and
// so journaled and fsynced): more than the largest database (65,535
// records) holds, so a command writes back once.
inline constexpr std::size_t POINT_WRITE_BACK_RECORDS = 65536;
static_assert(POINT_WRITE_BACK_RECORDS % POINT_READ_RECORDS == 0);

// Where a field, or a stretch of reserved bytes, lies in the record.
struct RecordArea {
    std::size_t at;
    std::size_t width;
};
inline constexpr RecordArea POINT_NO_AREA{10, 2};
inline constexpr RecordArea X_AREA{14, 8};
inline constexpr RecordArea Y_AREA{22, 8};
inline constexpr RecordArea ROAD_NO_AREA{62, 2};
inline constexpr RecordArea CHAINAGE_AREA{64, 4};
inline constexpr RecordArea OFFSET_AREA{68, 4};
// The bytes no program reads or changes; a rewrite carries them over.
inline constexpr std::array<RecordArea, 4> RESERVED_AREAS = {{{0, 10}, {12, 2}, {30, 32}, {72, 5}}};

// Each field's area is as wide as its type.
static_assert(POINT_NO_AREA.width == sizeof(std::uint16_t) && X_AREA.width == sizeof(double) &&
              Y_AREA.width == sizeof(double) && ROAD_NO_AREA.width == sizeof(std::int16_t) &&
              CHAINAGE_AREA.width == sizeof(float) && OFFSET_AREA.width == sizeof(float));

// A length as the database stores it: the float nearest to the double, as
// IEEE rounding gives it, beyond the float range too (±infinity there,
// where a plain conversion would be undefined).
inline float roundToFloat(double value) {
    constexpr double LARGEST = static_cast<double>(std::numeric_limits<float>::max());
    // Values beyond the largest float by less than half its last step (2^104)
    // still round down to it; the rest, the tie included, round to infinity.
    constexpr double ROUNDS_TO_INFINITY = LARGEST + 0x1p103;
    if (value >= ROUNDS_TO_INFINITY) return std::numeric_limits<float>::infinity();
    if (value <= -ROUNDS_TO_INFINITY) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

// The fields are read and set in the header: every pass reads some of
// them from every record, and a call per field cost more than the field.
struct PointRecord {
    unsigned char bytes[POINT_RECORD_SIZE] = {};

    std::uint16_t pointNo() const { return field<std::uint16_t>(POINT_NO_AREA); }
    double x() const { return field<double>(X_AREA); }
    double y() const { return field<double>(Y_AREA); }
    std::int16_t roadNo() const { return field<std::int16_t>(ROAD_NO_AREA); }
    float chainage() const { return field<float>(CHAINAGE_AREA); }
    float offset() const { return field<float>(OFFSET_AREA); }

    void setPointNo(std::uint16_t value) { setField(POINT_NO_AREA, value); }
    void setX(double value) { setField(X_AREA, value); }
    void setY(double value) { setField(Y_AREA, value); }
    void setRoadNo(std::int16_t value) { setField(ROAD_NO_AREA, value); }
    void setChainage(float value) { setField(CHAINAGE_AREA, value); }
    void setOffset(float value) { setField(OFFSET_AREA, value); }

private:
    template <typename T>
    T field(RecordArea area) const {
        return kyt::loadValueLittleEndian<T>(bytes + area.at);
    }
    template <typename T>
    void setField(RecordArea area, T value) {
        kyt::storeValueLittleEndian(bytes + area.at, value);
    }
};

// WriteError: the rewritten records could not be written back (or their
// journal could not be written, or the database was found shorter than
// read); the command must stop. Whatever reached the file before can be
// taken back with the journal.
enum class ReadOutcome { Record, End, Error, WriteError };

// Why a write-back failed.
struct WriteBackFailure {
    int error = 0;           // errno of the failed call; 0 when `shortened`
    bool shortened = false;  // the database is shorter than the command read it
    // Records of this command reached the file (or may have): undo can take
    // them back. False: nothing was written.
    bool wroteAny = false;
    bool failed() const { return error != 0 || shortened; }
};

class RecordWriteBack;

class PointDb {
public:
    PointDb();
    ~PointDb();
    PointDb(const PointDb&) = delete;
    PointDb& operator=(const PointDb&) = delete;

    // Opens jobFilePath(params, "db") for reading and writing; only a
    // regular file is taken (a FIFO, a device or a folder fails to open, and
    // the open never blocks). With `undoCommand`, the records rewritten are
    // journaled for undo under that command's name.
    bool open(const JobParams& params, const char* undoCommand = nullptr);
    bool openPath(const std::string& path, const char* undoCommand = nullptr);
    // The next record, the end of the database, a read error, or a failed
    // write-back.
    ReadOutcome readNext(PointRecord& record);
    // Puts the record over the one last read; the walk goes on behind it.
    void rewriteCurrent(const PointRecord& record);
    // Writes the changed records back now. False when this or an earlier
    // write-back failed: nothing more is written then.
    bool writeBack();
    // Back to the first record (after a write-back).
    void rewind();
    // Writes back and closes. False when a write-back failed.
    bool close();
    bool isOpen() const { return fd_ >= 0; }
    // Why the write-back failed (nothing failed: failed() is false).
    WriteBackFailure writeFailure() const;
    // The errno of the failed write-back, or 0 (EIO for a shortened file).
    int writeError() const;
    // The records whose bytes the command changed, each counted once.
    long long recordsChanged() const;
    // The write-back itself, for tests that choose its store path.
    RecordWriteBack& writeBackComponent() { return *writeBack_; }

private:
    ReadOutcome readPiece();
    void handOverPiece();
    void forgetPiece();

    int fd_ = -1;
    // The piece of whole records read, with the rewrites; per record of it,
    // whether it was rewritten, and then its bytes as read.
    std::vector<unsigned char> buffer_;
    std::vector<unsigned char> rewritten_;
    std::vector<unsigned char> asRead_;
    std::size_t rewrittenCount_ = 0;
    std::size_t bufferPos_ = 0;     // next record's place in the buffer
    long long bufferStart_ = 0;     // file offset of buffer_[0]
    long long currentOffset_ = -1;  // file offset of the record last read
    std::unique_ptr<RecordWriteBack> writeBack_;
};
