// One run of "Run Snap" (see snap_run.h).
#include "skew/snap_run.h"

#include <algorithm>
#include <bit>

#include "common/prompts.h"
#include "jobdata/skew_geometry.h"
#include "skew/skew_globals.h"

namespace {

// The second pass shows a mark at every 5th read attempt of the walk (and
// one after every rewrite).
constexpr std::uint16_t SECOND_PASS_MARK_EVERY = 5;
constexpr const char* ABORT_TEXT = "Hit a key to abort snap";

SectionRow rowAt(std::int32_t row) {
    const auto r = static_cast<std::int16_t>(row);
    SectionRow section;
    section.chainage = cellDouble(skewTable, SKEW_COL_CHAINAGE, r);
    section.left = cellUnsigned(skewTable, SKEW_COL_LEFT, r);
    section.centre = cellUnsigned(skewTable, SKEW_COL_CENTRE, r);
    section.right = cellUnsigned(skewTable, SKEW_COL_RIGHT, r);
    section.band = cellDouble(skewTable, SKEW_COL_BAND, r);
    return section;
}

// The rows from skewTable.firstRow to just below skewTable.endRow, each
// read once: the table does not change while the command runs.
std::vector<SectionRow> readRows() {
    std::vector<SectionRow> rows;
    rows.reserve(static_cast<std::size_t>(std::max(0, skewTable.endRow - skewTable.firstRow)));
    for (std::int32_t row = skewTable.firstRow; row < skewTable.endRow; ++row) {
        rows.push_back(rowAt(row));
    }
    return rows;
}

// Walks the rows in ascending order with skewTable.curRow, handing each row
// and its working entry to `visit`.
template <typename Visit>
void forEachRow(const std::vector<SectionRow>& rows, std::vector<SectionWork>& work, Visit visit) {
    for (skewTable.curRow = skewTable.firstRow; skewTable.curRow < skewTable.endRow;
         ++skewTable.curRow) {
        const auto index = static_cast<std::size_t>(skewTable.curRow - skewTable.firstRow);
        visit(rows[index], work[index]);
    }
}

void show(const SnapNotice& notice) {
    if (notice.console) {
        consoleNotice(notice.texts.front().c_str());
        return;
    }
    const auto lines = static_cast<std::int16_t>(notice.texts.size() + 2);
    if (notice.texts.size() == 2) {
        showMessage(lines, 40, 20, 5, {notice.texts[0].c_str(), notice.texts[1].c_str()},
                    WAIT_FIELD);
    } else {
        showMessage(lines, 40, 20, 5,
                    {notice.texts[0].c_str(), notice.texts[1].c_str(), notice.texts[2].c_str()},
                    WAIT_FIELD);
    }
}

bool sameBits(float a, float b) {
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

}  // namespace

SnapRun::SnapRun(RecordSource& db, RoadNo roadToAllocate, SnapRunSettings settings)
    : walk_(
          db, [] { skewLayout.progress("."); }, settings.stopRequested),
      road_(roadToAllocate),
      testsPerPart_(settings.testsPerPart) {
    skewTable.clampCounters();
    rows_ = readRows();
    work_.assign(rows_.size(), SectionWork{});
    sectionTook_.assign(rows_.size(), false);
    ahead_.emplace(rows_);
}

SnapCounts SnapRun::counts() const {
    SnapCounts counts;
    counts.points = walk_.recordsRewritten();
    for (const bool took : sectionTook_) counts.sections += took ? 1 : 0;
    return counts;
}

SnapEnd SnapRun::run() {
    if (!firstPass()) return stopped_ ? SnapEnd::Stopped : SnapEnd::Abandoned;
    if (anyMissing()) {
        showMessage(4, 40, 22, 7, {ABORT_TEXT}, WAIT_FIELD);
        return SnapEnd::Abandoned;
    }
    if (anyFaultySection()) {
        showMessage(5, 40, 22, 7, {ABORT_TEXT}, WAIT_FIELD);
        return SnapEnd::Abandoned;
    }
    return secondPass();
}

void SnapRun::afterRowWalk() {
    skewTable.curRow = std::max(skewTable.firstRow, skewTable.endRow);
}

// No row that does not name the record's point can take anything from it.
void SnapRun::notePoints(const PointRecord& record) {
    for (const std::uint32_t row : numbers_->rowsNaming(record.pointNo())) {
        notePoint(rows_[row], work_[row], record.pointNo(), record.x(), record.y());
    }
    afterRowWalk();
}

// No row whose lens box does not hold the point can take it.
void SnapRun::placePoints(PointRecord& record) {
    const double x = record.x();
    const double y = record.y();
    if (const auto placed = ahead_->find(secondPassRecords_++, x, y)) {
        if (placed->row != PlacementsAhead::NO_ROW) takePoint(placed->row, placed->take, record);
    } else {
        grid_->forEachCandidate(x, y, [&](std::uint32_t row) {
            takePoint(row, placePointOnLine(rows_[row], work_[row], lineLengths_[row], x, y),
                      record);
        });
    }
    afterRowWalk();
}

bool SnapRun::firstPass() {
    numbers_.emplace(rows_, SectionPoints::All);
    const PassEnd end = walk_.pass(PROGRESS_EVERY, [&](const PointRecord& record) {
        ahead_->note(record);
        notePoints(record);
    });
    numbers_.reset();
    if (end == PassEnd::End) return true;
    if (end == PassEnd::Stopped) {
        stopped_ = true;
        return false;
    }
    showMessage(4, 40, 20, 5, {"Error reading database", ABORT_TEXT}, WAIT_FIELD);
    return false;
}

bool SnapRun::anyMissing() {
    bool fault = false;
    forEachRow(rows_, work_, [&](const SectionRow& row, SectionWork& work) {
        for (const SnapNotice& notice : missingPoints(row, work)) {
            show(notice);
            fault = true;
        }
    });
    return fault;
}

bool SnapRun::anyFaultySection() {
    bool fault = false;
    forEachRow(rows_, work_, [&](const SectionRow& row, SectionWork& work) {
        const SectionCheck check = checkSection(row, work);
        for (const SnapNotice& notice : check.notices) show(notice);
        fault = fault || check.fault;
    });
    return fault;
}

SnapEnd SnapRun::secondPass() {
    std::vector<LensBox> boxes;
    boxes.reserve(work_.size());
    lineLengths_.reserve(work_.size());
    for (std::size_t row = 0; row < work_.size(); ++row) {
        const SectionWork& work = work_[row];
        boxes.push_back(lensBox(rows_[row], work));
        lineLengths_.push_back(pointDistance(work.leftX, work.leftY, work.rightX, work.rightY));
    }
    grid_.emplace(boxes);
    // Every part is done before the walk, whose write-back must be the
    // process's only thread.
    ahead_->workOut(*grid_, rows_, work_, lineLengths_, testsPerPart_);
    walk_.rewind();
    const PassEnd end =
        walk_.pass(SECOND_PASS_MARK_EVERY, [&](PointRecord& record) { placePoints(record); });
    switch (end) {
        case PassEnd::End:
            return SnapEnd::Complete;
        case PassEnd::Stopped:
            return SnapEnd::Stopped;
        case PassEnd::ReadError:
            return SnapEnd::SecondPassError;
        case PassEnd::WriteError:
            break;
    }
    return SnapEnd::WriteError;
}

void SnapRun::takePoint(std::size_t row, const PointTake& take, PointRecord& record) {
    if (take.outcome == TakeOutcome::Inconsistent) {
        // The file holds every rewrite so far before the user is told; when
        // it cannot, the pass ends before its next read.
        if (walk_.writeBack()) consoleNotice("\ninternal data error");
        return;
    }
    if (take.outcome != TakeOutcome::Taken) return;
    // Run again on the database it left, the command takes most points with
    // the bytes they hold.
    if (sameBits(record.offset(), take.offset) && sameBits(record.chainage(), take.chainage) &&
        (road_ == KEEP_ROADS || record.roadNo() == road_)) {
        walk_.rewriteUnchanged();
    } else {
        record.setOffset(take.offset);
        record.setChainage(take.chainage);
        if (road_ != KEEP_ROADS) record.setRoadNo(road_);
        walk_.rewrite(record);
    }
    sectionTook_[row] = true;
    skewLayout.progress(".");
}
