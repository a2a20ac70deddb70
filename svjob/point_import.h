// Reading a point file into database records: our CSV (with its header),
// the comma-separated files of survey instruments and office software,
// point-easting-northing-elevation-description (penzd) and
// point-northing-easting-elevation-description (pnezd), LandXML CgPoints and
// GeoJSON points. Every line is checked; the first bad one stops the
// reading. A file with no points, or (unless allowed) with a point number
// twice, is refused as a whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "jobdata/pointdb.h"
#include "svjob/csv.h"
#include "svjob/point_fields.h"

namespace svjob {

enum class PointFormat { Csv, Penzd, Pnezd, LandXml, GeoJson };

// "csv", "penzd", "pnezd" (penz and pnez name the same), "landxml",
// "geojson".
std::optional<PointFormat> pointFormatNamed(std::string_view name);
// The format a file's name suggests: .xml and .landxml LandXML, .geojson and
// .json GeoJSON, anything else our CSV.
PointFormat pointFormatOfName(std::string_view path);

// The bounds of an import: a file of at most 64 MiB (held whole while its
// lines are read; a pipe's lines are read as they come), lines of 4 KiB,
// one point per point number at most.
inline constexpr std::size_t MAX_POINT_FILE_BYTES = 64u << 20;
inline constexpr std::size_t MAX_POINT_LINE_BYTES = 4096;
inline constexpr std::size_t MAX_IMPORT_POINTS = 65536;

struct PointReadOptions {
    // The road of every point whose file names none (else 0). A CSV file
    // with a road column and a given road is refused, since one of the two
    // would be ignored.
    std::optional<std::int16_t> road;
    bool allowDuplicates = false;
    // The job's axes: an easting goes to y and a northing to x.
    bool eastingIsY = false;
};

// A line that repeats a point number an earlier line has.
struct RepeatedPoint {
    std::size_t line = 0;
    std::size_t firstLine = 0;
    std::uint16_t pointNo = 0;
};

// Room for records each written whole before it is read: a record made
// without a value is left as its bytes come, so that the parts reading a
// file at once are the first to touch the pages of their records, each its
// own at the same time, and no page is filled twice.
template <typename T>
struct UnfilledRoom : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = UnfilledRoom<U>;
    };
    UnfilledRoom() = default;
    template <typename U>
    UnfilledRoom(const UnfilledRoom<U>&) noexcept {}
    template <typename U>
    void construct(U*) noexcept {}
    template <typename U, typename... Args>
    void construct(U* at, Args&&... args) {
        std::construct_at(at, std::forward<Args>(args)...);
    }
};

// A PointRecord is its bytes alone (copied and ended as bytes), so one
// left unfilled is a record whose bytes are yet to be written.
using ImportedRecords = std::vector<PointRecord, UnfilledRoom<PointRecord>>;

struct PointImport {
    bool ok = false;
    ImportedRecords records;             // in the file's order, when ok
    std::size_t badLine = 0;             // the first bad line, counted from 1
    std::string problem;                 // what is wrong with it
    std::vector<RepeatedPoint> repeats;  // every repeating line, when refused for them
    // The CRS the file gives its positions in, where it says: a GeoJSON
    // file's crs (without one WGS 84 longitude and latitude, EPSG:4326, as
    // RFC 7946 has it), a LandXML file's CoordinateSystem epsgCode.
    std::optional<int> fileEpsg;
    bool fileEpsgByDefault = false;  // a GeoJSON file without a crs
};

// The records of the whole text. Every record's reserved bytes are zero;
// elevation and description are checked as fields but not stored. Empty
// lines are skipped. A text file's lines are read in parts at once, as
// many as the processor's cores read to advantage (PointLineReader::readText).
PointImport readPointFile(std::string_view text, PointFormat format,
                          const PointReadOptions& options);

// CSV, penzd and pnezd read as the file comes, a piece at a time. Blanks
// around fields and CRLF line ends are taken; a file whose first line
// has a semicolon before any comma (outside quotes) separates its fields
// with semicolons and may write a decimal comma. The first line of an
// instrument file is its header when none of its fields is a number; CSV
// headers are read in any case.
class PointLineReader {
public:
    PointLineReader(PointFormat format, PointReadOptions options);
    // False once a line is refused: the rest need not be fed.
    bool feed(std::string_view piece);
    // After the last piece: the records, or why the file is refused.
    PointImport finish();
    // The whole text at once, by a reader fed nothing: the lines up to the
    // first that is not blank as they come (it settles the separator and
    // the columns), the rest in blocks split at line starts, which `parts`
    // parts read at the same time, each taking the next block not yet
    // taken. The records, and the line refused with its problem,
    // are those feed and finish give, however many the parts.
    PointImport readText(std::string_view text, std::size_t parts);

private:
    bool takeLine(std::string_view line);
    bool takeFirstLine(std::string_view line);
    void keep(const PointRecord& record);
    bool refuse(std::string problem);
    bool readRestAtOnce(std::string_view rest, std::size_t parts);

    PointFormat format_;
    PointReadOptions options_;
    std::string partial_;  // the start of a line whose end has not come yet
    std::size_t lineNo_ = 0;
    bool started_ = false;  // the first non-empty line has been seen
    bool refused_ = false;
    CsvDialect dialect_{',', true};
    std::vector<PointField> columns_;               // a CSV header's
    std::vector<PointField> instrumentColumns_[2];  // of an instrument line of 4 and of 5 fields
    std::vector<std::string_view> fields_;
    std::string unquoted_;
    std::vector<std::size_t> lines_;
    PointImport result_;
};

// "point N repeats line M".
std::string repeatText(const RepeatedPoint& repeat);

// The records with the line of each: refused when there are none, or
// when a point number repeats and that is not allowed.
PointImport finishPointImport(PointImport read, const std::vector<std::size_t>& lines,
                              std::size_t lastLine, bool allowDuplicates);

}  // namespace svjob
