// Splitting a point database's bytes into records and joining them.
#include "svjob/point_file.h"

#include <cstring>

namespace svjob {

// Cuts a database's bytes into fixed-size records plus a leftover fragment, joins records back
// into bytes, and counts records per road. Joining takes just the records, so a fragment is not
// carried over.
PointFile splitPointFile(std::string_view bytes) {
    PointFile file;
    const std::size_t whole = bytes.size() / POINT_RECORD_SIZE;
    file.records.resize(whole);
    for (std::size_t i = 0; i < whole; ++i) {
        std::memcpy(file.records[i].bytes, bytes.data() + i * POINT_RECORD_SIZE, POINT_RECORD_SIZE);
    }
    // With no leftover the start equals the size, for which substr gives an empty view and does
    // not throw.
    file.fragment.assign(bytes.substr(whole * POINT_RECORD_SIZE));
    return file;
}

std::string pointFileBytes(std::span<const PointRecord> records) {
    return std::string(pointFileView(records));
}

std::string_view pointFileView(std::span<const PointRecord> records) {
    // A record is its bytes alone: the list of them is the file.
    static_assert(sizeof(PointRecord) == POINT_RECORD_SIZE);
    return {reinterpret_cast<const char*>(records.data()), records.size() * POINT_RECORD_SIZE};
}

std::map<std::int16_t, std::size_t> pointsPerRoad(const std::vector<PointRecord>& records) {
    std::map<std::int16_t, std::size_t> counts;
    // A road's first record creates its count at zero before the increment.
    for (const PointRecord& record : records) ++counts[record.roadNo()];
    return counts;
}

}  // namespace svjob
