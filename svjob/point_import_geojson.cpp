// GeoJSON Point features read into point records, one feature at a time.
#include <optional>
#include <string>

#include "jobdata/job_crs.h"
#include "svjob/json_reader.h"
#include "svjob/point_import_formats.h"

namespace svjob {
namespace {

// Takes null so that a looked-up member can be passed straight in, whether or not it was there.
// After a true answer the caller may read the value's text.
bool isNumber(const JsonValue* value) {
    return value != nullptr && value->kind == JsonValue::Kind::Number;
}

// The EPSG code of a crs member named as GDAL and QGIS name one
// ("urn:ogc:def:crs:EPSG::25832", "EPSG:25832"; OGC's CRS84 is WGS 84's
// longitude and latitude); none for a CRS named otherwise.
std::optional<int> epsgOfCrs(const JsonValue& crs) {
    const JsonValue* properties = crs.member("properties");
    const JsonValue* name = properties != nullptr ? properties->member("name") : nullptr;
    if (name == nullptr || name->kind != JsonValue::Kind::String) return std::nullopt;
    const std::string& text = name->text;
    if (text == "urn:ogc:def:crs:OGC:1.3:CRS84" || text == "urn:ogc:def:crs:OGC::CRS84" ||
        text == "OGC:CRS84") {
        return 4326;
    }
    constexpr std::string_view URN = "urn:ogc:def:crs:EPSG:";
    std::string_view code = text;
    if (code.substr(0, URN.size()) == URN) {
        // Past the prefix comes the version, then a colon, then the code:
        // "urn:ogc:def:crs:EPSG::25832" leaves ":25832", whose colon is at 0, and so "25832". A
        // version such as "9.8:25832" is cut at its colon in the same way.
        code.remove_prefix(URN.size());
        const std::size_t colon = code.find(':');  // after the version, often empty
        if (colon == std::string_view::npos) return std::nullopt;
        code.remove_prefix(colon + 1);
    } else if (code.size() > 5 && (code.substr(0, 5) == "EPSG:" || code.substr(0, 5) == "epsg:")) {
        code.remove_prefix(5);
    } else {
        return std::nullopt;
    }
    int epsg = 0;
    // Both spellings of the prefix and the URN form reach the parser as one form, "EPSG:" and the
    // code; a code it refuses counts as no known CRS.
    if (!readEpsgName("EPSG:" + std::string(code), epsg)) return std::nullopt;
    return epsg;
}

// The record of one feature; an empty string when it is good, else what is
// wrong. `point` is false for a feature that is no point (a section).
std::string featureRecord(const JsonValue& feature, const PointReadOptions& options,
                          PointRecord& record, bool& point) {
    point = false;
    if (feature.kind != JsonValue::Kind::Object) return "a feature is not an object";
    const JsonValue* geometry = feature.member("geometry");
    if (geometry == nullptr || geometry->kind != JsonValue::Kind::Object) {
        return "a feature has no geometry";
    }
    const JsonValue* type = geometry->member("type");
    if (type == nullptr || type->kind != JsonValue::Kind::String) {
        return "a geometry has no type";
    }
    // No problem and `point` still false: the caller passes the feature over, with its coordinates
    // and properties unchecked.
    if (type->text != "Point") return {};
    point = true;
    const JsonValue* coordinates = geometry->member("coordinates");
    // At most three coordinates, because the loop below uses each one's index in the three entries
    // of `axes`.
    if (coordinates == nullptr || coordinates->kind != JsonValue::Kind::Array ||
        coordinates->items.size() < 2 || coordinates->items.size() > 3) {
        return "a Point has no coordinates easting, northing (and an elevation or none)";
    }
    const JsonValue* properties = feature.member("properties");
    const JsonValue* number = properties != nullptr && properties->kind == JsonValue::Kind::Object
                                  ? properties->member("point")
                                  : nullptr;
    // Past this check `properties` is known to be an object, since `number` is null otherwise; the
    // lookups below use it without asking again.
    if (!isNumber(number)) return "a Point has no property \"point\" (its point number)";
    std::string problem = storePointField(PointField::Point, number->text, record, false);
    const PointField axes[] = {PointField::Easting, PointField::Northing, PointField::Elevation};
    // Position decides meaning: [500, 600, 12] is easting 500, northing 600, elevation 12, and
    // with eastingIsY the 500 goes to y and the 600 to x. The loop stops at the first problem, so
    // that one is the one told.
    for (std::size_t i = 0; problem.empty() && i < coordinates->items.size(); ++i) {
        const JsonValue& coordinate = coordinates->items[i];
        problem = isNumber(&coordinate)
                      ? storePointField(axes[i], coordinate.text, record, options.eastingIsY)
                      : fieldValueText(pointFieldName(axes[i]), "") + " is not a finite number";
    }
    const JsonValue* road = properties->member("road");
    if (problem.empty() && road != nullptr && options.road) {
        problem = "the file gives each point's road, so no road may be given";
    }
    // Set before the loop below, so that a feature's own road replaces the 0 set here; a given
    // road stays, as a feature naming one as well has its problem already.
    record.setRoadNo(options.road.value_or(0));
    for (PointField field : {PointField::Road, PointField::Chainage, PointField::Offset}) {
        const JsonValue* value = properties->member(pointFieldName(field));
        if (!problem.empty() || value == nullptr) continue;
        problem = isNumber(value) ? storePointField(field, value->text, record, false)
                                  : fieldValueText(pointFieldName(field), value->text) +
                                        " is not a finite number";
    }
    return problem;
}

}  // namespace

// The object is walked once, with one feature held at a time. Its members may come in any order,
// so whether it is a FeatureCollection and whether it has a crs are settled only after the closing
// brace.
PointImport readGeoJsonPoints(std::string_view text, const PointReadOptions& options) {
    JsonReader json(text);
    PointImport result;
    std::vector<std::size_t> lines;
    const auto refuse = [&](std::size_t line, std::string problem) {
        // A fresh result, so that records already read are not handed out with a refusal.
        PointImport refused;
        refused.badLine = line;
        refused.problem = std::move(problem);
        return refused;
    };
    const auto notJson = [&] {
        return refuse(json.line(), "not GeoJSON: " + (json.error().empty() ? std::string("not JSON")
                                                                           : json.error()));
    };
    bool collection = false;
    bool crsGiven = false;
    if (!json.take('{')) return refuse(json.line(), "not GeoJSON (no object)");
    if (!json.take('}')) {
        do {
            std::string key;
            if (!json.string(key) || !json.take(':')) return notJson();
            if (key != "features") {
                JsonValue value;
                if (!json.value(value)) return notJson();
                if (key == "type") collection = value.text == "FeatureCollection";
                if (key == "crs") {
                    // Set even when the code is not recognised: such a file ends with no fileEpsg
                    // instead of the 4326 default.
                    crsGiven = true;
                    result.fileEpsg = epsgOfCrs(value);
                }
                // In a do-while, continue goes to the condition, so the comma before the next
                // member is still taken.
                continue;
            }
            if (!json.take('[')) return refuse(json.line(), "the features are not an array");
            if (json.take(']')) continue;
            do {
                // Noted before the feature is read, as reading moves the reader's line on.
                const std::size_t line = json.line();
                JsonValue feature;
                if (!json.value(feature)) return notJson();
                PointRecord record;
                bool point = false;
                std::string problem = featureRecord(feature, options, record, point);
                if (!problem.empty()) return refuse(line, problem);
                if (!point) continue;
                // Asked after other geometries are passed over, so only points count towards the
                // limit.
                if (result.records.size() >= MAX_IMPORT_POINTS) {
                    return refuse(line, "more than " + std::to_string(MAX_IMPORT_POINTS) +
                                            " points, one for each point number");
                }
                result.records.push_back(record);
                // Pushed together with the record: finishPointImport takes lines[i] as the line of
                // records[i] when it names a repeat.
                lines.push_back(line);
            } while (json.take(','));
            if (!json.take(']')) return notJson();
        } while (json.take(','));
        if (!json.take('}')) return notJson();
    }
    if (!json.atEnd()) return refuse(json.line(), "text after the GeoJSON object");
    if (!collection) return refuse(1, "not a GeoJSON FeatureCollection");
    if (!crsGiven) {
        result.fileEpsg = 4326;
        result.fileEpsgByDefault = true;
    }
    // Must be set first: finishPointImport returns a result that is not ok unchanged, and clears
    // the flag itself for no points or a forbidden repeat.
    result.ok = true;
    return finishPointImport(std::move(result), lines, json.line(), options.allowDuplicates);
}

}  // namespace svjob
