// The database's points as text for other software: CSV with our header,
// and GeoJSON, which GIS and web maps open as it is.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "jobdata/pointdb.h"

namespace svjob {

// The CSV header; the import reads the same columns back.
inline constexpr const char* POINTS_CSV_HEADER = "point,x,y,road,chainage,offset";

// The CSV line of one record, without its line end: x and y as the shortest
// text of their double, chainage and offset as that of their float.
std::string pointCsvLine(const PointRecord& record);

// The header and a line per record, each ending with LF.
std::string pointsCsv(const std::vector<PointRecord>& records);

// A FeatureCollection with a Point feature per record, its coordinates
// [x, y] and the properties point, road, chainage and offset. A number
// JSON cannot hold (infinity, NaN) is written null.
std::string pointsGeoJson(const std::vector<PointRecord>& records);

// The records of one road, or all of them.
std::vector<PointRecord> recordsOfRoad(const std::vector<PointRecord>& records,
                                       std::optional<std::int16_t> road);

}  // namespace svjob
