// What every point file import must give, whatever its format: a refused
// file names a line it has and says what is wrong, and the records read
// have zero reserved bytes and finite numbers.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "jobdata/pointdb.h"
#include "svjob/point_import.h"

namespace fuzz {

inline std::string_view bytesOf(const PointRecord& record) {
    return {reinterpret_cast<const char*>(record.bytes), POINT_RECORD_SIZE};
}

inline bool sameRecords(std::span<const PointRecord> a, std::span<const PointRecord> b) {
    return std::equal(
        a.begin(), a.end(), b.begin(), b.end(),
        [](const PointRecord& x, const PointRecord& y) { return bytesOf(x) == bytesOf(y); });
}

// The bytes no field covers: point 10-11, x 14-21, y 22-29, road 62-63,
// chainage 64-67, offset 68-71.
inline bool reservedBytesZero(const PointRecord& record) {
    for (std::size_t at = 0; at < POINT_RECORD_SIZE; ++at) {
        const bool field = (at >= 10 && at < 12) || (at >= 14 && at < 30) || (at >= 62 && at < 72);
        if (!field && record.bytes[at] != 0) return false;
    }
    return true;
}

inline std::size_t lineCount(std::string_view text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
}

// A finite value of any bits: NaN and the infinities become zero.
template <typename Float, typename Bits>
Float finiteFrom(Bits bits) {
    Float value;
    std::memcpy(&value, &bits, sizeof value);
    return std::isfinite(value) ? value : Float{0};
}

// Records of any fields, each number finite: a point u16, x and y as u64
// bits, a road u16, chainage and offset as u32 bits.
inline std::vector<PointRecord> pointsFrom(fuzz::Input& in) {
    std::vector<PointRecord> records;
    while (!in.empty()) {
        PointRecord record;
        record.setPointNo(in.u16());
        record.setX(finiteFrom<double>(in.u64()));
        record.setY(finiteFrom<double>(in.u64()));
        record.setRoadNo(static_cast<std::int16_t>(in.u16()));
        record.setChainage(finiteFrom<float>(in.u32()));
        record.setOffset(finiteFrom<float>(in.u32()));
        records.push_back(record);
    }
    return records;
}

inline void checkImport(std::string_view text, const svjob::PointImport& read,
                        std::optional<std::int16_t> road) {
    if (!read.ok) {
        check(read.records.empty(), "a refused file gives no records");
        check(read.badLine >= 1 && read.badLine <= lineCount(text),
              "a refused file names a line it has");
        check(!read.problem.empty(), "a refused file says what is wrong");
    }
    for (const PointRecord& record : read.records) {
        check(reservedBytesZero(record), "an imported record's reserved bytes are zero");
        check(std::isfinite(record.x()) && std::isfinite(record.y()) &&
                  std::isfinite(record.chainage()) && std::isfinite(record.offset()),
              "an imported record's numbers are finite");
        if (road) check(record.roadNo() == *road, "a given road is every point's road");
    }
}

}  // namespace fuzz
