// The sections of a skew table placed by the points of the database, as
// the plot draws them.
#pragma once

#include <string>
#include <vector>

#include "jobdata/pointdb.h"
#include "jobdata/table_format_types.h"
#include "svjob/svg_plot.h"

namespace svjob {

struct PlacedSections {
    std::vector<PlotSection> sections;
    std::vector<std::size_t> rows;      // the row of each section, counted from 1
    std::vector<std::string> unplaced;  // "row N: point P is not in the database"
};

// Each row's left, centre and right point found by number; as Run Snap
// does, the last record of a number gives its place. A row with a point
// that no record holds is not drawn and is told instead (rows count from 1,
// as the editor's "Row N of M" does).
PlacedSections placeSections(const std::vector<kyt::TableRow>& skewRows,
                             const std::vector<PointRecord>& records);

}  // namespace svjob
