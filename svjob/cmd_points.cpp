// svjob points: the database's records as CSV or GeoJSON.
#include <ostream>

#include "svjob/database_guard.h"
#include "svjob/point_export.h"
#include "svjob/point_file.h"
#include "svjob/subcommand.h"

namespace svjob {
namespace {

// Reads the database, keeps the records of the road asked for and writes them in one of two text
// forms. Both options are checked before the database is opened, so a usage error is told without
// touching it. Data goes to the output stream and remarks go through tell, which keeps the CSV or
// GeoJSON free of them.
constexpr OptionSpec OPTIONS[] = {{"--road", true, false}, {"--format", true, false}};

int runPoints(const ParsedArgs& args, Streams& streams) {
    std::optional<std::int16_t> road;
    if (!readRoadOption(streams, args.value("--road"), road)) return EXIT_TROUBLE;
    const std::string format = args.value("--format").value_or("csv");
    // Names are compared exactly, so "CSV" is refused. The choice further down relies on this
    // test: there, whatever is not csv is written as GeoJSON.
    if (format != "csv" && format != "geojson") {
        tell(streams, "--format " + format + ": the formats are csv and geojson");
        return EXIT_TROUBLE;
    }
    std::string path, bytes;
    if (!jobDatabasePath(streams, path) || !readDatabaseTold(streams, path, bytes)) {
        return EXIT_TROUBLE;
    }
    const PointFile file = splitPointFile(bytes);
    // A fragment is only told and the status stays 0: the whole records before it are still
    // written.
    if (!file.fragment.empty()) {
        tell(streams, path + ": the last " + std::to_string(file.fragment.size()) +
                          " bytes are a fragment of a record and are left out");
    }
    const std::vector<PointRecord> records = recordsOfRoad(file.records, road);
    streams.out << (format == "csv" ? pointsCsv(records) : pointsGeoJson(records));
    return EXIT_DONE;
}

}  // namespace

const Subcommand POINTS_COMMAND = {
    "points",
    "write the point database's records as CSV or GeoJSON",
    "svjob points [--road N] [--format csv|geojson]",
    "Writes the records of the job's point database in file order to standard\n"
    "output.\n"
    "\n"
    "  --road N          only the points of road N\n"
    "  --format csv      (the default) the header point,x,y,road,chainage,offset\n"
    "                    and a line per record; every number in the shortest text\n"
    "                    that reads back to the value stored\n"
    "  --format geojson  a FeatureCollection of Point features with those\n"
    "                    properties\n"
    "\n"
    "Exit status: 0 written, 2 a usage error or a file that cannot be read.\n",
    OPTIONS,
    0,
    0,
    runPoints,
};

}  // namespace svjob
