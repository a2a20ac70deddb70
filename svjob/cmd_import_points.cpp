// svjob import-points: writes the job's point database from a point file.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <ostream>

#include "jobdata/database_replace.h"
#include "svjob/database_guard.h"
#include "svjob/file_pieces.h"
#include "svjob/job_crs_file.h"
#include "svjob/number_text.h"
#include "svjob/point_file.h"
#include "svjob/point_import.h"
#include "svjob/subcommand.h"

namespace svjob {
namespace {

// Turns a point file into the job's point database. readPointsTold parses and checks the whole
// file into a PointImport before the database is locked or touched, so a refused file changes
// nothing. runImportPoints first settles the format, road and axis order the parser needs, then
// compares the file's CRS with the job's. Under an exclusive lock it looks at the existing
// database, asks for --force where records could be lost, and replaces the file as a step that can
// be undone.
constexpr OptionSpec OPTIONS[] = {{"--format", true, false},
                                  {"--road", true, false},
                                  {"--force", false, false},
                                  {"--allow-duplicates", false, false}};

// The file's points, read a piece at a time; false (told) when it is
// refused or cannot be read.
bool readPointsTold(Streams& streams, const std::string& source, PointFormat format,
                    const PointReadOptions& options, PointImport& points) {
    std::string error, whole;
    bool gathered = false;
    PointLineReader lines(format, options);
    // These two formats cannot be judged line by line, so they are never fed to the line reader.
    const bool byLine = format != PointFormat::LandXml && format != PointFormat::GeoJson;
    // LandXML and GeoJSON are read whole, within the bound of a point file;
    // so is a regular file of lines, whose lines are then read in parts at
    // once. A pipe's lines are read as they come.
    PiecesRead read = readFileGathered(
        source, MAX_POINT_FILE_BYTES,
        [&](std::string_view piece) {
            // When feed returns false the reading stops, and the refused line is told further down
            // through lines.finish.
            if (byLine) return lines.feed(piece);
            whole.append(piece);
            return true;
        },
        whole, gathered, error);
    // A file that failed part way: a line refused before the failure is
    // told, as when its lines are read as they come.
    if (byLine && gathered && read != PiecesRead::Done && !lines.feed(whole)) {
        read = PiecesRead::Stopped;
    }
    if (read == PiecesRead::Failed) {
        tell(streams, source + ": " + error + "; nothing written");
        return false;
    }
    if (read == PiecesRead::TooLarge) {
        // The shift by 20 turns bytes into MiB: 67108864 bytes are shown as 64.
        tell(streams, source + ": larger than " + std::to_string(MAX_POINT_FILE_BYTES >> 20) +
                          " MiB, the most a point file may be (" +
                          std::to_string(MAX_IMPORT_POINTS) +
                          " points, one per point number, take far less); nothing written");
        return false;
    }
    // Picks the parser that holds the points: readPointFile when the complete text is in whole,
    // otherwise the line reader. A gathered file with a refused line counts as stopped and so
    // takes the second way, where the line reader already has the bad line.
    const bool readWhole = !byLine || (gathered && read == PiecesRead::Done);
    points = readWhole ? readPointFile(whole, format, options) : lines.finish();
    if (points.ok) return true;
    // Without repeats there is one bad line to tell. With repeats each one is told, so the user
    // can mend them in one go.
    if (points.repeats.empty()) {
        tell(streams, source + ":" + std::to_string(points.badLine) + ": " + points.problem +
                          "; nothing written");
        return false;
    }
    for (const RepeatedPoint& repeat : points.repeats) {
        tell(streams, source + ":" + std::to_string(repeat.line) + ": " + repeatText(repeat));
    }
    tell(streams, source + ": " + countedText(points.repeats.size(), "repeated point number") +
                      "; nothing written (--allow-duplicates lets them in)");
    return false;
}

int runImportPoints(const ParsedArgs& args, Streams& streams) {
    const std::string& source = args.operands[0];
    std::optional<PointFormat> pointFormat = pointFormatOfName(source);
    // A format given by name wins over the one taken from the file's ending.
    if (std::optional<std::string> format = args.value("--format")) {
        pointFormat = pointFormatNamed(*format);
        if (!pointFormat) {
            tell(streams, "--format " + *format +
                              ": the formats are csv, penzd, pnezd, landxml and geojson");
            return EXIT_TROUBLE;
        }
    }
    PointReadOptions options;
    if (!readRoadOption(streams, args.value("--road"), options.road)) return EXIT_TROUBLE;
    options.allowDuplicates = args.has("--allow-duplicates");
    JobCrs crs;
    // Read before the points, because the parser needs to know which of x and y takes the easting.
    if (!readJobCrsTold(streams, crs)) return EXIT_TROUBLE;
    options.eastingIsY = crs.eastingIsY;

    PointImport points;
    if (!readPointsTold(streams, source, *pointFormat, options, points)) return EXIT_TROUBLE;
    // Positions in another CRS than the job's would land far from the road.
    if (crs.epsg && points.fileEpsg && *points.fileEpsg != *crs.epsg) {
        tell(streams, source + ": its positions are in " + epsgName(*points.fileEpsg) +
                          (points.fileEpsgByDefault
                               ? " (WGS 84 longitude and latitude: GeoJSON without a crs)"
                               : "") +
                          ", the job's in " + epsgName(*crs.epsg) +
                          " (svjob crs); nothing written");
        return EXIT_TROUBLE;
    }

    std::string database;
    if (!jobDatabasePath(streams, database)) return EXIT_TROUBLE;
    // Taken only after the file has been parsed, so a long read does not keep other programs out.
    // It is held to the end, so the checks, the count and the replacement all concern the same
    // database.
    DatabaseLock lock(LockKind::Exclusive);
    if (!lock.acquireTold(streams, database, "; nothing written")) return EXIT_TROUBLE;
    struct stat st;
    // lstat looks at a symbolic link itself, so a link counts as existing even when its target is
    // gone.
    const bool exists = ::lstat(database.c_str(), &st) == 0;
    // Only ENOENT means there is no database. After any other error, such as a folder that may not
    // be searched, it is unknown whether there are records to lose, so the import stops.
    if (!exists && errno != ENOENT) {
        tell(streams, database + ": " + std::strerror(errno));
        return EXIT_TROUBLE;
    }
    // A database without records (a new job's) loses nothing when it is
    // replaced.
    if (exists && !(S_ISREG(st.st_mode) && st.st_size == 0) && !args.has("--force")) {
        tell(streams, database + ": the job already has a point database; --force replaces it");
        return EXIT_TROUBLE;
    }
    // Stays 0 for a missing or empty database, which keeps the note about replaced records out of
    // the last message.
    std::size_t oldSize = 0;
    if (exists) {
        // The old records are counted before anything is replaced; a
        // database that cannot be read stays.
        if (!readFileThroughTold(streams, database, oldSize)) return EXIT_TROUBLE;
    }
    std::string error;
    // The replacement is told whether a database existed, since only then is there an old one to
    // put back.
    switch (replaceDatabaseUndoably(database, pointFileView(points.records), exists, error)) {
        case Replacement::Failed:
        case Replacement::Link:
            tell(streams, database + ": " + error + "; nothing written");
            return EXIT_TROUBLE;
        // Importing the same points again is a success, with no new database written.
        case Replacement::Unchanged:
            tell(streams, database + ": holds these " +
                              countedText(points.records.size(), "point") +
                              " already; nothing written");
            return EXIT_DONE;
        case Replacement::Written:
            break;
    }
    std::string done = database + ": " + countedText(points.records.size(), "point") + " written";
    if (oldSize > 0) {
        // Whole records only: the division drops a trailing fragment from the count.
        done += ", replacing " + countedText(oldSize / POINT_RECORD_SIZE, "record");
    }
    tell(streams, done);
    return EXIT_DONE;
}

}  // namespace

// One operand at least and at most, which is why runImportPoints reads operands[0] without a
// check.
const Subcommand IMPORT_POINTS_COMMAND = {
    "import-points",
    "write the point database from a point file",
    "svjob import-points FILE [--format F] [--road N] [--allow-duplicates] [--force]",
    "Writes the job's point database from a point file:\n"
    "\n"
    "  --format csv      a header naming the columns point, x, y and any of road,\n"
    "                    chainage, offset (in any case), as `svjob points` writes\n"
    "  --format penzd    point,easting,northing,elevation[,description]\n"
    "  --format pnezd    point,northing,easting,elevation[,description]\n"
    "  --format landxml  LandXML CgPoints (name the point number, northing easting)\n"
    "  --format geojson  GeoJSON Point features with the property point\n"
    "  --road N          the road of every point whose file names none (else 0)\n"
    "  --allow-duplicates  let a point number in more than once\n"
    "  --force           replace the job's database when it has records\n"
    "\n"
    "Without --format, a name ending in .xml or .landxml is LandXML, one in\n"
    ".geojson or .json GeoJSON, any other our CSV. The text formats take\n"
    "blanks around fields, quoted fields, CRLF line ends, a header line (an\n"
    "instrument file's first line when none of its fields is a number), and\n"
    "semicolons between fields where the decimal point is a comma. The easting\n"
    "goes to x and the northing to y (the other way round in a job whose\n"
    "`svjob crs --easting y` says so); elevation and description are not\n"
    "stored; the reserved bytes of every record are zero. Every line is checked\n"
    "(a point number from 0 to 65535, finite numbers, the right number of\n"
    "fields); the first bad one is told with its line number and nothing is\n"
    "written. A file with no points is refused, and so is one that gives a\n"
    "point number twice (each line that repeats one is told) unless\n"
    "--allow-duplicates lets them in: skew sections name their points by\n"
    "number. In a job with a CRS, a GeoJSON or LandXML file whose positions\n"
    "are in another (its crs or epsgCode; a GeoJSON file without a crs is\n"
    "WGS 84 longitude and latitude, as RFC 7946 has it) is refused. The file\n"
    "is read a piece at a time; one of more than 64 MiB is refused before it\n"
    "is read. The database is written to a temporary file,\n"
    "flushed to disk and renamed over the old one; the import is a step of the\n"
    "job's history, which keeps the old database: `svjob undo` puts it back. A\n"
    "database that holds these points already is left alone; one that is a\n"
    "symbolic link is not replaced.\n"
    "\n"
    "Exit status: 0 written, 2 a usage error, a bad line, an existing database\n"
    "without --force, a database in use by another program, or a file that\n"
    "cannot be read or written.\n",
    OPTIONS,
    1,
    1,
    runImportPoints,
};

}  // namespace svjob
