// svjob plot: the job's points and skew sections as an SVG picture.
#include <algorithm>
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

// Collects points and sections into one PlotInput, draws it as a single SVG text and writes that
// text out only when it is complete. runPlot reads the database first, because addSkewTable needs
// its records to place the sections of each table. Any table that cannot be used ends the run
// before output begins, so a failed run leaves neither half a picture on the output stream nor a
// changed file.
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
    const std::string title = database + (road ? ", road " + std::to_string(*road) : std::string());
    // The database is read twice under one lock, a piece at a time: first
    // for the extent of the points, the roads and the places of the points
    // the sections name, then for the dots. The plot keeps no records.
    const std::vector<std::string> skewTables = args.values("--skew");
    // The place of every point number (a megabyte) only where sections are drawn.
    std::optional<PointPlaces> places;
    if (!skewTables.empty()) places.emplace();
    DatabaseStream db;
    if (!db.openTold(streams, database)) return EXIT_TROUBLE;
    const auto drawnPoint = [&](const PointRecord& record) {
        const GridPoint at = gridPoint(record, crs);
        return PlotPoint{at.easting, at.northing, record.roadNo()};
    };
    PlotPoints points;
    for (auto piece = db.next(streams); !piece.empty(); piece = db.next(streams)) {
        for (const PointRecord& record : piece) {
            if (places) places->note(record);
            if (road && record.roadNo() != *road) continue;
            points.add(drawnPoint(record));
        }
    }
    if (db.failed()) return EXIT_TROUBLE;
    // Sections are placed by any point of the database, as Run Snap finds them.
    std::vector<ExportSection> read;
    for (const std::string& table : skewTables) {
        if (!readSkewSectionsTold(streams, table, *places, read, "the section is not drawn"))
            return EXIT_TROUBLE;
    }
    std::vector<PlotSection> sections;
    for (const ExportSection& section : read) {
        PlotSection drawn = section.place;
        if (crs.eastingIsY) {
            std::swap(drawn.leftX, drawn.leftY);
            std::swap(drawn.centreX, drawn.centreY);
            std::swap(drawn.rightX, drawn.rightY);
        }
        sections.push_back(drawn);
    }
    // To standard output a piece at a time; a file is written whole, atomically.
    const std::optional<std::string> output = args.value("-o");
    std::string whole;
    OutputPieces out(streams.out);
    std::string& svg = output ? whole : out.text();
    PlotWriter writer(svg, points, title, sections);
    // The records of the first pass, no more: the legend has counted them.
    std::size_t left = db.recordsRead();
    db.rewind();
    for (auto piece = db.next(streams); !piece.empty() && left > 0; piece = db.next(streams)) {
        for (const PointRecord& record : piece.first(std::min(left, piece.size()))) {
            if (road && record.roadNo() != *road) continue;
            writer.point(drawnPoint(record));
            if (!output) out.done();
        }
        left -= std::min(left, piece.size());
    }
    if (db.failed()) return EXIT_TROUBLE;
    writer.finish();
    if (!output) return EXIT_DONE;
    return writeOutputFileTold(streams, *output, whole) ? EXIT_DONE : EXIT_TROUBLE;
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
