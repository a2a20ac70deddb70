// svjob init: a new job in the folder.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ostream>
#include <vector>

#include "jobdata/job_crs.h"
#include "jobdata/jobparams.h"
#include "svjob/job_crs_file.h"
#include "svjob/new_file.h"
#include "svjob/subcommand.h"

namespace svjob {
namespace {

// Makes a new job from three files: an empty point database, the CRS file and the parameter file.
// runInit enters the folder, works out the file names and contents, and has folderIsFree check
// that no name is taken before the first file is created. The files are then created one by one,
// and a failure takes back those already made, so a half-made job is not left behind.
constexpr OptionSpec OPTIONS[] = {{"-C", true, false}, {"--crs", true, false}};

// The extension of a new job's files, as the programs' example jobs have.
constexpr const char* NEW_JOB_EXT = "001";

// The names a job's files would take; false (told) when one is taken.
bool folderIsFree(Streams& streams, const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        struct stat st;
        // lstat also finds a symbolic link whose target is missing, so such a name counts as
        // taken.
        if (::lstat(name.c_str(), &st) == 0) {
            tell(streams, name + ": a job is already here; nothing changed");
            return false;
        }
        // Only ENOENT proves that a name is free; any other error stops the command.
        if (errno != ENOENT) {
            tell(streams, name + ": " + std::strerror(errno) + "; nothing changed");
            return false;
        }
    }
    return true;
}

int runInit(const ParsedArgs& args, Streams& streams) {
    if (std::optional<std::string> folder = args.value("-C")) {
        // A folder that already exists is fine. EEXIST also comes for a plain file of that name,
        // which chdir then refuses. mkdir makes only the last part of the path, so its parents
        // must exist.
        if (::mkdir(folder->c_str(), 0777) != 0 && errno != EEXIST) {
            tell(streams, *folder + ": " + std::strerror(errno));
            return EXIT_TROUBLE;
        }
        // The names used from here on are relative, so this must come before folderIsFree and the
        // creation of the files.
        if (::chdir(folder->c_str()) != 0) {
            tell(streams, *folder + ": " + std::strerror(errno));
            return EXIT_TROUBLE;
        }
    }
    JobCrs crs;
    if (std::optional<std::string> given = args.value("--crs")) {
        int code = 0;
        if (!readCrsOperandTold(streams, "--crs ", *given, code)) return EXIT_TROUBLE;
        crs.epsg = code;
    }
    // An empty dir names the job's own folder, wherever it is moved.
    JobParams params;
    makeJobParams("", "", NEW_JOB_EXT, params);
    const std::string database = jobFilePath(params, "db");
    std::vector<std::string> names = {JOB_PARAMS_FILE, database, JOB_CRS_FILE};
    if (!folderIsFree(streams, names)) return EXIT_TROUBLE;

    // The parameter file last: until it is there, the folder is no job.
    const std::string files[] = {database, JOB_CRS_FILE, JOB_PARAMS_FILE};
    // Paired with files by index, so both arrays must keep the same order. The parameter file is
    // the raw bytes of params, with its length given since they may hold nulls.
    const std::string contents[] = {
        "", jobCrsText(crs),
        std::string(reinterpret_cast<const char*>(params.bytes), sizeof params.bytes)};
    for (std::size_t i = 0; i < 3; ++i) {
        std::string error;
        if (!createNewFile(files[i], contents[i], error)) {
            // Removes only the files this run made: if the third fails, the first two go. The one
            // that failed is left alone, as another program may have made it since the check.
            for (std::size_t made = 0; made < i; ++made) ::unlink(files[made].c_str());
            tell(streams, files[i] + ": " + error + "; nothing changed");
            return EXIT_TROUBLE;
        }
    }
    char here[4096];
    // The path is only for the message, so "." will do when getcwd fails, for instance on a path
    // longer than the buffer.
    const std::string folder = ::getcwd(here, sizeof here) != nullptr ? here : ".";
    tell(streams, folder + ": a new job: " + JOB_PARAMS_FILE + ", " + database + " (no points), " +
                      JOB_CRS_FILE + " (" + (crs.epsg ? epsgName(*crs.epsg) : "no CRS") + ")");
    return EXIT_DONE;
}

}  // namespace

const Subcommand INIT_COMMAND = {
    "init",
    "make a new job in the folder",
    "svjob init [-C DIR] [--crs EPSG:N]",
    "Makes a new job in the current folder (or DIR, made when missing): a\n"
    "kyprm.dat that names the folder itself (so the job may be moved), the\n"
    "point database db.001 with no points, and job.crs with the job's\n"
    "coordinate reference system (--crs EPSG:N, else none) and x as the easting.\n"
    "Where any of these files is already there, nothing is changed. Then\n"
    "`svjob import-points FILE` fills the database.\n"
    "\n"
    "Exit status: 0 made, 2 a usage error, a job already there, or a file\n"
    "that cannot be written.\n",
    OPTIONS,
    0,
    0,
    runInit,
};

}  // namespace svjob
