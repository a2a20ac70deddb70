// svjob table: a table file's rows as CSV.
#include <ostream>

#include "svjob/subcommand.h"
#include "svjob/table_kinds.h"

namespace svjob {
namespace {

// Finds the kind of a table from its file name, reads the rows by that kind and writes them as
// CSV. The same TableKindInfo serves the reading, the problem message and the CSV, so the header
// always belongs to the columns that were read. Nothing is written to the output stream until the
// whole table has loaded.
constexpr OptionSpec OPTIONS[] = {{"--format", true, false}};

int runTable(const ParsedArgs& args, Streams& streams) {
    const std::string format = args.value("--format").value_or("csv");
    if (format != "csv") {
        tell(streams, "--format " + format + ": the only format is csv");
        return EXIT_TROUBLE;
    }
    const std::string& path = args.operands[0];
    // The name alone decides the kind, so a table copied to a name of another form is refused
    // before it is opened, whatever it holds.
    std::optional<TableName> name = tableNamed(path);
    if (!name) {
        tell(streams, path +
                          ": not the name of a table file (skewN, snapN, lsextNNN, or one of "
                          "those with .bad)");
        return EXIT_TROUBLE;
    }
    const TableKindInfo& info = tableKindInfo(name->kind);
    TableLoad table = readTableFile(path, info);
    // Missing, unreadable and damaged files all end here with status 2; tableLoadProblem puts the
    // difference into words. No rows of a damaged table are written.
    if (table.status != TableLoadStatus::Loaded) {
        tell(streams, path + ": " + tableLoadProblem(info, table));
        return EXIT_TROUBLE;
    }
    streams.out << tableCsv(info, table.rows);
    return EXIT_DONE;
}

}  // namespace

const Subcommand TABLE_COMMAND = {
    "table",
    "write a table file's rows as CSV",
    "svjob table FILE [--format csv]",
    "Writes the rows of a table file to standard output as CSV, with a header\n"
    "named after the table's kind:\n"
    "\n"
    "  skewN     chainage,left,centre,right,band_width\n"
    "  snapN     from,to,interval,band_width\n"
    "  lsextNNN  from_chainage,to_chainage,chainage_interval\n"
    "\n"
    "The kind is told by the file's name; a NAME.bad file (a damaged table\n"
    "that a program put aside) is read as the kind of NAME. Values are written\n"
    "as the table file holds them. A damaged file is reported, never renamed.\n"
    "\n"
    "Exit status: 0 written, 2 a usage error, or a file that is missing,\n"
    "cannot be read or is damaged.\n",
    OPTIONS,
    1,
    1,
    runTable,
};

}  // namespace svjob
