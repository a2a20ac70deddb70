// "Run Snap" (see run_snap.h): the road question, the two passes over the
// point database and the checks between them.
#include "skew/run_snap.h"

#include <cstdint>
#include <vector>

#include "common/command_summary.h"
#include "common/database_lock.h"
#include "common/end_report.h"
#include "common/program_end.h"
#include "common/prompts.h"
#include "kytables/termination.h"
#include "skew/section_check.h"
#include "skew/skew_globals.h"
#include "skew/skew_job.h"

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

// Walks the rows in ascending order with skewTable.curRow, handing each row
// and its working entry to `visit`; never goes past the entries.
template <typename Visit>
void forEachRow(std::vector<SectionWork>& work, Visit visit) {
    for (skewTable.curRow = skewTable.firstRow; skewTable.curRow < skewTable.endRow;
         ++skewTable.curRow) {
        const auto index = static_cast<std::size_t>(skewTable.curRow - skewTable.firstRow);
        if (index >= work.size()) break;
        visit(rowAt(skewTable.curRow), work[index]);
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

class SnapRun {
public:
    SnapRun(RecordSource& db, RoadNo roadToAllocate)
        // A request to end the program stops a pass between two records;
        // the end routine then saves the table.
        : walk_(
              db, [] { skewLayout.progress("."); }, kyt::terminationRequested),
          road_(roadToAllocate) {
        skewTable.clampCounters();
        work_.assign(static_cast<std::size_t>(skewTable.endRow - skewTable.firstRow),
                     SectionWork{});
        sectionTook_.assign(work_.size(), false);
    }

    SnapCounts counts() const {
        SnapCounts c;
        c.points = walk_.recordsRewritten();
        for (bool took : sectionTook_) c.sections += took ? 1 : 0;
        return c;
    }

    SnapEnd run() {
        if (!firstPass()) return stopped_ ? SnapEnd::Stopped : SnapEnd::Abandoned;
        if (anyMissing()) {
            showMessage(4, 40, 22, 7, {ABORT_TEXT}, WAIT_FIELD);
            return SnapEnd::Abandoned;
        }
        if (anyFaultySection()) {
            showMessage(5, 40, 22, 7, {ABORT_TEXT}, WAIT_FIELD);
            return SnapEnd::Abandoned;
        }
        if (!secondPass()) return SnapEnd::SecondPassError;
        return stopped_ ? SnapEnd::Stopped : SnapEnd::Complete;
    }

private:
    PointWalk walk_;  // both passes: one count of read attempts
    RoadNo road_;
    std::vector<SectionWork> work_;
    std::vector<bool> sectionTook_;  // per row: a point was written on it
    bool stopped_ = false;           // a request to end the program stopped a pass

    bool firstPass() {
        const PassEnd end = walk_.pass(PROGRESS_EVERY, [&](const PointRecord& record) {
            forEachRow(work_, [&](const SectionRow& row, SectionWork& work) {
                notePoint(row, work, record.pointNo(), record.x(), record.y());
            });
        });
        if (end == PassEnd::End) return true;
        if (end == PassEnd::Stopped) {
            stopped_ = true;
            return false;
        }
        showMessage(4, 40, 20, 5, {"Error reading database", ABORT_TEXT}, WAIT_FIELD);
        return false;
    }

    bool anyMissing() {
        bool fault = false;
        forEachRow(work_, [&](const SectionRow& row, SectionWork& work) {
            for (const SnapNotice& notice : missingPoints(row, work)) {
                show(notice);
                fault = true;
            }
        });
        return fault;
    }

    bool anyFaultySection() {
        bool fault = false;
        forEachRow(work_, [&](const SectionRow& row, SectionWork& work) {
            const SectionCheck check = checkSection(row, work);
            for (const SnapNotice& notice : check.notices) show(notice);
            fault = fault || check.fault;
        });
        return fault;
    }

    // False on a read error.
    bool secondPass() {
        walk_.rewind();
        const PassEnd end = walk_.pass(SECOND_PASS_MARK_EVERY, [&](PointRecord& record) {
            const double x = record.x();
            const double y = record.y();
            forEachRow(work_, [&](const SectionRow& row, SectionWork& work) {
                if (takePoint(placePoint(row, work, x, y), record)) {
                    sectionTook_[static_cast<std::size_t>(skewTable.curRow - skewTable.firstRow)] =
                        true;
                }
            });
        });
        stopped_ = end == PassEnd::Stopped;
        return end != PassEnd::ReadError;
    }

    // True when the section took the point (and it was written).
    bool takePoint(const PointTake& take, PointRecord& record) {
        if (take.outcome == TakeOutcome::Inconsistent) {
            consoleNotice("\ninternal data error");
            return false;
        }
        if (take.outcome != TakeOutcome::Taken) return false;
        record.setOffset(take.offset);
        record.setChainage(take.chainage);
        if (road_ != KEEP_ROADS) record.setRoadNo(road_);
        walk_.rewrite(record);
        skewLayout.progress(".");
        return true;
    }
};

}  // namespace

RoadNo askRoadToAllocate() {
    RoadNo road = KEEP_ROADS;
    TextWindow ask;
    ask.open(4, 40, 20, 5);
    ask.setLine("Do you wish to set a road number", 0);
    ask.setLine("for calculated points y/[n] ? ", 1);
    ask.show();
    const char* answer = ask.input(5);
    if (answer[0] == 'y' || answer[0] == 'Y') {
        TextWindow number;
        number.open(3, 40, 22, 7);
        number.setLine("Enter road number to allocate ? ", 0);
        number.show();
        const char* typed = number.input(5);
        // A number that is no 16-bit road is never wrapped into another road.
        const long value = atoiValue(typed);
        if (typed[0] != '\0' && value >= INT16_MIN && value <= INT16_MAX) {
            road = static_cast<RoadNo>(value);
        }
    }
    return road;
}

SnapEnd snapSections(RecordSource& db, RoadNo roadToAllocate, SnapCounts* counts) {
    SnapRun run(db, roadToAllocate);
    const SnapEnd end = run.run();
    if (counts != nullptr) *counts = run.counts();
    return end;
}

void runSnap() {
    const JobParams params = readSkewJobParams();
    const RoadNo roadToAllocate = currentRoad == ALL_ROADS ? askRoadToAllocate() : KEEP_ROADS;
    FileLock dbLock;
    if (!lockDatabaseForCommand(params, LockKind::Exclusive, dbLock)) {
        showSummary(abandonedSummary("Run Snap", "nothing written"));
        return;
    }
    snapStarted = 1;
    PointDb db;
    if (!db.open(params)) {
        showMessage(4, 40, 20, 5, {"Can't open database", ABORT_TEXT}, WAIT_FIELD);
        showSummary(abandonedSummary("Run Snap", "nothing written"));
        return;
    }
    PointDbSource source(db);
    SnapCounts counts;
    const SnapEnd end = snapSections(source, roadToAllocate, &counts);
    db.close();
    endAfterSnap(end, jobFilePath(params, "db"));
    if (end == SnapEnd::Complete) showSummary(skewSnapSummary(counts.points, counts.sections));
    if (end == SnapEnd::Abandoned) showSummary(abandonedSummary("Run Snap", "nothing written"));
}

void endAfterSnap(SnapEnd end, const std::string& dbPath) {
    if (end != SnapEnd::SecondPassError) return;
    consoleNotice("\x1b[2J\n\n\n\tError reading database");
    setEndCause("error reading the point database " + fullPath(dbPath));
    endProgram();
}
