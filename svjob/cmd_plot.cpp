// svjob plot: the job's points and skew sections as an SVG picture.
#include <optional>
#include <ostream>
#include <utility>

#include "svjob/database_guard.h"
#include "svjob/database_stream.h"
#include "svjob/job_crs_file.h"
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
    // North up whichever of x and y holds the easting.
    JobCrs crs;
    if (!readJobCrsTold(streams, crs)) return EXIT_TROUBLE;
    std::string database;
    if (!jobDatabasePath(streams, database)) return EXIT_TROUBLE;
    PlotInput input;
    input.title = database + (road ? ", road " + std::to_string(*road) : std::string());
    // The database a piece at a time: the plot keeps the places it draws,
    // never the records.
    // The place of every point number (a megabyte) only where sections are drawn.
    const std::vector<std::string> skewTables = args.values("--skew");
    std::optional<PointPlaces> places;
    if (!skewTables.empty()) places.emplace();
    {
        DatabaseStream db;
        if (!db.openTold(streams, database)) return EXIT_TROUBLE;
        input.points.reserve(db.recordsAtOpen());
        for (auto piece = db.next(streams); !piece.empty(); piece = db.next(streams)) {
            for (const PointRecord& record : piece) {
                if (places) places->note(record);
                if (road && record.roadNo() != *road) continue;
                const GridPoint at = gridPoint(record, crs);
                input.points.push_back({at.easting, at.northing, record.roadNo()});
            }
        }
        if (db.failed()) return EXIT_TROUBLE;
    }
    // Sections are placed by any point of the database, as Run Snap finds them.
    std::vector<ExportSection> sections;
    for (const std::string& table : skewTables) {
        if (!readSkewSectionsTold(streams, table, *places, sections, "the section is not drawn"))
            return EXIT_TROUBLE;
    }
    for (const ExportSection& section : sections) {
        PlotSection drawn = section.place;
        if (crs.eastingIsY) {
            std::swap(drawn.leftX, drawn.leftY);
            std::swap(drawn.centreX, drawn.centreY);
            std::swap(drawn.rightX, drawn.rightY);
        }
        input.sections.push_back(drawn);
    }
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
    "road with a legend of roads. The easting is x, or y where `svjob crs\n"
    "--easting y` says so.\n"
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
