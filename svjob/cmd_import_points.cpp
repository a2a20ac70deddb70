// svjob import-points: writes the job's point database from a point file.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <ostream>

#include "jobdata/table_format_disk.h"
#include "svjob/database_guard.h"
#include "svjob/number_text.h"
#include "svjob/point_file.h"
#include "svjob/point_import.h"
#include "svjob/subcommand.h"

namespace svjob {
namespace {

// Turns a text file of points into the bytes of a database and puts them in place in one
// replacement. The whole source is read and checked before the database is looked for, so a bad
// line ends the run with the job untouched. After that the order is fixed: lock, test for an
// existing database, read its old bytes, clear leftovers, replace. An existing database takes the
// path that keeps its old bytes for undo; a new one is simply written.
constexpr OptionSpec OPTIONS[] = {
    {"--format", true, false}, {"--road", true, false}, {"--force", false, false}};

int runImportPoints(const ParsedArgs& args, Streams& streams) {
    const std::string format = args.value("--format").value_or("csv");
    std::optional<PointFormat> pointFormat = pointFormatNamed(format);
    if (!pointFormat) {
        tell(streams, "--format " + format + ": the formats are csv, penzd and pnezd");
        return EXIT_TROUBLE;
    }
    // Stays empty without --road, so that readPointFile can tell a road that was not given from
    // road 0.
    std::optional<std::int16_t> road;
    if (!readRoadOption(streams, args.value("--road"), road)) return EXIT_TROUBLE;

    const std::string& source = args.operands[0];
    std::string text;
    if (!readFileTold(streams, source, text)) return EXIT_TROUBLE;
    const PointImport points = readPointFile(text, *pointFormat, road);
    if (!points.ok) {
        tell(streams, source + ":" + std::to_string(points.badLine) + ": " + points.problem +
                          "; nothing written");
        return EXIT_TROUBLE;
    }

    std::string database;
    if (!jobDatabasePath(streams, database)) return EXIT_TROUBLE;
    DatabaseLock lock(LockKind::Exclusive);
    // The lock comes before the test for an existing database. Taken later, another program using
    // the lock could create or change the database between the test and the replacement.
    if (!lock.acquireTold(streams, database, "; nothing written")) return EXIT_TROUBLE;
    struct stat st;
    // lstat looks at the name itself, so a symbolic link with no target still counts as an
    // existing database and is not replaced without --force.
    const bool exists = ::lstat(database.c_str(), &st) == 0;
    // errno has a meaning only because lstat has just failed. ENOENT is the one error that means
    // there is no database yet; with another, such as EACCES, it is unknown whether one is there,
    // so the run stops.
    if (!exists && errno != ENOENT) {
        tell(streams, database + ": " + std::strerror(errno));
        return EXIT_TROUBLE;
    }
    if (exists && !args.has("--force")) {
        tell(streams, database + ": the job already has a point database; --force replaces it");
        return EXIT_TROUBLE;
    }
    const std::string bytes = pointFileBytes(points.records);
    std::string oldBytes;
    if (exists) {
        // The old records are read before anything is replaced, so that
        // they can be kept for undo; a database that cannot be read stays.
        if (!readFileTold(streams, database, oldBytes)) return EXIT_TROUBLE;
    }
    // Under the lock no other save of the database runs: the temporary
    // files of one that was killed can go.
    if (lock.held()) kyt::removeSaveLeftovers(database);
    std::string error;
    // Only a database that was there has old bytes to keep, so a first import goes through the
    // plain replacement. Both calls leave their reason in error.
    const bool replaced = exists ? replaceDatabaseUndoably(database, oldBytes, bytes, error)
                                 : kyt::replaceFile(database, bytes, error);
    if (!replaced) {
        tell(streams, database + ": " + error + "; nothing written");
        return EXIT_TROUBLE;
    }
    std::string done = database + ": " + countedText(points.records.size(), "point") + " written";
    if (exists) {
        // The integer division counts whole records only: an old file of three records and a
        // trailing fragment is told as 3.
        done += ", replacing " + countedText(oldBytes.size() / POINT_RECORD_SIZE, "record");
    }
    tell(streams, done);
    return EXIT_DONE;
}

}  // namespace

const Subcommand IMPORT_POINTS_COMMAND = {
    "import-points",
    "write the point database from a point file",
    "svjob import-points FILE [--format csv|penzd|pnezd] [--road N] [--force]",
    "Writes the job's point database from a point file, a record per line:\n"
    "\n"
    "  --format csv    (the default) a header naming the columns point, x, y and\n"
    "                  any of road, chainage, offset, as `svjob points` writes\n"
    "  --format penzd  point,easting,northing,elevation,description, no header\n"
    "  --format pnezd  point,northing,easting,elevation,description, no header\n"
    "  --road N        the road of every point when the file has no road column\n"
    "                  (else 0)\n"
    "  --force         replace the job's database when it has one\n"
    "\n"
    "x is the easting and y the northing; elevation and description are not\n"
    "stored; the reserved bytes of every record are zero. Every line is checked\n"
    "(a point number from 0 to 65535, finite numbers, the right number of\n"
    "fields); the first bad one is told with its line number and nothing is\n"
    "written. The database is written to a temporary file, flushed to disk and\n"
    "renamed over the old one; a database replaced with --force can be put back\n"
    "with `svjob undo`.\n"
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
