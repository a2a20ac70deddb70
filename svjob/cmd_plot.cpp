// svjob plot: the job's points and skew sections as an SVG picture.
#include <ostream>

#include "svjob/database_guard.h"
#include "svjob/point_export.h"
#include "svjob/point_file.h"
#include "svjob/skew_table_read.h"
#include "svjob/subcommand.h"
#include "svjob/svg_plot.h"

namespace svjob {
namespace {

constexpr OptionSpec OPTIONS[] = {
    {"--road", true, false}, {"--skew", true, true}, {"-o", true, false}};

int runPlot(const ParsedArgs& args, Streams& streams) {
    std::optional<std::int16_t> road;
    if (!readRoadOption(streams, args.value("--road"), road)) return EXIT_TROUBLE;
    std::string database, bytes;
    if (!jobDatabasePath(streams, database) || !readDatabaseTold(streams, database, bytes)) {
        return EXIT_TROUBLE;
    }
    const PointFile file = splitPointFile(bytes);
    PlotInput input;
    input.title = database + (road ? ", road " + std::to_string(*road) : std::string());
    for (const PointRecord& record : recordsOfRoad(file.records, road)) {
        input.points.push_back({record.x(), record.y(), record.roadNo()});
    }
    // Sections are placed by any point of the database, as Run Snap finds them.
    std::vector<ExportSection> sections;
    for (const std::string& table : args.values("--skew")) {
        if (!readSkewSectionsTold(streams, table, file.records, sections,
                                  "the section is not drawn"))
            return EXIT_TROUBLE;
    }
    for (const ExportSection& section : sections) input.sections.push_back(section.place);
    const std::string svg = plotSvg(input);
    std::optional<std::string> output = args.value("-o");
    if (!output) {
        streams.out << svg;
        return EXIT_DONE;
    }
    if (!writeOutputFileTold(streams, *output, svg)) return EXIT_TROUBLE;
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
