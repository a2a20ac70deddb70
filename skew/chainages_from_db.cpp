// "Chainages from DB" (see chainages_from_db.h). The database is only read:
// every row whose Center Pt matches a record takes that record's chainage,
// so with a point number held twice the later record wins.
#include "skew/chainages_from_db.h"

#include <cstdint>
#include <vector>

#include "common/command_summary.h"
#include "common/database_lock.h"
#include "common/prompts.h"
#include "jobdata/point_walk.h"
#include "kytables/termination.h"
#include "skew/skew_globals.h"
#include "skew/skew_job.h"

namespace {

void dbMessage(const char* text) {
    showMessage(4, 40, 20, 5, {text, "Hit a key to abort snap"}, WAIT_FIELD);
}

// `filled` notes, per row, that its chainage was taken.
void takeChainage(const PointRecord& record, std::vector<bool>& filled) {
    for (skewTable.curRow = skewTable.firstRow; skewTable.curRow < skewTable.endRow;
         ++skewTable.curRow) {
        const auto row = static_cast<std::int16_t>(skewTable.curRow);
        if (cellUnsigned(skewTable, SKEW_COL_CENTRE, row) == record.pointNo()) {
            setCellDouble(skewTable, static_cast<double>(record.chainage()), SKEW_COL_CHAINAGE,
                          row);
            filled[static_cast<std::size_t>(skewTable.curRow - skewTable.firstRow)] = true;
        }
    }
}

long long countFilled(const std::vector<bool>& filled) {
    long long count = 0;
    for (bool f : filled) count += f ? 1 : 0;
    return count;
}

}  // namespace

void chainagesFromDb() {
    const JobParams params = readSkewJobParams();
    // Read only: other readers may share the database, a writer may not.
    FileLock dbLock;
    if (!lockDatabaseForCommand(params, LockKind::Shared, dbLock)) {
        showSummary(abandonedSummary("Chainages from DB", "table unchanged"));
        return;
    }
    PointDb db;
    if (!db.open(params)) {
        dbMessage("Can't open database");
        showSummary(abandonedSummary("Chainages from DB", "table unchanged"));
        return;
    }
    // Counters a program may have set out of range are brought back first,
    // so the walk never leaves the rows.
    skewTable.clampCounters();
    PointDbSource source(db);
    // A request to end the program stops the walk between two records.
    PointWalk walk(
        source, [] { skewLayout.progress("."); }, kyt::terminationRequested);
    std::vector<bool> filled(static_cast<std::size_t>(skewTable.endRow - skewTable.firstRow));
    const PassEnd end =
        walk.pass(PROGRESS_EVERY, [&](const PointRecord& record) { takeChainage(record, filled); });
    db.close();
    const long long rows = static_cast<long long>(filled.size());
    if (end == PassEnd::ReadError) {
        dbMessage("Error reading database");
        showSummary(chainagesSummary(countFilled(filled), rows, WalkEnd::ReadError));
        return;
    }
    skewEditor.redraw();
    showSummary(chainagesSummary(countFilled(filled), rows, WalkEnd::Complete));
}
