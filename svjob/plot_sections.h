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

// Where each point number lies: the last record of a number gives its
// place, as Run Snap finds it. A megabyte, however many records there are.
class PointPlaces {
public:
    PointPlaces() : x_(65536), y_(65536), known_(65536, false) {}
    void note(const PointRecord& record) {
        x_[record.pointNo()] = record.x();
        y_[record.pointNo()] = record.y();
        known_[record.pointNo()] = true;
    }
    bool find(std::uint16_t pointNo, double& x, double& y) const {
        if (!known_[pointNo]) return false;
        x = x_[pointNo];
        y = y_[pointNo];
        return true;
    }

private:
    std::vector<double> x_, y_;
    std::vector<bool> known_;
};

PointPlaces placesOf(const std::vector<PointRecord>& records);

// Each row's left, centre and right point found by number. A row with a point
// that no record holds is not drawn and is told instead (rows count from 1,
// as the editor's "Row N of M" does).
PlacedSections placeSections(const std::vector<kyt::TableRow>& skewRows, const PointPlaces& places);

}  // namespace svjob
