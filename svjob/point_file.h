// A point database's bytes as its whole records and the fragment of a
// record that may follow them, and back.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "jobdata/pointdb.h"

namespace svjob {

struct PointFile {
    std::vector<PointRecord> records;
    std::string fragment;  // the bytes after the last whole record, if any
};

PointFile splitPointFile(std::string_view bytes);
// The records one after another: a database file's bytes.
std::string pointFileBytes(std::span<const PointRecord> records);
// The same bytes where the records lie, without a copy.
std::string_view pointFileView(std::span<const PointRecord> records);

// The points of each road, in road order.
std::map<std::int16_t, std::size_t> pointsPerRoad(const std::vector<PointRecord>& records);

}  // namespace svjob
