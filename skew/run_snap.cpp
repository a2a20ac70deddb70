// "Run Snap" (see run_snap.h): the road question, the two passes over the
// point database and the checks between them.
#include "skew/run_snap.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "common/command_summary.h"
#include "common/database_lock.h"
#include "common/db_write_failure.h"
#include "common/end_report.h"
#include "common/program_end.h"
#include "common/prompts.h"
#include "kytables/command_stop.h"
#include "skew/skew_globals.h"
#include "skew/skew_job.h"
#include "skew/snap_run.h"

namespace {

// Carries the snap command from the menu to its final message. The road question comes first, then
// the exclusive lock, the database and the two passes, which SnapRun performs on any record
// source. The SnapEnd that comes back, together with the result of closing the database, decides
// what the user is told and whether the program goes on.
constexpr const char* ABORT_TEXT = "Hit a key to abort snap";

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
        // An empty answer leaves KEEP_ROADS, and so does -1, which is the same value. 70000 is out
        // of range and keeps the roads too, where a bare cast would give road 4464.
        if (typed[0] != '\0' && value >= INT16_MIN && value <= INT16_MAX) {
            road = static_cast<RoadNo>(value);
        }
    }
    return road;
}

SnapEnd snapSections(RecordSource& db, RoadNo roadToAllocate, SnapCounts* counts) {
    SnapRun run(db, roadToAllocate);
    const SnapEnd end = run.run();
    // Copied whatever the end was, so a stopped run still reports the records it rewrote.
    if (counts != nullptr) *counts = run.counts();
    return end;
}

void runSnap() {
    const JobParams params = readSkewJobParams();
    // Asked before the lock is taken, so the database is not held while the user thinks.
    const RoadNo roadToAllocate = currentRoad == ALL_ROADS ? askRoadToAllocate() : KEEP_ROADS;
    FileLock dbLock;
    if (!lockDatabaseForCommand(params, LockKind::Exclusive, dbLock)) {
        showSummary(abandonedSummary("Run Snap", "nothing written"));
        return;
    }
    // Set before the open: even a database that can't be opened makes endSkewSections exit with 1.
    snapStarted = 1;
    PointDb db;
    if (!db.open(params, "skew_sections Run Snap")) {
        showMessage(4, 40, 20, 5, {"Can't open database", ABORT_TEXT}, WAIT_FIELD);
        showSummary(abandonedSummary("Run Snap", "nothing written"));
        return;
    }
    PointDbSource source(db);
    SnapCounts counts;
    const SnapEnd end = snapSections(source, roadToAllocate, &counts);
    // Closing fsyncs what was written, so the journal can take it back.
    const bool written = db.close();
    if (!written) showDbWriteFailureBox(db.writeFailure());
    // Must follow the close, as a SecondPassError ends the program in here and the summaries below
    // are not reached.
    endAfterSnap(end, jobFilePath(params, "db"));
    if (end == SnapEnd::Complete && written) {
        showSummary(skewSnapSummary(counts.points, counts.sections));
    }
    if (end == SnapEnd::Abandoned) showSummary(abandonedSummary("Run Snap", "nothing written"));
    if (end == SnapEnd::Stopped && written && kyt::commandStoppedByUser()) {
        showSummary(pointsWrittenSummary("Run Snap", counts.points, WalkEnd::Stopped));
    }
}

void endAfterSnap(SnapEnd end, const std::string& dbPath) {
    if (end != SnapEnd::SecondPassError) return;
    consoleNotice("\x1b[2J\n\n\n\tError reading database");
    setEndCause("error reading the point database " + fullPath(dbPath));
    endProgram();
}
