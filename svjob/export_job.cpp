// The band of a section as the exports draw it.
#include "svjob/export_job.h"

#include <cmath>

namespace svjob {

std::vector<GridPoint> bandCorners(const PlotSection& section, const JobCrs& crs) {
    const GridPoint left = gridPoint(section.leftX, section.leftY, crs);
    const GridPoint right = gridPoint(section.rightX, section.rightY, crs);
    const double de = right.easting - left.easting, dn = right.northing - left.northing;
    const double length = std::hypot(de, dn);
    if (!(length > 0.0) || !(section.bandWidth > 0.0) || !std::isfinite(length)) return {};
    // The unit normal of the left-right line, times the band width.
    const double ne = -dn / length * section.bandWidth, nn = de / length * section.bandWidth;
    return {{left.easting + ne, left.northing + nn},
            {right.easting + ne, right.northing + nn},
            {right.easting - ne, right.northing - nn},
            {left.easting - ne, left.northing - nn}};
}

}  // namespace svjob
