// Reading and checking point files line by line.
#include "svjob/point_import.h"

#include <array>
#include <limits>

#include "compiler/gcc_restrict.h"
#include "svjob/csv.h"
#include "svjob/number_text.h"
#include "svjob/point_export.h"

namespace svjob {
namespace {

// Turns the text of a CSV or instrument point file into records, or into the first problem with
// its line number. The columns are settled first, from the CSV header or from a fixed list for the
// format; each later line is then split, checked for its field count and stored field by field
// into a fresh record. The header and field checks answer with a string, empty when good, which
// readPointFile pairs with the line. A failure returns a new result, so records read before it are
// not handed out.
enum class Field { Point, X, Y, Road, Chainage, Offset, Elevation, Description };

struct FieldName {
    Field field;
    const char* name;
};

// What a CSV header may name. Elevation and description are absent, so a CSV naming them is
// refused as having an unknown column.
constexpr std::array<FieldName, 6> CSV_COLUMNS = {{
    {Field::Point, "point"},
    {Field::X, "x"},
    {Field::Y, "y"},
    {Field::Road, "road"},
    {Field::Chainage, "chainage"},
    {Field::Offset, "offset"},
}};

// Two fields are answered apart because they must stay out of the CSV table: the header reader
// accepts whatever that table holds.
const char* nameOf(Field field) {
    switch (field) {
        case Field::Elevation:
            return "elevation";
        case Field::Description:
            return "description";
        default:
            break;
    }
    for (const FieldName& column : CSV_COLUMNS) {
        if (column.field == field) return column.name;
    }
    return "?";
}

// What a field must hold, said the same way for every line.
std::string quotedValue(std::string_view text) {
    GCC_RESTRICT_FALSE_POSITIVE_BEGIN
    return "\"" + std::string(text) + "\"";
    GCC_RESTRICT_FALSE_POSITIVE_END
}

// Stores one field's text into the record; an empty string when it was
// good, else what is wrong.
std::string storeField(Field field, std::string_view text, PointRecord& record) {
    const std::string value = std::string(nameOf(field)) + " " + quotedValue(text);
    long whole = 0;
    double real = 0.0;
    float single = 0.0f;
    switch (field) {
        case Field::Point:
            // The range check has to precede the cast, which would wrap: 65536 would become point
            // 0.
            if (!readWholeNumber(text, 0, 65535, whole)) {
                return "point number " + quotedValue(text) +
                       " is not a whole number from 0 to 65535";
            }
            record.setPointNo(static_cast<std::uint16_t>(whole));
            return {};
        case Field::Road:
            if (!readWholeNumber(text, std::numeric_limits<std::int16_t>::min(),
                                 std::numeric_limits<std::int16_t>::max(), whole)) {
                return value + " is not a whole number from -32768 to 32767";
            }
            record.setRoadNo(static_cast<std::int16_t>(whole));
            return {};
        case Field::X:
        case Field::Y:
        case Field::Elevation:
            // Elevation is parsed just to check it; neither test below matches it, so the number
            // is dropped.
            if (!readFiniteDouble(text, real)) return value + " is not a finite number";
            if (field == Field::X) record.setX(real);
            if (field == Field::Y) record.setY(real);
            return {};
        case Field::Chainage:
        case Field::Offset:
            // Read as a float from the start, so a value such as 1e39, finite as a double, is
            // refused here.
            if (!readFiniteFloat(text, single)) {
                return value + " is not a finite number within the float range";
            }
            if (field == Field::Chainage) record.setChainage(single);
            if (field == Field::Offset) record.setOffset(single);
            return {};
        case Field::Description:
            return {};
    }
    return {};
}

// The columns a CSV header names; an empty string when it is good.
std::string readCsvHeader(const std::vector<std::string>& names, std::vector<Field>& columns) {
    columns.clear();
    for (const std::string& name : names) {
        const FieldName* known = nullptr;
        for (const FieldName& column : CSV_COLUMNS) {
            if (name == column.name) known = &column;
        }
        if (known == nullptr) {
            return "the header names an unknown column " + quotedValue(name) +
                   " (the columns are " + POINTS_CSV_HEADER + ")";
        }
        // A repeated column would let the later field silently overwrite the earlier one in the
        // record.
        for (Field seen : columns) {
            if (seen == known->field)
                return "the header names the column " + quotedValue(name) + " twice";
        }
        columns.push_back(known->field);
    }
    // Road, chainage and offset may be missing: the road is then the caller's or 0, and the other
    // two stay zero.
    for (Field needed : {Field::Point, Field::X, Field::Y}) {
        bool present = false;
        for (Field seen : columns) present = present || seen == needed;
        if (!present) {
            return std::string("the header has no column ") + quotedValue(nameOf(needed)) +
                   " (the columns are " + POINTS_CSV_HEADER + ")";
        }
    }
    return {};
}

std::vector<Field> instrumentColumns(PointFormat format) {
    // Here the northing comes second, and y is the northing, so Y is listed before X.
    if (format == PointFormat::Pnezd) {
        return {Field::Point, Field::Y, Field::X, Field::Elevation, Field::Description};
    }
    return {Field::Point, Field::X, Field::Y, Field::Elevation, Field::Description};
}

bool hasColumn(const std::vector<Field>& columns, Field field) {
    for (Field seen : columns) {
        if (seen == field) return true;
    }
    return false;
}

PointImport badLine(std::size_t line, std::string problem) {
    PointImport result;
    result.badLine = line;
    result.problem = std::move(problem);
    return result;
}

}  // namespace

std::optional<PointFormat> pointFormatNamed(std::string_view name) {
    if (name == "csv") return PointFormat::Csv;
    if (name == "penzd") return PointFormat::Penzd;
    if (name == "pnezd") return PointFormat::Pnezd;
    return std::nullopt;
}

PointImport readPointFile(std::string_view text, PointFormat format,
                          std::optional<std::int16_t> road) {
    const std::vector<std::string_view> lines = textLines(text);
    std::vector<Field> columns;
    std::size_t first = 0;
    std::vector<std::string> fields;
    if (format == PointFormat::Csv) {
        if (lines.empty()) return badLine(1, std::string("no header (") + POINTS_CSV_HEADER + ")");
        if (!splitCsvLine(lines[0], fields)) return badLine(1, "a quoted field is not closed");
        std::string problem = readCsvHeader(fields, columns);
        if (!problem.empty()) return badLine(1, problem);
        if (road && hasColumn(columns, Field::Road)) {
            return badLine(1, "the file has a road column, so no road may be given");
        }
        // Skips the header. The instrument formats start at index 0, so a heading line there would
        // be read as a point.
        first = 1;
    } else {
        columns = instrumentColumns(format);
    }

    PointImport result;
    for (std::size_t i = first; i < lines.size(); ++i) {
        // Counted over the whole list, header and empty lines included, so that the number can be
        // looked up in the file.
        const std::size_t lineNo = i + 1;
        if (lines[i].empty()) continue;
        if (!splitCsvLine(lines[i], fields)) return badLine(lineNo, "a quoted field is not closed");
        if (fields.size() != columns.size()) {
            return badLine(lineNo, std::to_string(fields.size()) + " fields, expected " +
                                       std::to_string(columns.size()));
        }
        PointRecord record;  // every byte zero, the reserved ones too
        // Set before the fields are stored, so that a road column overwrites the 0 left here.
        record.setRoadNo(road.value_or(0));
        for (std::size_t c = 0; c < columns.size(); ++c) {
            std::string problem = storeField(columns[c], fields[c], record);
            if (!problem.empty()) return badLine(lineNo, problem);
        }
        result.records.push_back(record);
    }
    // Reached even with no records, so a CSV holding just a good header is a successful, empty
    // import.
    result.ok = true;
    return result;
}

}  // namespace svjob
