// "Chainages from DB" (see chainages_from_db.h). The database is only read:
// every row whose Center Pt matches a record takes that record's chainage,
// so with a point number held twice the later record wins.
#include "skew/chainages_from_db.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "common/command_summary.h"
#include "common/database_lock.h"
#include "common/prompts.h"
#include "jobdata/point_walk.h"
#include "kytables/command_stop.h"
#include "skew/point_number_index.h"
#include "skew/skew_globals.h"
#include "skew/skew_job.h"

namespace {

void dbMessage(const char* text) {
    showMessage(4, 40, 20, 5, {text, "Hit a key to abort snap"}, WAIT_FIELD);
}

// The rows by their Center Pt, read once: the command writes only the
// Chainage column.
PointNumberIndex centreIndex() {
    std::vector<SectionRow> rows;
    for (std::int32_t row = skewTable.firstRow; row < skewTable.endRow; ++row) {
        SectionRow section;
        section.centre = cellUnsigned(skewTable, SKEW_COL_CENTRE, static_cast<std::int16_t>(row));
        rows.push_back(section);
    }
    return PointNumberIndex(rows, SectionPoints::CentreOnly);
}

// Every row whose Center Pt is the record's point takes its chainage, and
// `filled` notes it; the row walk leaves skewTable.curRow at the end of the
// rows.
void takeChainage(const PointNumberIndex& index, const PointRecord& record,
                  std::vector<bool>& filled) {
    for (const std::uint32_t row : index.rowsNaming(record.pointNo())) {
        filled[row] = true;
        const auto cellRow =
            static_cast<std::int16_t>(skewTable.firstRow + static_cast<std::int32_t>(row));
        setCellDouble(skewTable, static_cast<double>(record.chainage()), SKEW_COL_CHAINAGE,
                      cellRow);
    }
    skewTable.curRow = std::max(skewTable.firstRow, skewTable.endRow);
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
    // A request to end the program, or Esc typed, stops the walk between two
    // records.
    PointWalk walk(
        source, [] { skewLayout.progress("."); }, kyt::commandStopRequested);
    const PointNumberIndex index = centreIndex();
    std::vector<bool> filled(static_cast<std::size_t>(skewTable.endRow - skewTable.firstRow));
    const PassEnd end = walk.pass(
        PROGRESS_EVERY, [&](const PointRecord& record) { takeChainage(index, record, filled); });
    db.close();
    const long long rows = static_cast<long long>(filled.size());
    if (end == PassEnd::ReadError) {
        dbMessage("Error reading database");
        showSummary(chainagesSummary(countFilled(filled), rows, WalkEnd::ReadError));
        return;
    }
    skewEditor.redraw();
    const bool stopped = end == PassEnd::Stopped && kyt::commandStoppedByUser();
    showSummary(chainagesSummary(countFilled(filled), rows,
                                 stopped ? WalkEnd::Stopped : WalkEnd::Complete));
}
