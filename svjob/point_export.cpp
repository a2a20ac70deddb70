// CSV and GeoJSON text of point records.
#include "svjob/point_export.h"

#include <cmath>

#include "svjob/number_text.h"

namespace svjob {
namespace {

// Turns point records into CSV or GeoJSON text, or picks those of one road. Both writers build one
// string in the records' order but treat numbers differently: the CSV takes the number text as it
// comes, while the JSON passes coordinates, chainage and offset through a finite check first.
std::string jsonNumber(double value) {
    return std::isfinite(value) ? doubleText(value) : "null";
}

// A separate overload keeps the float's own short text; widened to double, 0.1f would be spelled
// 0.10000000149011612.
std::string jsonNumber(float value) {
    return std::isfinite(value) ? floatText(value) : "null";
}

}  // namespace

// The order must match POINTS_CSV_HEADER, by which the import assigns the columns.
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

std::string pointsGeoJson(const std::vector<PointRecord>& records) {
    std::string text = "{\"type\":\"FeatureCollection\",\"features\":[";
    // The first feature gets a bare newline and later ones a comma before it, so no trailing comma
    // arises and an empty list still closes as valid JSON.
    const char* separator = "\n";
    for (const PointRecord& record : records) {
        text += separator;
        separator = ",\n";
        text += "{\"type\":\"Feature\",\"geometry\":{\"type\":\"Point\",\"coordinates\":[" +
                jsonNumber(record.x()) + "," + jsonNumber(record.y()) +
                "]},\"properties\":{\"point\":" + std::to_string(record.pointNo()) +
                ",\"road\":" + std::to_string(record.roadNo()) +
                ",\"chainage\":" + jsonNumber(record.chainage()) +
                ",\"offset\":" + jsonNumber(record.offset()) + "}}";
    }
    text += "\n]}\n";
    return text;
}

std::vector<PointRecord> recordsOfRoad(const std::vector<PointRecord>& records,
                                       std::optional<std::int16_t> road) {
    // No road means no filter; road 0 is a value like any other and does filter.
    if (!road) return records;
    std::vector<PointRecord> chosen;
    for (const PointRecord& record : records) {
        if (record.roadNo() == *road) chosen.push_back(record);
    }
    return chosen;
}

}  // namespace svjob
