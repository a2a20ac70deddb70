// svjob plot: the job's points and skew sections as an SVG picture.
#include <sys/stat.h>

#include <ostream>

#include "jobdata/table_format_disk.h"
#include "svjob/database_guard.h"
#include "svjob/plot_sections.h"
#include "svjob/point_export.h"
#include "svjob/point_file.h"
#include "svjob/subcommand.h"
#include "svjob/svg_plot.h"
#include "svjob/table_kinds.h"

namespace svjob {
namespace {

// Collects points and sections into one PlotInput, draws it as a single SVG text and writes that
// text out only when it is complete. runPlot reads the database first, because addSkewTable needs
// its records to place the sections of each table. Any table that cannot be used ends the run
// before output begins, so a failed run leaves neither half a picture on the output stream nor a
// changed file.
constexpr OptionSpec OPTIONS[] = {
    {"--road", true, false}, {"--skew", true, true}, {"-o", true, false}};

// The sections of one skew table; false (told) when it cannot be read.
bool addSkewTable(Streams& streams, const std::string& path,
                  const std::vector<PointRecord>& records, std::vector<PlotSection>& sections) {
    // The name is checked before the file is opened, since the rows are read by the kind the name
    // gives: a snapN file would otherwise be read with the columns of a skew table.
    std::optional<TableName> name = tableNamed(path);
    if (!name || name->kind != TableKind::Skew) {
        tell(streams, "--skew " + path + ": not the name of a skew table (skewN)");
        return false;
    }
    const TableKindInfo& info = tableKindInfo(TableKind::Skew);
    TableLoad table = readTableFile(path, info);
    if (table.status != TableLoadStatus::Loaded) {
        tell(streams, path + ": " + tableLoadProblem(info, table));
        return false;
    }
    // A row that cannot be placed costs only its own section: it is told, the others are drawn,
    // and the function still returns true, so the exit status can be 0 with sections left out.
    PlacedSections placed = placeSections(table.rows, records);
    for (const std::string& problem : placed.unplaced) {
        tell(streams, path + " " + problem + "; the section is not drawn");
    }
    // Appends, so the sections of repeated --skew options gather in one list in the order the
    // tables were given.
    sections.insert(sections.end(), placed.sections.begin(), placed.sections.end());
    return true;
}

int runPlot(const ParsedArgs& args, Streams& streams) {
    std::optional<std::int16_t> road;
    if (!readRoadOption(streams, args.value("--road"), road)) return EXIT_TROUBLE;
    std::string database, bytes;
    if (!jobDatabasePath(streams, database) || !readDatabaseTold(streams, database, bytes)) {
        return EXIT_TROUBLE;
    }
    const PointFile file = splitPointFile(bytes);
    PlotInput input;
    // The road is named only when one was asked for: with --road 3 the title is the database path
    // followed by ", road 3".
    input.title = database + (road ? ", road " + std::to_string(*road) : std::string());
    for (const PointRecord& record : recordsOfRoad(file.records, road)) {
        input.points.push_back({record.x(), record.y(), record.roadNo()});
    }
    // Sections are placed by any point of the database, as Run Snap finds them.
    for (const std::string& table : args.values("--skew")) {
        if (!addSkewTable(streams, table, file.records, input.sections)) return EXIT_TROUBLE;
    }
    const std::string svg = plotSvg(input);
    std::optional<std::string> output = args.value("-o");
    if (!output) {
        streams.out << svg;
        return EXIT_DONE;
    }
    // The picture replaces a file of its own; a device or FIFO of that name
    // (/dev/null, a pipe) would be renamed over and lost.
    struct stat st;
    // stat follows symbolic links, so a link to a device is refused like the device itself. When
    // stat fails, as for a file that does not exist yet, the run goes on and replaceFile reports
    // what it cannot write.
    if (::stat(output->c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        tell(streams, *output + ": not a regular file; nothing written");
        return EXIT_TROUBLE;
    }
    std::string error;
    if (!kyt::replaceFile(*output, svg, error)) {
        tell(streams, *output + ": " + error);
        return EXIT_TROUBLE;
    }
    return EXIT_DONE;
}

}  // namespace

const Subcommand PLOT_COMMAND = {
    "plot",
    "draw the job's points and skew sections as SVG",
    "svjob plot [--road N] [--skew TABLE]... [-o FILE.svg]",
    "Draws the job as an SVG picture: north up, one scale for both axes,\n"
    "coordinate axes with round-number ticks, every point a dot coloured by its\n"
    "road with a legend of roads.\n"
    "\n"
    "  --road N      only the points of road N\n"
    "  --skew TABLE  also the sections of a skew table (repeatable): each drawn\n"
    "                from its left through its centre to its right point, its\n"
    "                band as a translucent strip, its chainage as a label\n"
    "                (left out where it would cover another one)\n"
    "  -o FILE.svg   write the picture to FILE.svg instead of standard output\n"
    "\n"
    "Exit status: 0 drawn, 2 a usage error or a file that cannot be read or\n"
    "written.\n",
    OPTIONS,
    0,
    0,
    runPlot,
};

}  // namespace svjob
