// svjob info: what the job folder holds, and what is wrong with it.
#include <ostream>
#include <string>

#include "jobdata/visible_text.h"
#include "svjob/database_guard.h"
#include "svjob/number_text.h"
#include "svjob/point_file.h"
#include "svjob/subcommand.h"
#include "svjob/table_kinds.h"

namespace svjob {
namespace {

// One line of the listing. Its fields, paths and names are the job's bytes:
// shown with their control characters visible, each on its one line.
void showLine(Streams& streams, const std::string& line) {
    streams.out << visibleText(line) << "\n";
}

// The parameter file, its fields and the paths they give; false when it
// cannot be used or is short.
bool showJobParams(Streams& streams, const JobParamsFile& file) {
    std::string line = std::string(JOB_PARAMS_FILE) + ": " + describe(file.check);
    if (file.check.state != FileState::Exists) {
        showLine(streams, line);
        return false;
    }
    const bool whole = file.bytesRead >= JOB_PARAMS_SIZE;
    if (!whole) {
        line += " (" + std::to_string(file.bytesRead) + " bytes, " +
                std::to_string(JOB_PARAMS_SIZE) + " expected)";
    }
    showLine(streams, line);
    showLine(streams, "drive: " + file.params.drive());
    showLine(streams, "dir: " + file.params.dir());
    showLine(streams, "ext: " + file.params.ext());
    return whole;
}

// The database's records, fragment and roads; false when it cannot be used
// or ends in a fragment.
bool showDatabase(Streams& streams, const std::string& path) {
    std::string bytes;
    DatabaseLock lock(LockKind::Shared);
    if (!lock.acquire(path)) {
        showLine(streams, "database: " + path + ": " + lock.problem());
        return false;
    }
    const FileCheck check = readFileChecked(path, bytes);
    showLine(streams, "database: " + path + ": " + describe(check));
    if (check.state != FileState::Exists) return false;
    const PointFile file = splitPointFile(bytes);
    showLine(streams, "records: " + std::to_string(file.records.size()));
    showLine(streams,
             "fragment: " + (file.fragment.empty() ? std::string("none")
                                                   : countedText(file.fragment.size(), "byte")));
    for (const auto& [road, count] : pointsPerRoad(file.records)) {
        showLine(streams, "road " + std::to_string(road) + ": " + countedText(count, "point"));
    }
    return file.fragment.empty();
}

// Every table file of the folder with its kind and rows, or why it cannot
// be read; false when a table in use is damaged or unreadable.
bool showTables(Streams& streams) {
    bool sound = true;
    for (const std::string& name : folderNames()) {
        std::optional<TableName> table = tableNamed(name);
        if (!table) continue;
        const TableKindInfo& info = tableKindInfo(table->kind);
        TableLoad read = readTableFile(name, info);
        std::string line = "table " + name + ": " + info.description;
        if (table->putAside) line += " put aside";
        switch (read.status) {
            case TableLoadStatus::Loaded:
                showLine(streams, line + ", " + countedText(read.rows.size(), "row"));
                continue;
            case TableLoadStatus::Damaged:
                showLine(streams, line + ", damaged: " + read.reason);
                break;
            case TableLoadStatus::Unreadable:
            case TableLoadStatus::Missing:
                showLine(streams, line + ", cannot be read: " + read.reason);
                break;
        }
        // A file put aside is known to be damaged; one in use is a problem.
        if (!table->putAside) sound = false;
    }
    return sound;
}

int runInfo(const ParsedArgs& /*args*/, Streams& streams) {
    const JobParamsFile params = readJobParamsFile();
    bool sound = showJobParams(streams, params);
    if (params.check.state == FileState::Exists) {
        const std::string database = jobFilePath(params.params, "db");
        sound = showDatabase(streams, database) && sound;
        const std::string lotFile = jobFilePath(params.params, "skew");
        showLine(streams, "lot file: " + lotFile + ": " + describe(checkReadable(lotFile)));
        showLine(streams, "undo journal: " + describeUndoJournal(database));
    }
    sound = showTables(streams) && sound;
    return sound ? EXIT_DONE : EXIT_FOUND;
}

}  // namespace

const Subcommand INFO_COMMAND = {
    "info",
    "show the job's files and what is wrong with them",
    "svjob info",
    "Shows the job folder: the three fields of kyprm.dat and the paths they\n"
    "give (the point database and the lot file), each exists, missing or\n"
    "cannot be read; the database's records, the bytes of a trailing fragment\n"
    "of a record, and the points of each road; every table file (skewN,\n"
    "snapN, lsextNNN and the NAME.bad files a damaged table was put aside as)\n"
    "with its kind and rows or why it cannot be read; and the undo journal.\n"
    "\n"
    "Exit status: 0 all is sound, 1 a problem was found (kyprm.dat or the\n"
    "database missing, unreadable or short, a fragment, a damaged table file),\n"
    "2 a usage error.\n",
    {},
    0,
    0,
    runInfo,
};

}  // namespace svjob
