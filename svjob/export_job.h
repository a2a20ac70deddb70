// What an export of the job writes: its points in file order, the skew
// sections placed by them, and the CRS and axes they are in.
#pragma once

#include <string>
#include <vector>

#include "jobdata/job_crs.h"
#include "jobdata/pointdb.h"
#include "svjob/svg_plot.h"

namespace svjob {

// A skew section placed by its points: its table, its row (from 1) and its
// places, x and y as the database holds them.
struct ExportSection {
    std::string table;
    std::size_t row = 0;
    PlotSection place;
};

struct ExportJob {
    std::vector<PointRecord> records;
    std::vector<ExportSection> sections;
    JobCrs crs;
};

struct GridPoint {
    double easting = 0.0;
    double northing = 0.0;
};

// A database x, y as easting and northing, as the job's axes say.
inline GridPoint gridPoint(double x, double y, const JobCrs& crs) {
    return crs.eastingIsY ? GridPoint{y, x} : GridPoint{x, y};
}
inline GridPoint gridPoint(const PointRecord& record, const JobCrs& crs) {
    return gridPoint(record.x(), record.y(), crs);
}

// The band of a section: the left-right line moved the band width to
// either side, as a ring of four corners (left+, right+, right-, left-);
// none when the section has no length or no band.
std::vector<GridPoint> bandCorners(const PlotSection& section, const JobCrs& crs);

}  // namespace svjob
