// Reading and checking point files line by line.
#include "svjob/point_import.h"

#include <array>

#include "svjob/number_text.h"
#include "svjob/point_export.h"
#include "svjob/point_import_formats.h"

namespace svjob {
namespace {

constexpr std::array<PointField, 6> CSV_COLUMNS = {PointField::Point,    PointField::X,
                                                   PointField::Y,        PointField::Road,
                                                   PointField::Chainage, PointField::Offset};

bool sameNameAnyCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// The columns a CSV header names; an empty string when it is good.
std::string readCsvHeader(const std::vector<std::string>& names, std::vector<PointField>& columns) {
    columns.clear();
    for (const std::string& name : names) {
        const PointField* known = nullptr;
        for (const PointField& column : CSV_COLUMNS) {
            if (sameNameAnyCase(name, pointFieldName(column))) known = &column;
        }
        if (known == nullptr) {
            return "the header names an unknown column \"" + name + "\" (the columns are " +
                   POINTS_CSV_HEADER + ")";
        }
        for (PointField seen : columns) {
            if (seen == *known) return "the header names the column \"" + name + "\" twice";
        }
        columns.push_back(*known);
    }
    for (PointField needed : {PointField::Point, PointField::X, PointField::Y}) {
        bool present = false;
        for (PointField seen : columns) present = present || seen == needed;
        if (!present) {
            return std::string("the header has no column \"") + pointFieldName(needed) +
                   "\" (the columns are " + POINTS_CSV_HEADER + ")";
        }
    }
    return {};
}

std::vector<PointField> instrumentColumns(PointFormat format, std::size_t fields) {
    std::vector<PointField> columns = {PointField::Point, PointField::Easting, PointField::Northing,
                                       PointField::Elevation, PointField::Description};
    if (format == PointFormat::Pnezd) std::swap(columns[1], columns[2]);
    // penz and pnez: no description.
    if (fields == 4) columns.pop_back();
    return columns;
}

bool hasColumn(const std::vector<PointField>& columns, PointField field) {
    for (PointField seen : columns) {
        if (seen == field) return true;
    }
    return false;
}

// A header of an instrument file names its columns: none of its fields is
// a number.
bool looksLikeHeader(const std::vector<std::string>& fields, bool decimalComma) {
    for (const std::string& field : fields) {
        PointRecord scratch;
        if (storePointField(PointField::X, field, scratch, false, decimalComma).empty()) {
            return false;
        }
    }
    return true;
}

// The first separator outside quotes is a semicolon: the file separates its
// fields with them. A line's first field is a point number or a column's
// name, so a comma before any semicolon is a separator, and a semicolon after
// it (in a description, "CL;kerb") is text.
bool separatesBySemicolons(std::string_view line) {
    bool quoted = false;
    for (char c : line) {
        if (c == '"') quoted = !quoted;
        if (quoted) continue;
        if (c == ';') return true;
        if (c == ',') return false;
    }
    return false;
}

}  // namespace

std::optional<PointFormat> pointFormatNamed(std::string_view name) {
    if (name == "csv") return PointFormat::Csv;
    if (name == "penzd" || name == "penz") return PointFormat::Penzd;
    if (name == "pnezd" || name == "pnez") return PointFormat::Pnezd;
    if (name == "landxml") return PointFormat::LandXml;
    if (name == "geojson") return PointFormat::GeoJson;
    return std::nullopt;
}

PointFormat pointFormatOfName(std::string_view path) {
    const std::size_t dot = path.rfind('.');
    const std::string_view ext = dot == std::string_view::npos ? "" : path.substr(dot + 1);
    if (sameNameAnyCase(ext, "xml") || sameNameAnyCase(ext, "landxml")) return PointFormat::LandXml;
    if (sameNameAnyCase(ext, "geojson") || sameNameAnyCase(ext, "json")) {
        return PointFormat::GeoJson;
    }
    return PointFormat::Csv;
}

PointLineReader::PointLineReader(PointFormat format, PointReadOptions options)
    : format_(format), options_(options) {}

bool PointLineReader::refuse(std::string problem) {
    result_.ok = false;
    result_.records.clear();
    result_.badLine = lineNo_;
    result_.problem = std::move(problem);
    refused_ = true;
    return false;
}

bool PointLineReader::feed(std::string_view piece) {
    while (!refused_ && !piece.empty()) {
        const std::size_t end = piece.find('\n');
        const std::string_view part = piece.substr(0, end);
        if (partial_.size() + part.size() > MAX_POINT_LINE_BYTES) {
            ++lineNo_;
            return refuse("the line is longer than " + std::to_string(MAX_POINT_LINE_BYTES) +
                          " bytes");
        }
        if (end == std::string_view::npos) {
            partial_.append(part);
            return true;
        }
        piece.remove_prefix(end + 1);
        if (partial_.empty()) {
            takeLine(part);
        } else {
            partial_.append(part);
            std::string line = std::move(partial_);
            partial_.clear();
            takeLine(line);
        }
    }
    return !refused_;
}

bool PointLineReader::takeLine(std::string_view line) {
    ++lineNo_;
    if (lineNo_ == 1) {
        constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";
        if (line.substr(0, BYTE_ORDER_MARK.size()) == BYTE_ORDER_MARK) {
            line.remove_prefix(BYTE_ORDER_MARK.size());
        }
    }
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.find_first_not_of(" \t") == std::string_view::npos) return true;

    const bool first = !started_;
    if (first) {
        started_ = true;
        if (separatesBySemicolons(line)) dialect_.separator = ';';
    }
    const bool decimalComma = dialect_.separator == ';';
    if (!splitCsvLine(line, fields_, dialect_)) return refuse("a quoted field is not closed");
    if (first && format_ == PointFormat::Csv) {
        std::string problem = readCsvHeader(fields_, columns_);
        if (!problem.empty()) return refuse(problem);
        if (options_.road && hasColumn(columns_, PointField::Road)) {
            return refuse("the file has a road column, so no road may be given");
        }
        return true;
    }
    if (first && looksLikeHeader(fields_, decimalComma)) return true;

    std::vector<PointField> instrument;
    const std::vector<PointField>* columns = &columns_;
    std::string expected = std::to_string(columns_.size());
    if (format_ != PointFormat::Csv) {
        instrument = instrumentColumns(format_, fields_.size());
        columns = &instrument;
        expected = "4 or 5";
    }
    if (fields_.size() != columns->size()) {
        return refuse(std::to_string(fields_.size()) + " fields, expected " + expected);
    }
    if (result_.records.size() >= MAX_IMPORT_POINTS) {
        return refuse("more than " + std::to_string(MAX_IMPORT_POINTS) +
                      " points, one for each point number");
    }
    if (result_.records.empty()) {
        // Room for the most a file may hold, taken once: only the pages the
        // points reach are used, and none is copied as the list grows.
        result_.records.reserve(MAX_IMPORT_POINTS);
        lines_.reserve(MAX_IMPORT_POINTS);
    }
    PointRecord record;  // every byte zero, the reserved ones too
    record.setRoadNo(options_.road.value_or(0));
    for (std::size_t c = 0; c < columns->size(); ++c) {
        std::string problem =
            storePointField((*columns)[c], fields_[c], record, options_.eastingIsY, decimalComma);
        if (!problem.empty()) return refuse(problem);
    }
    result_.records.push_back(record);
    lines_.push_back(lineNo_);
    return true;
}

PointImport PointLineReader::finish() {
    if (!refused_ && !partial_.empty()) {
        std::string line = std::move(partial_);
        partial_.clear();
        takeLine(line);
    }
    if (refused_) return result_;
    if (format_ == PointFormat::Csv && !started_) {
        lineNo_ = 1;
        refuse(std::string("no header (") + POINTS_CSV_HEADER + ")");
        return result_;
    }
    result_.ok = true;
    return finishPointImport(std::move(result_), lines_, std::max<std::size_t>(lineNo_, 1),
                             options_.allowDuplicates);
}

PointImport finishPointImport(PointImport read, const std::vector<std::size_t>& lines,
                              std::size_t lastLine, bool allowDuplicates) {
    if (!read.ok) return read;
    if (read.records.empty()) {
        read.ok = false;
        read.badLine = lastLine;
        read.problem = "the file holds no points";
        return read;
    }
    if (allowDuplicates) return read;
    // Skew sections name their points by number: a number twice makes a
    // section ambiguous.
    std::vector<std::size_t> firstLine(65536, 0);
    for (std::size_t i = 0; i < read.records.size(); ++i) {
        const std::uint16_t no = read.records[i].pointNo();
        if (firstLine[no] == 0) {
            firstLine[no] = lines[i];
        } else {
            read.repeats.push_back({lines[i], firstLine[no], no});
        }
    }
    if (read.repeats.empty()) return read;
    read.ok = false;
    read.records.clear();
    read.badLine = read.repeats.front().line;
    read.problem = repeatText(read.repeats.front());
    return read;
}

std::string repeatText(const RepeatedPoint& repeat) {
    return "point " + std::to_string(repeat.pointNo) + " repeats line " +
           std::to_string(repeat.firstLine);
}

PointImport readPointFile(std::string_view text, PointFormat format,
                          const PointReadOptions& options) {
    if (format == PointFormat::LandXml) return readLandXmlPoints(text, options);
    if (format == PointFormat::GeoJson) return readGeoJsonPoints(text, options);
    PointLineReader reader(format, options);
    reader.feed(text);
    return reader.finish();
}

}  // namespace svjob
