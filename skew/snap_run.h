// One run of "Run Snap" from the working entries to the end of the second
// pass (see run_snap.h): the first pass over the database, the checks of
// the sections, the second pass. The rows are read once; a record of the
// first pass is looked at only by the rows that name its point, a point of
// the second pass only by the rows whose lens box holds it, its placements
// worked out for all records at once before the second pass walks them
// (see placements_ahead.h): the walk's marks, stop checks, rewrites and
// notices stay those of one record after another.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "jobdata/point_walk.h"
#include "jobdata/section_check.h"
#include "jobdata/section_grid.h"
#include "kytables/command_stop.h"
#include "skew/placements_ahead.h"
#include "skew/point_number_index.h"
#include "skew/run_snap.h"

// Points tested by a row (the row's box holds them) per part, at least, when
// the placements are worked out at once: fewer are not worth a thread's
// start and the memory the placements take.
constexpr std::size_t SNAP_TESTS_PER_PART = 8192;

// How a run stops between records and splits its work; tests choose others.
struct SnapRunSettings {
    // A request to end the program, or Esc typed, stops a pass between two
    // records; on a request to end the end routine then saves the table.
    StopCheck stopRequested = kyt::commandStopRequested;
    std::size_t testsPerPart = SNAP_TESTS_PER_PART;
};

class SnapRun {
public:
    SnapRun(RecordSource& db, RoadNo roadToAllocate, SnapRunSettings settings = {});
    virtual ~SnapRun() = default;
    SnapRun(const SnapRun&) = delete;
    SnapRun& operator=(const SnapRun&) = delete;

    SnapEnd run();
    // What the second pass wrote so far.
    SnapCounts counts() const;

protected:
    // The first pass's work on one record: its coordinates into the points
    // of the rows that name it.
    virtual void notePoints(const PointRecord& record);
    // The second pass's work on one point: every row that takes it, in row
    // order, writes it.
    virtual void placePoints(PointRecord& record);

    // What the answer of the section in `row` for the point does: a
    // notice, or the point written with the section's chainage and offset.
    void takePoint(std::size_t row, const PointTake& take, PointRecord& record);
    // Where a walk over all rows leaves skewTable.curRow.
    static void afterRowWalk();

    const std::vector<SectionRow>& rows() const { return rows_; }
    std::vector<SectionWork>& work() { return work_; }

private:
    bool firstPass();
    bool anyMissing();
    bool anyFaultySection();
    SnapEnd secondPass();

    PointWalk walk_;  // both passes: one count of read attempts
    RoadNo road_;
    std::vector<SectionRow> rows_;
    std::vector<SectionWork> work_;
    std::vector<bool> sectionTook_;            // per row: a point was written on it
    bool stopped_ = false;                     // a request to end the program stopped a pass
    std::optional<PointNumberIndex> numbers_;  // during the first pass
    std::optional<SectionGrid> grid_;          // during the second pass
    std::vector<double> lineLengths_;          // during the second pass
    std::size_t testsPerPart_;
    std::optional<PlacementsAhead> ahead_;
    std::size_t secondPassRecords_ = 0;  // records the second pass handed out
};
