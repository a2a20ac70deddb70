// svjob points: the database's records as CSV, GeoJSON, GeoPackage, DXF or
// LandXML.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <ostream>
#include <vector>

#include "jobdata/file_system.h"
#include "jobdata/parallel_parts.h"
#include "svjob/cad_export.h"
#include "svjob/database_guard.h"
#include "svjob/database_stream.h"
#include "svjob/gpkg_export.h"
#include "svjob/job_crs_file.h"
#include "svjob/number_text.h"
#include "svjob/point_export.h"
#include "svjob/point_file.h"
#include "svjob/record_text_stream.h"
#include "svjob/reprojection.h"
#include "svjob/skew_table_read.h"
#include "svjob/subcommand.h"

namespace svjob {
namespace {

// Turns the job's point records into one of five export formats, on standard output or in a file.
// runPoints first checks the options against each other, then settles the CRS and finds the
// database, so a usage error ends the command before any output. From there data takes one of two
// paths: streamPoints writes CSV or plain GeoJSON while it reads, and everything else is loaded
// whole into an ExportJob and formatted in one go. A GeoPackage leaves that second path through
// writeGeoPackageTold, because it is built as a file and not as text.
constexpr OptionSpec OPTIONS[] = {{"--road", true, false},   {"--format", true, false},
                                  {"--skew", true, true},    {"--crs", true, false},
                                  {"--wgs84", false, false}, {"-o", true, false}};

// Used only in the message for an unknown format. The names accepted are compared one by one in
// runPoints, so a new format has to be added in both places.
constexpr const char* FORMATS = "csv, geojson, gpkg, dxf and landxml";

// The file's date and time in UTC, as LandXML has them.
void utcStamp(std::string& date, std::string& time) {
    // The clock is read once and both texts come from that reading. Two readings around midnight
    // could pair the old day with the new time.
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    char text[32];
    gmtime_r(&now, &utc);
    std::strftime(text, sizeof text, "%Y-%m-%d", &utc);
    date = text;
    std::strftime(text, sizeof text, "%H:%M:%S", &utc);
    time = text;
}

constexpr const char* NO_CRS_WARNING =
    "the job has no CRS (svjob crs EPSG:N sets it): GIS software reads these coordinates as "
    "longitude and latitude in degrees";

// Told as a notice only: the callers go on and the exit status does not change. An empty fragment,
// where the file ends on a whole record, says nothing.
void tellFragment(Streams& streams, const std::string& path, const std::string& fragment) {
    if (fragment.empty()) return;
    tell(streams, path + ": the last " + std::to_string(fragment.size()) +
                      " bytes are a fragment of a record and are left out");
}

// A part for every 8192 records (8 for the largest database): more would
// mostly wait for pieces, and take longer to start (some 30 us a thread).
constexpr std::size_t LEAST_RECORDS_PER_PART = 8192;

// CSV or GeoJSON of the points, written as the records are read: their
// lines are put together in place, a piece of records at a time, on the
// processor's cores, and each piece's text written whole in record order.
int streamPoints(Streams& streams, const std::string& path, bool csv,
                 std::optional<std::int16_t> road, const JobCrs& crs, const ToWgs84* wgs84) {
    DatabaseStream db;
    // Opened before the header goes out, so a database that cannot be opened leaves standard
    // output empty.
    if (!db.openTold(streams, path)) return EXIT_TROUBLE;
    std::string start;
    if (csv) {
        start = std::string(POINTS_CSV_HEADER) + "\n";
    } else {
        appendGeoJsonStart(start, crs, wgs84);
    }
    streams.out << start;
    // A reprojection is one of PROJ's objects, for one thread at a time.
    const std::size_t parts =
        wgs84 != nullptr ? 1 : partsFor(db.recordsAtOpen(), LEAST_RECORDS_PER_PART);
    const ReadPiece read = [&](PointRecord* piece) { return db.nextInto(streams, piece); };
    const PutRecordsText put = [&](char* at, std::span<const PointRecord> records) {
        for (const PointRecord& record : records) {
            // Without a road every record passes. A piece with no record of the wanted road
            // returns `at` unmoved, which makes its text empty.
            if (road && record.roadNo() != *road) continue;
            at = csv ? putPointCsvLine(at, record) : putGeoJsonPoint(at, record, crs, wgs84, false);
        }
        return at;
    };
    // Every feature is made as one that follows another (",\n" before it):
    // the comma of the very first is left out here.
    bool first = true;
    const TakeText take = [&](std::string_view text) {
        // This has to come before `first` is cleared. With --road 5 and no such record in the
        // first piece, that piece's text is empty and `first` stays true, so the second piece,
        // starting ",\n", is the one that loses its comma. Removing a character from an empty view
        // would also be undefined.
        if (text.empty()) return;
        if (!csv && first) text.remove_prefix(1);
        first = false;
        streams.out.write(text.data(), static_cast<std::streamsize>(text.size()));
    };
    // `put` is given a position but no end to check against, so the room per record passed here
    // has to cover the longest text it can write for one record. A longer line or feature needs a
    // larger constant.
    streamRecordText(parts, csv ? POINT_CSV_LINE_ROOM : GEOJSON_POINT_ROOM, read, put, take);
    // Pieces written before a read failed are already out and cannot be taken back. The GeoJSON
    // end is then not written, and the exit status tells the caller that the output is incomplete.
    if (db.failed()) return EXIT_TROUBLE;
    if (!csv) {
        std::string end;
        appendGeoJsonEnd(end);
        streams.out << end;
    }
    tellFragment(streams, path, db.fragment());
    return EXIT_DONE;
}

// The GeoPackage is written under a temporary name beside FILE and renamed
// over it once SQLite has it whole on disk.
bool writeGeoPackageTold(Streams& streams, const std::string& path, const ExportJob& job) {
    FileSystem& fs = fileSystem();
    // The suffix is added to the full path, so the temporary file lies in the same folder as FILE:
    // a rename works only within one file system. For out.gpkg the pattern is out.gpkg.tmpXXXXXX.
    std::string temporary = path + ".tmpXXXXXX";
    const FsResult created = fs.createTemporary(temporary);
    if (!created.ok()) {
        tell(streams, path + ": " + errorText(created.error) + "; nothing written");
        return false;
    }
    // Only the name is needed from here on: writeGeoPackage is given the path, not this
    // descriptor.
    fs.close(static_cast<int>(created.value));
    std::string error;
    bool ok = writeGeoPackage(temporary, job, error);
    if (ok) {
        // Reached only after a complete write, so until this rename a FILE that was there before
        // keeps its content. A failed rename joins the failed write below, with its own error
        // text.
        if (const FsResult renamed = fs.rename(temporary, path); !renamed.ok()) {
            ok = false;
            error = errorText(renamed.error);
        }
    }
    if (!ok) {
        // Both kinds of failure leave a temporary file behind, and it is removed here. After a
        // successful rename that name no longer exists, so nothing is unlinked then.
        fs.unlink(temporary);
        tell(streams, path + ": " + error + "; nothing written");
    }
    return ok;
}

int runPoints(const ParsedArgs& args, Streams& streams) {
    std::optional<std::int16_t> road;
    if (!readRoadOption(streams, args.value("--road"), road)) return EXIT_TROUBLE;
    const std::string format = args.value("--format").value_or("csv");
    if (format != "csv" && format != "geojson" && format != "gpkg" && format != "dxf" &&
        format != "landxml") {
        tell(streams, "--format " + format + ": the formats are " + FORMATS);
        return EXIT_TROUBLE;
    }
    const std::optional<std::string> output = args.value("-o");
    // Checked this early because the GeoPackage branch at the end dereferences `output` without
    // asking again.
    if (format == "gpkg" && !output) {
        tell(streams, "--format gpkg: a GeoPackage is a file of its own: -o FILE.gpkg names it");
        return EXIT_TROUBLE;
    }
    if (format == "gpkg" && *geoPackageMissing() != '\0') {
        tell(streams, std::string("--format gpkg: ") + geoPackageMissing());
        return EXIT_TROUBLE;
    }
    if (args.has("--wgs84") && format != "geojson") {
        tell(streams, "--wgs84: only GeoJSON is written in longitude and latitude");
        return EXIT_TROUBLE;
    }
    if (format == "csv" && (args.has("--skew") || args.has("--crs"))) {
        tell(streams, "--format csv holds points only, in the database's x and y");
        return EXIT_TROUBLE;
    }
    ExportJob job;
    if (!commandCrsTold(streams, args, job.crs)) return EXIT_TROUBLE;
    // Lives as long as the whole command, since the writers get a pointer to it. It is opened only
    // with --wgs84, and without that option they get a null pointer instead, which means the
    // coordinates stay in the job's CRS.
    ToWgs84 wgs84;
    if (args.has("--wgs84")) {
        std::string error;
        // Has to stand before the open, which dereferences the EPSG code.
        if (!job.crs.epsg) {
            tell(streams,
                 "--wgs84: the job has no CRS to reproject from (svjob crs EPSG:N "
                 "sets it, --crs EPSG:N gives one)");
            return EXIT_TROUBLE;
        }
        if (!wgs84.open(*job.crs.epsg, error)) {
            tell(streams, "--wgs84: " + error);
            return EXIT_TROUBLE;
        }
    }
    std::string path, bytes;
    if (!jobDatabasePath(streams, path)) return EXIT_TROUBLE;
    if (format == "geojson" && !job.crs.epsg) tell(streams, NO_CRS_WARNING);
    // The points alone go out as they are read, a piece at a time.
    if (!output && (format == "csv" || (format == "geojson" && !args.has("--skew")))) {
        return streamPoints(streams, path, format == "csv", road, job.crs,
                            args.has("--wgs84") ? &wgs84 : nullptr);
    }
    if (!readDatabaseTold(streams, path, bytes)) return EXIT_TROUBLE;
    const PointFile file = splitPointFile(bytes);
    tellFragment(streams, path, file.fragment);
    // Sections are placed by any point of the database, as Run Snap finds them.
    const PointPlaces places = placesOf(file.records);
    // Every table adds to the same job. One that cannot be used ends the command here, before any
    // output has been written, even if the tables before it were read.
    for (const std::string& table : args.values("--skew")) {
        if (!readSkewSectionsTold(streams, table, places, job.sections,
                                  "the section is left out")) {
            return EXIT_TROUBLE;
        }
    }
    // Narrowed only after `places` was made from all records. With --road 5 a section can
    // therefore still be placed by a point of road 7, and --road limits the points but not the
    // sections.
    job.records = recordsOfRoad(file.records, road);
    if (format == "geojson" && !job.crs.epsg) {
        tell(streams,
             "the job has no CRS (svjob crs EPSG:N sets it): GIS software reads "
             "these coordinates as longitude and latitude in degrees");
    }

    std::string text;
    // CSV comes here only with -o, since without it the records were streamed above.
    if (format == "csv") {
        text = pointsCsv(job.records);
    } else if (format == "geojson") {
        text = pointsGeoJson(job, args.has("--wgs84") ? &wgs84 : nullptr);
    } else if (format == "dxf") {
        std::size_t leftOut = 0;
        text = jobDxf(job, leftOut);
        // Places left out are reported but do not fail the export: the drawing is still written
        // and the status depends on that write alone.
        if (leftOut > 0) {
            tell(streams, countedText(leftOut, "place") +
                              " DXF cannot hold (infinite or not a number) left out");
        }
    } else if (format == "landxml") {
        std::string date, time;
        utcStamp(date, time);
        text = jobLandXml(job, date, time);
    } else {
        // The format was checked at the start, so only gpkg is left for this branch. It returns
        // directly because there is no text for the output steps below.
        return writeGeoPackageTold(streams, *output, job) ? EXIT_DONE : EXIT_TROUBLE;
    }
    if (!output) {
        streams.out << text;
        return EXIT_DONE;
    }
    return writeOutputFileTold(streams, *output, text) ? EXIT_DONE : EXIT_TROUBLE;
}

}  // namespace

// The synopsis and help are plain text, not derived from OPTIONS or from the checks in runPoints.
// A changed option, format or default has to be carried over here by hand.
const Subcommand POINTS_COMMAND = {
    "points",
    "write the points as CSV, GeoJSON, GeoPackage, DXF or LandXML",
    "svjob points [--road N] [--format F] [--skew TABLE]... [--crs EPSG:N] [--wgs84] "
    "[-o FILE]",
    "Writes the records of the job's point database in file order to standard\n"
    "output (or FILE).\n"
    "\n"
    "  --road N          only the points of road N\n"
    "  --format csv      (the default) the header point,x,y,road,chainage,offset\n"
    "                    and a line per record; every number in the shortest text\n"
    "                    that reads back to the value stored\n"
    "  --format geojson  a FeatureCollection of Point features with those\n"
    "                    properties, in the job's CRS (its crs member), and the\n"
    "                    sections as LineString and their bands as Polygon features\n"
    "  --format gpkg     a GeoPackage (-o FILE.gpkg): layers points, and with\n"
    "                    --skew sections and bands, in the job's CRS\n"
    "  --format dxf      DXF R12: a layer ROAD_N per road, each point a POINT with\n"
    "                    its number as TEXT, sections as LINEs on SECTIONS, bands\n"
    "                    as closed polylines on BANDS\n"
    "  --format landxml  LandXML 1.2: CgPoints named by point number, northing\n"
    "                    easting, the job's CRS, sections as PlanFeatures\n"
    "  --skew TABLE      also the sections of a skew table (repeatable; not csv)\n"
    "  --crs EPSG:N      this CRS instead of the job's (svjob crs)\n"
    "  --wgs84           GeoJSON in WGS 84 longitude, latitude (RFC 7946),\n"
    "                    reprojected from the job's CRS\n"
    "  -o FILE           write FILE (atomically) instead of standard output\n"
    "\n"
    "Easting and northing are x and y, or y and x where `svjob crs --easting y`\n"
    "says so. GeoJSON of a job without a CRS is written as it is, with a warning\n"
    "that GIS software reads it as degrees.\n"
    "\n"
    "Exit status: 0 written, 2 a usage error or a file that cannot be read or\n"
    "written.\n",
    OPTIONS,
    0,
    0,
    runPoints,
};

}  // namespace svjob
