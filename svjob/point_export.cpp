// CSV and GeoJSON text of point records.
#include "svjob/point_export.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "svjob/json_text.h"
#include "svjob/number_text.h"
#include "svjob/reprojection.h"

namespace svjob {
namespace {

// Writes point records as CSV lines, and points, sections and bands as GeoJSON features. The put
// functions write one record into a buffer of fixed room and return its end; the append functions
// wrap them with a local buffer, and the functions for a whole text loop over those, so streamed
// and whole output have the same form. A GeoJSON text needs its start, its features and its end in
// that order, with each separator written before a feature. Positions are made by gridPoint and
// then, if asked, reprojected.
void appendPosition(std::string& json, GridPoint at, const ToWgs84* wgs84) {
    double first = at.easting, second = at.northing;
    if (wgs84 != nullptr && !wgs84->apply(at.easting, at.northing, first, second)) {
        first = second = std::numeric_limits<double>::quiet_NaN();
    }
    json += '[';
    appendJsonNumber(json, first);
    json += ',';
    appendJsonNumber(json, second);
    json += ']';
}

// Starts with a comma and closes both the properties and the feature, so the caller must have
// closed the geometry just before.
void appendSectionProperties(std::string& json, const ExportSection& section) {
    json += ",\"properties\":{\"table\":";
    appendJsonString(json, section.table);
    json += ",\"row\":";
    appendWholeText(json, static_cast<long>(section.row));
    json += ",\"chainage\":";
    appendJsonNumber(json, section.place.chainage);
    json += ",\"band_width\":";
    appendJsonNumber(json, section.place.bandWidth);
    json += "}}";
}

}  // namespace

char* putPointCsvLine(char* line, const PointRecord& record) {
    // `end` bounds the number writers only. The commas and the LF are stored unchecked and rely on
    // the room the caller gives.
    char* const end = line + POINT_CSV_LINE_ROOM;
    char* at = std::to_chars(line, end, record.pointNo()).ptr;
    *at++ = ',';
    at = shortestChars(at, end, record.x());
    *at++ = ',';
    at = shortestChars(at, end, record.y());
    *at++ = ',';
    at = std::to_chars(at, end, record.roadNo()).ptr;
    *at++ = ',';
    at = shortestChars(at, end, record.chainage());
    *at++ = ',';
    at = shortestChars(at, end, record.offset());
    *at++ = '\n';
    return at;
}

void appendPointCsvLine(std::string& text, const PointRecord& record) {
    char line[POINT_CSV_LINE_ROOM];
    text.append(line, putPointCsvLine(line, record));
}

std::string pointCsvLine(const PointRecord& record) {
    std::string line;
    appendPointCsvLine(line, record);
    // Takes off the LF that putPointCsvLine puts at the end of the line.
    line.pop_back();
    return line;
}

std::string pointsCsv(const std::vector<PointRecord>& records) {
    std::string text = std::string(POINTS_CSV_HEADER) + "\n";
    for (const PointRecord& record : records) appendPointCsvLine(text, record);
    return text;
}

void appendGeoJsonStart(std::string& text, const JobCrs& crs, const ToWgs84* wgs84) {
    text += "{\"type\":\"FeatureCollection\",";
    // A job without an EPSG code gets no crs member either, even when its positions are not
    // reprojected.
    if (crs.epsg && wgs84 == nullptr) {
        text += "\"crs\":{\"type\":\"name\",\"properties\":{\"name\":";
        appendJsonString(text, epsgUrn(*crs.epsg));
        text += "}},";
    }
    text += "\"features\":[";
}

char* putGeoJsonPoint(char* feature, const PointRecord& record, const JobCrs& crs,
                      const ToWgs84* wgs84, bool first) {
    const GridPoint place = gridPoint(record, crs);
    double position[2] = {place.easting, place.northing};
    if (wgs84 != nullptr &&
        !wgs84->apply(place.easting, place.northing, position[0], position[1])) {
        // Both are set, so a failed reprojection never leaves half a position or the grid
        // coordinates in the text.
        position[0] = position[1] = std::numeric_limits<double>::quiet_NaN();
    }
    char* const end = feature + GEOJSON_POINT_ROOM;
    const auto put = [](char* to, std::string_view literal) {
        return std::copy(literal.begin(), literal.end(), to);
    };
    // `auto` keeps a float a float, so chainage and offset get their own shortest text. The test
    // comes first because shortestChars would write "inf" or "nan", which JSON does not have.
    const auto number = [&](char* to, auto value) {
        return std::isfinite(value) ? shortestChars(to, end, value) : put(to, "null");
    };
    // The comma stands before a feature, so a stream need not know which record is its last.
    char* at = put(feature, first ? "\n" : ",\n");
    at = put(at, "{\"type\":\"Feature\",\"geometry\":{\"type\":\"Point\",\"coordinates\":[");
    at = number(at, position[0]);
    *at++ = ',';
    at = number(at, position[1]);
    at = put(at, "]},\"properties\":{\"point\":");
    at = std::to_chars(at, end, record.pointNo()).ptr;
    at = put(at, ",\"road\":");
    at = std::to_chars(at, end, record.roadNo()).ptr;
    at = put(at, ",\"chainage\":");
    at = number(at, record.chainage());
    at = put(at, ",\"offset\":");
    at = number(at, record.offset());
    return put(at, "}}");
}

void appendGeoJsonPoint(std::string& text, const PointRecord& record, const JobCrs& crs,
                        const ToWgs84* wgs84, bool first) {
    char feature[GEOJSON_POINT_ROOM];
    text.append(feature, putGeoJsonPoint(feature, record, crs, wgs84, first));
}

void appendGeoJsonEnd(std::string& text) {
    text += "\n]}\n";
}

std::string pointsGeoJson(const ExportJob& job, const ToWgs84* wgs84) {
    std::string text;
    appendGeoJsonStart(text, job.crs, wgs84);
    bool first = true;
    for (const PointRecord& record : job.records) {
        appendGeoJsonPoint(text, record, job.crs, wgs84, first);
        first = false;
    }
    // The sections carry on the list of the points: a comma is needed at once if any record was
    // written, else from the second feature on.
    const char* separator = first ? "\n" : ",\n";
    for (const ExportSection& section : job.sections) {
        const PlotSection& s = section.place;
        text += separator;
        separator = ",\n";
        text += "{\"type\":\"Feature\",\"geometry\":{\"type\":\"LineString\",\"coordinates\":[";
        appendPosition(text, gridPoint(s.leftX, s.leftY, job.crs), wgs84);
        text += ',';
        appendPosition(text, gridPoint(s.rightX, s.rightY, job.crs), wgs84);
        text += "]}";
        appendSectionProperties(text, section);
        const std::vector<GridPoint> band = bandCorners(s, job.crs);
        // A section without band corners has its LineString only. Its separator is already set for
        // the next section.
        if (band.empty()) continue;
        text += ",\n{\"type\":\"Feature\",\"geometry\":{\"type\":\"Polygon\",\"coordinates\":[[";
        // RFC 7946: the outer ring counterclockwise, its first position again at its end.
        for (std::size_t i = 0; i <= band.size(); ++i) {
            if (i > 0) text += ',';
            // Walks the corners backwards from the first and returns to it: with 4 corners, i = 0
            // to 4 takes 0, 3, 2, 1, 0. The outer modulo keeps i = 0 from reading index 4.
            appendPosition(text, band[(band.size() - i) % band.size()], wgs84);
        }
        text += "]]}";
        appendSectionProperties(text, section);
    }
    appendGeoJsonEnd(text);
    return text;
}

std::vector<PointRecord> recordsOfRoad(const std::vector<PointRecord>& records,
                                       std::optional<std::int16_t> road) {
    // Without a road the whole list is copied; with one, the chosen records keep their order.
    if (!road) return records;
    std::vector<PointRecord> chosen;
    for (const PointRecord& record : records) {
        if (record.roadNo() == *road) chosen.push_back(record);
    }
    return chosen;
}

}  // namespace svjob
