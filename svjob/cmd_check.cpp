// svjob check: the job's points and skew sections looked over.
#include <ostream>

#include "jobdata/table_layouts.h"
#include "svjob/database_stream.h"
#include "svjob/job_check.h"
#include "svjob/number_text.h"
#include "svjob/skew_table_read.h"
#include "svjob/subcommand.h"
#include "svjob/table_kinds.h"

namespace svjob {
namespace {

// May be given several times; skewTables() takes all its values together.
constexpr OptionSpec OPTIONS[] = {{"--skew", true, true}};

// The skew tables to check: those given, else every one of the folder.
std::vector<std::string> skewTables(const ParsedArgs& args) {
    // Tables named by the user are taken as they are, without the test of kind below, so a table
    // that was put aside can still be checked by naming it.
    if (args.has("--skew")) return args.values("--skew");
    std::vector<std::string> tables;
    for (const std::string& name : folderNames()) {
        std::optional<TableName> kind = tableNamed(name);
        // Passes over names that are no table's, tables of other kinds and skew tables put aside.
        // An empty list is no error: the points are then checked alone.
        if (kind && kind->kind == TableKind::Skew && !kind->putAside) tables.push_back(name);
    }
    return tables;
}

// Appends to `table.rows`, so the caller hands in a newly made table. On false the table is not
// complete and must not be checked.
bool readCheckedTableTold(Streams& streams, const std::string& path, CheckedTable& table) {
    std::vector<kyt::TableRow> rows;
    if (!readSkewTableTold(streams, path, table.road, rows)) return false;
    table.name = path;
    for (kyt::TableRow row : rows) {
        // Brings each row to the full number of columns, so that the indexes below stay inside a
        // row read with fewer cells. The row is a copy, taken because it is changed here.
        row.resize(SKEW_COLUMNS);
        table.rows.push_back(
            {row[SKEW_COL_CHAINAGE].d, static_cast<std::uint16_t>(row[SKEW_COL_LEFT].u),
             static_cast<std::uint16_t>(row[SKEW_COL_CENTRE].u),
             static_cast<std::uint16_t>(row[SKEW_COL_RIGHT].u), row[SKEW_COL_BAND].d});
    }
    return true;
}

// Reads the database and all tables before checking, so trouble with any of them ends the command
// with no findings written.
int runCheck(const ParsedArgs& args, Streams& streams) {
    std::string path;
    if (!jobDatabasePath(streams, path)) return EXIT_TROUBLE;
    // The records a piece at a time into one array, reserved at once.
    std::vector<PointRecord> records;
    {
        DatabaseStream db;
        if (!db.openTold(streams, path)) return EXIT_TROUBLE;
        // Only saves regrowing the array; the insert below still grows it if more records come
        // than were counted at opening.
        records.reserve(db.recordsAtOpen());
        for (auto piece = db.next(streams); !piece.empty(); piece = db.next(streams)) {
            records.insert(records.end(), piece.begin(), piece.end());
        }
        // An empty piece ends the loop both at the end of the database and on a failed read, and
        // only this test tells them apart. Without it a partly read database would be checked as
        // if whole, and sections would be reported for points that were merely not read.
        if (db.failed()) return EXIT_TROUBLE;
    }
    std::vector<CheckedTable> tables;
    for (const std::string& name : skewTables(args)) {
        tables.emplace_back();
        // The reference from back() is used for this call only, since the next emplace_back() may
        // move the tables.
        if (!readCheckedTableTold(streams, name, tables.back())) return EXIT_TROUBLE;
    }
    const std::vector<Finding> findings = checkJob(records, tables);
    // Findings alone go to the output, so it stays plain CSV; the summary is told separately.
    streams.out << findingsCsv(findings);
    std::string checked = countedText(records.size(), "point");
    for (const CheckedTable& table : tables) checked += ", " + table.name;
    tell(streams, path + ": " + checked + ": " +
                      (findings.empty() ? std::string("nothing found")
                                        : countedText(findings.size(), "finding")));
    return findings.empty() ? EXIT_DONE : EXIT_FOUND;
}

}  // namespace

// The two zeros after the options are the least and most operands: tables are named through --skew
// only.
const Subcommand CHECK_COMMAND = {
    "check",
    "look over the job's points and skew sections for mistakes",
    "svjob check [--skew TABLE]...",
    "Looks over the point database and the skew tables (every skewN of the\n"
    "folder, or those given) for the mistakes that cost a day in the field,\n"
    "and writes a CSV line check,road,item,what,where for each finding:\n"
    "\n"
    "  duplicate    a point number that an earlier record has too (a skew\n"
    "               section names its points by number)\n"
    "  missing      a section's point that is not in the database\n"
    "  coincide     two of a section's points in the same place\n"
    "  section      a section that fails Run Snap's own checks (its centre\n"
    "               not between its ends, or off the line by more than the band)\n"
    "  off section  a point of road N that no section of skewN takes\n"
    "  overlap      a section whose band overlaps another's of its table\n"
    "  chainage     a chainage of 16384 or more, where the stored float's step\n"
    "               exceeds a millimetre\n"
    "\n"
    "Records count from 0, rows from 1. A summary goes to standard error.\n"
    "\n"
    "Exit status: 0 nothing found, 1 something found, 2 a usage error or a file\n"
    "that cannot be read.\n",
    OPTIONS,
    0,
    0,
    runCheck,
};

}  // namespace svjob
