// svjob crs: the job's coordinate reference system and axes.
#include <ostream>

#include "svjob/job_crs_file.h"
#include "svjob/reprojection.h"
#include "svjob/subcommand.h"

namespace svjob {
namespace {

// Shows or changes two settings of the job: its EPSG code and which of x and y holds the easting.
// runCrs loads them into a JobCrs, applies the command line to that copy, and writes it back only
// when an argument asked for a change. Bad arguments return before the write, so they leave the
// file as it was. The settings are then printed, whether or not they were changed.
constexpr OptionSpec OPTIONS[] = {{"--none", false, false}, {"--easting", true, false}};

int runCrs(const ParsedArgs& args, Streams& streams) {
    JobCrs crs;
    if (!readJobCrsTold(streams, crs)) {
        // A damaged file is written anew only by a command that says it all.
        if (args.operands.empty() && !args.has("--none")) return EXIT_TROUBLE;
        // Starts from the defaults. After EPSG:N or --none without --easting, an axis held in the
        // unreadable file is therefore not carried over.
        crs = JobCrs{};
    }
    const bool change = !args.operands.empty() || args.has("--none") || args.has("--easting");
    if (!args.operands.empty() && args.has("--none")) {
        tell(streams, "crs: EPSG:N and --none exclude each other");
        return EXIT_TROUBLE;
    }
    if (!args.operands.empty()) {
        int code = 0;
        if (!readCrsOperandTold(streams, "", args.operands[0], code)) return EXIT_TROUBLE;
        crs.epsg = code;
    }
    if (args.has("--none")) crs.epsg.reset();
    if (std::optional<std::string> easting = args.value("--easting")) {
        if (*easting != "x" && *easting != "y") {
            tell(streams, "--easting " + *easting + ": x or y");
            return EXIT_TROUBLE;
        }
        crs.eastingIsY = *easting == "y";
    }
    // The file is written whole from crs, so `--easting y` alone keeps the EPSG code that was
    // loaded.
    if (change && !writeJobCrsTold(streams, crs)) return EXIT_TROUBLE;
    std::string shown = crs.epsg ? epsgName(*crs.epsg) : std::string("none");
    std::string name, error;
    // The name is an extra: when the lookup fails, the code is shown alone and the command still
    // succeeds.
    if (crs.epsg && describeCrs(*crs.epsg, name, error) && !name.empty()) {
        shown += " (" + name + ")";
    }
    streams.out << shown << "\n" << (crs.eastingIsY ? "easting y" : "easting x") << "\n";
    return EXIT_DONE;
}

}  // namespace

const Subcommand CRS_COMMAND = {
    "crs",
    "show or set the job's coordinate reference system and axes",
    "svjob crs [EPSG:N | --none] [--easting x|y]",
    "Shows the job's coordinate reference system and which of the database's\n"
    "x and y is the easting, kept in job.crs in the job's folder; sets them\n"
    "when given:\n"
    "\n"
    "  EPSG:N          the CRS by its EPSG code (EPSG:25832 is ETRS89 / UTM\n"
    "                  zone 32N)\n"
    "  --none          the job's place is not known (the default)\n"
    "  --easting x|y   which of x and y holds the easting (default x)\n"
    "\n"
    "Standard output is the CRS (with its name where PROJ knows it) or none,\n"
    "and easting x or easting y. Every export that can carry a CRS carries the\n"
    "job's; --crs EPSG:N on a command overrides it.\n"
    "\n"
    "Exit status: 0 shown or set, 2 a usage error, a CRS that is not known, or\n"
    "a file that cannot be read or written.\n",
    OPTIONS,
    0,
    1,
    runCrs,
};

}  // namespace svjob
