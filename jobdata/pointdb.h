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
// The walk reads through a buffer of many whole records; a rewrite goes to
// the file at once and into the buffered copy. The file is reached through
// the library's file system (jobdata/file_system.h). A rewrite without a record
// read since open or rewind, or after the end or an error, writes nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "jobdata/jobparams.h"

constexpr int POINT_RECORD_SIZE = 77;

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

// A length as the database stores it: the float nearest to the double, as
// IEEE rounding gives it, beyond the float range too (±infinity there,
// where a plain conversion would be undefined).
float roundToFloat(double value);

struct PointRecord {
    unsigned char bytes[POINT_RECORD_SIZE] = {};

    std::uint16_t pointNo() const;
    double x() const;
    double y() const;
    std::int16_t roadNo() const;
    float chainage() const;
    float offset() const;

    void setPointNo(std::uint16_t value);
    void setX(double value);
    void setY(double value);
    void setRoadNo(std::int16_t value);
    void setChainage(float value);
    void setOffset(float value);
};

enum class ReadOutcome { Record, End, Error };

class PointDb {
public:
    PointDb() = default;
    ~PointDb();
    PointDb(const PointDb&) = delete;
    PointDb& operator=(const PointDb&) = delete;

    // Opens jobFilePath(params, "db") for reading and writing.
    bool open(const JobParams& params);
    bool openPath(const std::string& path);
    // The next record, the end of the database, or a read error.
    ReadOutcome readNext(PointRecord& record);
    // Writes the record over the one last read; the walk goes on behind it.
    // A failed write is not reported.
    void rewriteCurrent(const PointRecord& record);
    // Back to the first record.
    void rewind();
    void close();
    bool isOpen() const { return fd_ >= 0; }

private:
    // Reads the next stretch of whole records into the buffer.
    ReadOutcome refill();

    int fd_ = -1;
    std::vector<unsigned char> buffer_;  // records read ahead, whole ones only
    std::size_t bufferPos_ = 0;          // next record's place in the buffer
    long long bufferStart_ = 0;          // file offset of buffer_[0]
    long long currentOffset_ = -1;       // file offset of the record last read
};
