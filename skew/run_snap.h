// "Run Snap": places the job's points on the skew sections. A first pass
// over the point database finds every section's three points; when every
// section passes its checks, a second pass writes the section's chainage,
// the offset from its centre point and, on request, a road number into
// every point that lies on a section.
#pragma once

#include <cstdint>
#include <string>

#include "jobdata/point_walk.h"
#include "jobdata/road.h"

// The menu handler.
void runSnap();

// The road to allocate that leaves the points' roads as they are.
constexpr RoadNo KEEP_ROADS = -1;

// Asks, for all roads, whether to write a road number into the points
// taken: the road, or KEEP_ROADS.
RoadNo askRoadToAllocate();

enum class SnapEnd {
    Complete,         // both passes ran
    Abandoned,        // a fault was told; nothing was written
    SecondPassError,  // a read failed after records had been rewritten
    Stopped,          // a request to end the program stopped a pass between records
    WriteError,       // rewritten records could not be written back
};

// What the second pass changed.
struct SnapCounts {
    long long points = 0;    // records rewritten
    long long sections = 0;  // sections that took at least one of them
};

// Steps of the run from the working entries to the end of the second pass,
// on the rows of skewTable, with progress marks on skewLayout. The source
// is left open. `counts`, when given, receives what was written.
SnapEnd snapSections(RecordSource& db, RoadNo roadToAllocate, SnapCounts* counts = nullptr);

// After a read error in the second pass the database (at dbPath) has been
// changed: tells the user and ends the program through its end routine,
// which saves the table and reports that Run Snap ran. Any other end
// returns.
void endAfterSnap(SnapEnd end, const std::string& dbPath);
