// CSV and GeoJSON text of point records.
#include "svjob/point_export.h"

#include <cmath>
#include <limits>

#include "svjob/json_text.h"
#include "svjob/number_text.h"
#include "svjob/reprojection.h"

namespace svjob {
namespace {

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

std::string pointCsvLine(const PointRecord& record) {
    return std::to_string(record.pointNo()) + "," + doubleText(record.x()) + "," +
           doubleText(record.y()) + "," + std::to_string(record.roadNo()) + "," +
           floatText(record.chainage()) + "," + floatText(record.offset());
}

std::string pointsCsv(const std::vector<PointRecord>& records) {
    std::string text = std::string(POINTS_CSV_HEADER) + "\n";
    for (const PointRecord& record : records) text += pointCsvLine(record) + "\n";
    return text;
}

std::string pointsGeoJson(const ExportJob& job, const ToWgs84* wgs84) {
    std::string text = "{\"type\":\"FeatureCollection\",";
    if (job.crs.epsg && wgs84 == nullptr) {
        text += "\"crs\":{\"type\":\"name\",\"properties\":{\"name\":";
        appendJsonString(text, epsgUrn(*job.crs.epsg));
        text += "}},";
    }
    text += "\"features\":[";
    const char* separator = "\n";
    for (const PointRecord& record : job.records) {
        text += separator;
        separator = ",\n";
        text += "{\"type\":\"Feature\",\"geometry\":{\"type\":\"Point\",\"coordinates\":";
        appendPosition(text, gridPoint(record, job.crs), wgs84);
        text += "},\"properties\":{\"point\":";
        appendWholeText(text, record.pointNo());
        text += ",\"road\":";
        appendWholeText(text, record.roadNo());
        text += ",\"chainage\":";
        appendJsonNumber(text, record.chainage());
        text += ",\"offset\":";
        appendJsonNumber(text, record.offset());
        text += "}}";
    }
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
        if (band.empty()) continue;
        text += ",\n{\"type\":\"Feature\",\"geometry\":{\"type\":\"Polygon\",\"coordinates\":[[";
        // RFC 7946: the outer ring counterclockwise, its first position again at its end.
        for (std::size_t i = 0; i <= band.size(); ++i) {
            if (i > 0) text += ',';
            appendPosition(text, band[(band.size() - i) % band.size()], wgs84);
        }
        text += "]]}";
        appendSectionProperties(text, section);
    }
    text += "\n]}\n";
    return text;
}

std::vector<PointRecord> recordsOfRoad(const std::vector<PointRecord>& records,
                                       std::optional<std::int16_t> road) {
    if (!road) return records;
    std::vector<PointRecord> chosen;
    for (const PointRecord& record : records) {
        if (record.roadNo() == *road) chosen.push_back(record);
    }
    return chosen;
}

}  // namespace svjob
