// One run of "Run Snap" from the working entries to the end of the second
// pass (see run_snap.h): the first pass over the database, the checks of
// the sections, the second pass. The rows are read once; a record of the
// first pass is looked at only by the rows that name its point, a point of
// the second pass only by the rows whose lens box holds it.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "jobdata/point_walk.h"
#include "skew/point_number_index.h"
#include "skew/run_snap.h"
#include "jobdata/section_check.h"
#include "jobdata/section_grid.h"

class SnapRun {
public:
    SnapRun(RecordSource& db, RoadNo roadToAllocate);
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
};
