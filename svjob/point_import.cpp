// Reading and checking point files line by line.
#include "svjob/point_import.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bitset>
#include <cstdint>
#include <cstring>

#include "jobdata/parallel_parts.h"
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
std::string readCsvHeader(const std::vector<std::string_view>& names,
                          std::vector<PointField>& columns) {
    columns.clear();
    for (const std::string_view name : names) {
        const PointField* known = nullptr;
        for (const PointField& column : CSV_COLUMNS) {
            if (sameNameAnyCase(name, pointFieldName(column))) known = &column;
        }
        if (known == nullptr) {
            return "the header names an unknown column \"" + std::string(name) +
                   "\" (the columns are " + POINTS_CSV_HEADER + ")";
        }
        for (PointField seen : columns) {
            if (seen == *known) {
                return "the header names the column \"" + std::string(name) + "\" twice";
            }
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
bool looksLikeHeader(const std::vector<std::string_view>& fields, bool decimalComma) {
    for (const std::string_view field : fields) {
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

// The bytes of a line but its CR, where it ends in CR LF.
std::string_view withoutCarriageReturn(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

// Blanks alone: a line that is skipped.
bool isBlankLine(std::string_view line) {
    return line.find_first_not_of(" \t") == std::string_view::npos;
}

// What the lines after the first are read with: the file's format, the
// separator and columns its first line settled.
struct RecordLayout {
    PointFormat format;
    const PointReadOptions& options;
    CsvDialect dialect;
    const std::vector<PointField>& columns;  // a CSV header's
    const std::vector<PointField> (&instrumentColumns)[2];
};

// A record from a line's fields: an empty string, or what is wrong.
// `roomLeft` is false when the file has given the most points already.
std::string storeRecord(const std::vector<std::string_view>& fields, const RecordLayout& layout,
                        bool roomLeft, PointRecord& record) {
    const bool csv = layout.format == PointFormat::Csv;
    const std::vector<PointField>& columns =
        csv ? layout.columns : layout.instrumentColumns[fields.size() == 4 ? 0 : 1];
    if (fields.size() != columns.size()) {
        return std::to_string(fields.size()) + " fields, expected " +
               (csv ? std::to_string(columns.size()) : std::string("4 or 5"));
    }
    if (!roomLeft) {
        return "more than " + std::to_string(MAX_IMPORT_POINTS) +
               " points, one for each point number";
    }
    record = PointRecord{};  // every byte zero, the reserved ones too
    record.setRoadNo(layout.options.road.value_or(0));
    const bool decimalComma = layout.dialect.separator == ';';
    for (std::size_t c = 0; c < columns.size(); ++c) {
        std::string problem =
            storePointField(columns[c], fields[c], record, layout.options.eastingIsY, decimalComma);
        if (!problem.empty()) return problem;
    }
    return {};
}

// A line's split fields, kept from line to line so that their room is
// taken once.
struct LineFields {
    std::vector<std::string_view>& fields;
    std::string& unquoted;
};

enum class LineKind { Blank, Record, Refused };

// A line after the first (without its LF) read into `record`, or refused
// with `problem`.
LineKind readRecordLine(std::string_view line, const RecordLayout& layout, bool roomLeft,
                        const LineFields& split, PointRecord& record, std::string& problem) {
    line = withoutCarriageReturn(line);
    if (isBlankLine(line)) return LineKind::Blank;
    if (!splitCsvLine(line, split.fields, split.unquoted, layout.dialect)) {
        problem = "a quoted field is not closed";
        return LineKind::Refused;
    }
    problem = storeRecord(split.fields, layout, roomLeft, record);
    return problem.empty() ? LineKind::Record : LineKind::Refused;
}

// Each line of the text (the last without its LF) given to `take` without
// its LF, until `take` gives false.
template <typename Take>
void forEachLine(std::string_view text, Take take) {
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        if (!take(text.substr(at, end - at))) return;
        at = end + 1;
    }
}

// The lines of a text that are not blank, as forEachLine gives them.
std::size_t recordLines(std::string_view text) {
    std::size_t records = 0;
    forEachLine(text, [&](std::string_view line) {
        records += isBlankLine(withoutCarriageReturn(line)) ? 0 : 1;
        return true;
    });
    return records;
}

// The same count of a text of whole lines, sixteen bytes at a time: its
// LFs, and a line without one at its end. Only a line that begins with a
// blank, a CR, its LF or another control byte may be blank; a text with
// one is counted line by line.
std::size_t recordLinesQuickly(std::string_view text) {
    using Bytes = unsigned char __attribute__((vector_size(16)));
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t at = 0, newlines = 0;
    bool mayBeBlank = size > 0 && bytes[0] <= ' ';
    Bytes lineStartsLow = {};
    // Each byte and the one after it: the last 16 bytes are read one by one.
    while (at + 17 <= size) {
        // Counts of at most 255 in each lane of bytes.
        Bytes counts = {};
        for (const std::size_t stop = at + 255 * 16; at + 17 <= size && at < stop; at += 16) {
            Bytes here, next;
            std::memcpy(&here, bytes + at, sizeof here);
            std::memcpy(&next, bytes + at + 1, sizeof next);
            const auto newline = static_cast<Bytes>(here == '\n');
            counts -= newline;
            lineStartsLow |= newline & static_cast<Bytes>(next <= ' ');
        }
        for (std::size_t lane = 0; lane < sizeof counts; ++lane) newlines += counts[lane];
    }
    for (std::size_t lane = 0; lane < sizeof lineStartsLow; ++lane) {
        mayBeBlank = mayBeBlank || lineStartsLow[lane] != 0;
    }
    for (; at < size; ++at) {
        if (bytes[at] != '\n') continue;
        ++newlines;
        mayBeBlank = mayBeBlank || (at + 1 < size && bytes[at + 1] <= ' ');
    }
    if (mayBeBlank) return recordLines(text);
    return newlines + (size > 0 && bytes[size - 1] != '\n' ? 1 : 0);
}

// Whether a point number comes twice: the plain check that spares the
// list of first lines where none does.
bool repeatsAPointNumber(const ImportedRecords& records) {
    std::bitset<65536> seen;
    for (const PointRecord& record : records) {
        const std::uint16_t no = record.pointNo();
        if (seen[no]) return true;
        seen[no] = true;
    }
    return false;
}

// A part is worth a thread of its own from this many bytes: reading them
// takes several times as long as starting one.
constexpr std::size_t LEAST_BYTES_PER_PART = 64 * 1024;
// The bytes of a block of lines the parts take in turn.
constexpr std::size_t BYTES_PER_BLOCK = 16 * 1024;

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
    : format_(format),
      options_(options),
      instrumentColumns_{instrumentColumns(format, 4), instrumentColumns(format, 5)} {}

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
    if (!started_) return takeFirstLine(line);
    const RecordLayout layout{format_, options_, dialect_, columns_, instrumentColumns_};
    PointRecord record;
    std::string problem;
    const LineKind kind = readRecordLine(line, layout, result_.records.size() < MAX_IMPORT_POINTS,
                                         {fields_, unquoted_}, record, problem);
    if (kind == LineKind::Refused) return refuse(std::move(problem));
    if (kind == LineKind::Record) keep(record);
    return true;
}

bool PointLineReader::takeFirstLine(std::string_view line) {
    line = withoutCarriageReturn(line);
    if (isBlankLine(line)) return true;
    started_ = true;
    if (separatesBySemicolons(line)) dialect_.separator = ';';
    if (!splitCsvLine(line, fields_, unquoted_, dialect_)) {
        return refuse("a quoted field is not closed");
    }
    if (format_ == PointFormat::Csv) {
        std::string problem = readCsvHeader(fields_, columns_);
        if (!problem.empty()) return refuse(problem);
        if (options_.road && hasColumn(columns_, PointField::Road)) {
            return refuse("the file has a road column, so no road may be given");
        }
        return true;
    }
    if (looksLikeHeader(fields_, dialect_.separator == ';')) return true;
    const RecordLayout layout{format_, options_, dialect_, columns_, instrumentColumns_};
    PointRecord record;
    std::string problem = storeRecord(fields_, layout, true, record);
    if (!problem.empty()) return refuse(std::move(problem));
    keep(record);
    return true;
}

void PointLineReader::keep(const PointRecord& record) {
    if (result_.records.empty()) {
        // Room for the most a file may hold, taken once: only the pages the
        // points reach are used, and none is copied as the list grows.
        result_.records.reserve(MAX_IMPORT_POINTS);
        lines_.reserve(MAX_IMPORT_POINTS);
    }
    result_.records.push_back(record);
    lines_.push_back(lineNo_);
}

PointImport PointLineReader::readText(std::string_view text, std::size_t parts) {
    std::size_t at = 0;
    while (!refused_ && !started_) {
        const std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) break;
        feed(text.substr(at, end + 1 - at));
        at = end + 1;
    }
    if (!refused_ && started_ && at < text.size() && readRestAtOnce(text.substr(at), parts)) {
        return std::move(result_);
    }
    // A refused line, or no points: the lines as they come find it, and the
    // first one refused is the one told.
    feed(text.substr(at));
    return finish();
}

// The lines after the first read in blocks, each block into the records
// it alone writes, `parts` parts at once each taking the next block not yet
// taken: true with the file's records, or false (and the records as
// before) where any line is refused, the file has too many points, none,
// or a point number twice (unless allowed).
bool PointLineReader::readRestAtOnce(std::string_view rest, std::size_t parts) {
    parts = std::max<std::size_t>(1, parts);
    // Blocks small enough that a part whose thread starts late (threads
    // start one after another) finds others done with its share, and at
    // least one for each part. Each block from the first line that starts
    // within its share of the bytes.
    const std::size_t blocks = std::max(parts, rest.size() / BYTES_PER_BLOCK);
    std::vector<std::size_t> begins = {0};
    for (std::size_t block = 1; block < blocks; ++block) {
        const std::size_t share = std::max<std::size_t>(1, partBegin(rest.size(), blocks, block));
        const std::size_t newline = rest.find('\n', share - 1);
        begins.push_back(newline == std::string_view::npos ? rest.size() : newline + 1);
    }
    begins.push_back(rest.size());
    const auto blockText = [&](std::size_t block) {
        return rest.substr(begins[block], begins[block + 1] - begins[block]);
    };
    // Where each block's records go: the lines before it that are not
    // blank. Counted here: a count of lines takes less than starting
    // threads.
    std::vector<std::size_t> firstRecord(begins.size(), 0);
    for (std::size_t block = 0; block < blocks; ++block) {
        firstRecord[block + 1] = recordLinesQuickly(blockText(block));
    }
    const std::size_t before = result_.records.size();
    firstRecord[0] = before;
    for (std::size_t block = 0; block < blocks; ++block) {
        firstRecord[block + 1] += firstRecord[block];
    }
    const std::size_t total = firstRecord[blocks];
    if (total == 0 || total > MAX_IMPORT_POINTS) return false;

    // A block is refused for a line, or for a point number that has its
    // mark already (an earlier record's or a later one's, whichever part
    // set it first): any repeat is found without reading the records again.
    const bool markNumbers = !options_.allowDuplicates;
    std::vector<std::atomic<std::uint64_t>> marks(markNumbers ? 65536 / 64 : 0);
    const auto markTaken = [&](std::uint16_t no) {
        const std::uint64_t bit = std::uint64_t{1} << (no % 64);
        return (marks[no / 64].fetch_or(bit, std::memory_order_relaxed) & bit) != 0;
    };
    for (std::size_t i = 0; markNumbers && i < before; ++i) {
        if (markTaken(result_.records[i].pointNo())) return false;
    }
    std::vector<char> refused(blocks, 0);
    result_.records.resize(total);
    runBlocksInTurn(blocks, parts, [&](std::size_t block) {
        // The columns copied into room of this block's own: read on every
        // line, they must share no cache line with another part's writes.
        const PointReadOptions options = options_;
        const std::vector<PointField> columns = columns_;
        const std::vector<PointField> instrument[2] = {instrumentColumns_[0],
                                                       instrumentColumns_[1]};
        const RecordLayout layout{format_, options, dialect_, columns, instrument};
        std::vector<std::string_view> fields;
        std::string unquoted, problem;
        const LineFields split{fields, unquoted};
        PointRecord* next = result_.records.data() + firstRecord[block];
        bool refusedHere = false;
        forEachLine(blockText(block), [&](std::string_view line) {
            LineKind kind = LineKind::Refused;
            if (line.size() <= MAX_POINT_LINE_BYTES) {
                kind = readRecordLine(line, layout, true, split, *next, problem);
            }
            if (kind == LineKind::Record) {
                refusedHere = markNumbers && markTaken(next->pointNo());
                ++next;
            } else {
                refusedHere = kind == LineKind::Refused;
            }
            return !refusedHere;
        });
        // Written once: the blocks' flags share a cache line.
        refused[block] = refusedHere;
    });
    if (std::find(refused.begin(), refused.end(), 1) != refused.end()) {
        result_.records.resize(before);
        return false;
    }
    result_.ok = true;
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
    // Skew sections name their points by number: a number twice makes a
    // section ambiguous.
    if (allowDuplicates || !repeatsAPointNumber(read.records)) return read;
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
    return reader.readText(text, partsFor(text.size(), LEAST_BYTES_PER_PART));
}

}  // namespace svjob
