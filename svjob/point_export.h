// The database's points as text for other software: CSV with our header,
// and GeoJSON, which GIS and web maps open as it is.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "jobdata/pointdb.h"
#include "svjob/export_job.h"

namespace svjob {

class ToWgs84;

// The CSV header; the import reads the same columns back.
inline constexpr const char* POINTS_CSV_HEADER = "point,x,y,road,chainage,offset";

// The CSV line of one record, without its line end: x and y as the shortest
// text of their double, chainage and offset as that of their float.
std::string pointCsvLine(const PointRecord& record);

// The same line and its LF written at `line`, which has room for
// POINT_CSV_LINE_ROOM characters; returns the end of the line. The longest
// line (65535, two 24-character doubles, -32768, two 15-character floats)
// takes 91 of them, and the numbers are written with room to spare.
inline constexpr std::size_t POINT_CSV_LINE_ROOM = 128;
char* putPointCsvLine(char* line, const PointRecord& record);

// The same line and its LF appended to `text`.
void appendPointCsvLine(std::string& text, const PointRecord& record);

// The header and a line per record, each ending with LF.
std::string pointsCsv(const std::vector<PointRecord>& records);

// A FeatureCollection with a Point feature per record, its coordinates
// [easting, northing] and the properties point, road, chainage and offset;
// then a LineString feature per section (left to right point) and a
// Polygon per band, with the properties table, row, chainage and
// band_width. With the job's CRS, the crs member GDAL reads; with `wgs84`
// every position is reprojected to longitude, latitude as RFC 7946 has
// them, and no crs member is written. A number JSON cannot hold (infinity,
// NaN, a position that cannot be reprojected) is written null.
std::string pointsGeoJson(const ExportJob& job, const ToWgs84* wgs84 = nullptr);

// The same text in its parts, for a stream of records: the collection's
// start, each feature (`first` for the first of all), its end.
void appendGeoJsonStart(std::string& text, const JobCrs& crs, const ToWgs84* wgs84);
// The feature of one record written at `feature`, which has room for
// GEOJSON_POINT_ROOM characters (the longest takes about 220); returns its
// end.
inline constexpr std::size_t GEOJSON_POINT_ROOM = 320;
char* putGeoJsonPoint(char* feature, const PointRecord& record, const JobCrs& crs,
                      const ToWgs84* wgs84, bool first);
void appendGeoJsonPoint(std::string& text, const PointRecord& record, const JobCrs& crs,
                        const ToWgs84* wgs84, bool first);
void appendGeoJsonEnd(std::string& text);

// The records of one road, or all of them.
std::vector<PointRecord> recordsOfRoad(const std::vector<PointRecord>& records,
                                       std::optional<std::int16_t> road);

}  // namespace svjob
