// svjob info: what the job folder holds, and what is wrong with it.
#include <ostream>

#include "svjob/database_guard.h"
#include "svjob/number_text.h"
#include "svjob/point_file.h"
#include "svjob/subcommand.h"
#include "svjob/table_kinds.h"

namespace svjob {
namespace {

// The parameter file, its fields and the paths they give; false when it
// cannot be used or is short.
bool showJobParams(Streams& streams, const JobParamsFile& file) {
    std::ostream& out = streams.out;
    out << JOB_PARAMS_FILE << ": " << describe(file.check);
    if (file.check.state != FileState::Exists) {
        out << "\n";
        return false;
    }
    const bool whole = file.bytesRead >= JOB_PARAMS_SIZE;
    if (!whole) out << " (" << file.bytesRead << " bytes, " << JOB_PARAMS_SIZE << " expected)";
    out << "\n";
    out << "drive: " << file.params.drive() << "\n";
    out << "dir: " << file.params.dir() << "\n";
    out << "ext: " << file.params.ext() << "\n";
    return whole;
}

// The database's records, fragment and roads; false when it cannot be used
// or ends in a fragment.
bool showDatabase(Streams& streams, const std::string& path) {
    std::ostream& out = streams.out;
    std::string bytes;
    DatabaseLock lock(LockKind::Shared);
    if (!lock.acquire(path)) {
        out << "database: " << path << ": " << DATABASE_IN_USE << "\n";
        return false;
    }
    const FileCheck check = readFileChecked(path, bytes);
    out << "database: " << path << ": " << describe(check) << "\n";
    if (check.state != FileState::Exists) return false;
    const PointFile file = splitPointFile(bytes);
    out << "records: " << file.records.size() << "\n";
    out << "fragment: "
        << (file.fragment.empty() ? std::string("none") : countedText(file.fragment.size(), "byte"))
        << "\n";
    for (const auto& [road, count] : pointsPerRoad(file.records)) {
        out << "road " << road << ": " << countedText(count, "point") << "\n";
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
        streams.out << "table " << name << ": " << info.description;
        if (table->putAside) streams.out << " put aside";
        switch (read.status) {
            case TableLoadStatus::Loaded:
                streams.out << ", " << countedText(read.rows.size(), "row") << "\n";
                continue;
            case TableLoadStatus::Damaged:
                streams.out << ", damaged: " << read.reason << "\n";
                break;
            case TableLoadStatus::Unreadable:
            case TableLoadStatus::Missing:
                streams.out << ", cannot be read: " << read.reason << "\n";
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
        streams.out << "lot file: " << lotFile << ": " << describe(checkReadable(lotFile)) << "\n";
        streams.out << "undo journal: " << describeUndoJournal(database) << "\n";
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
