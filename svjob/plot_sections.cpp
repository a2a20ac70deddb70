// Placing skew sections by their points.
#include "svjob/plot_sections.h"

#include <optional>

#include "jobdata/table_format_types.h"
#include "jobdata/table_layouts.h"

namespace svjob {
namespace {

// Turns the rows of a skew table into sections with coordinates, looking up each row's three point
// numbers in a PointPlaces filled from the records beforehand. A row becomes a section only when
// its three points are found. `sections` and `rows` grow together, so one index names a section
// and its table row in both.
struct Place {
    double x, y;
};

}  // namespace

PointPlaces placesOf(const std::vector<PointRecord>& records) {
    PointPlaces places;
    for (const PointRecord& record : records) places.note(record);
    return places;
}

PlacedSections placeSections(const std::vector<kyt::TableRow>& skewRows,
                             const PointPlaces& places) {
    PlacedSections placed;
    for (std::size_t i = 0; i < skewRows.size(); ++i) {
        kyt::TableRow row = skewRows[i];
        // Resized on a copy, so that a short row still has the columns indexed below.
        row.resize(SKEW_COLUMNS);
        std::optional<Place> at[3];
        bool complete = true;
        for (std::size_t k = 0; k < 3; ++k) {
            const std::uint16_t pointNo = row[SKEW_COL_LEFT + k].u;
            Place found{};
            if (!places.find(pointNo, found.x, found.y)) {
                // The loop goes on after a miss, so a row lacking two points is told twice.
                placed.unplaced.push_back("row " + std::to_string(i + 1) + ": point " +
                                          std::to_string(pointNo) + " is not in the database");
                complete = false;
            } else {
                at[k] = found;
            }
        }
        if (!complete) continue;
        placed.sections.push_back({row[SKEW_COL_CHAINAGE].d, at[0]->x, at[0]->y, at[1]->x, at[1]->y,
                                   at[2]->x, at[2]->y, row[SKEW_COL_BAND].d});
        placed.rows.push_back(i + 1);
    }
    return placed;
}

}  // namespace svjob
