// "Chainages from DB" (see chainages_from_db.h). The database is only read:
// every row whose Center Pt matches a record takes that record's chainage,
// so with a point number held twice the later record wins.
#include "skew/chainages_from_db.h"

#include <cstdint>

#include "common/jobparams.h"
#include "common/prompts.h"
#include "jobdata/pointdb.h"
#include "kytables/termination.h"
#include "skew/skew_globals.h"

namespace {

constexpr std::uint16_t MARK_EVERY = 20;

void dbMessage(const char* text) {
    showMessage(4, 40, 20, 5, {text, "Hit a key to abort snap"}, WAIT_FIELD);
}

void takeChainage(const PointRecord& record) {
    for (skewTable.curRow = skewTable.firstRow; skewTable.curRow < skewTable.endRow;
         ++skewTable.curRow) {
        const auto row = static_cast<std::int16_t>(skewTable.curRow);
        if (cellUnsigned(skewTable, SKEW_COL_CENTRE, row) == record.pointNo()) {
            setCellDouble(skewTable, static_cast<double>(record.chainage()), SKEW_COL_CHAINAGE,
                          row);
        }
    }
}

}  // namespace

void chainagesFromDb() {
    const JobParams params = readJobParams(JobParamsUser::SkewSections);
    PointDb db;
    if (!db.open(params)) {
        dbMessage("Can't open database");
        return;
    }
    // Counters a program may have set out of range are brought back first,
    // so the walk never leaves the rows.
    skewTable.clampCounters();
    std::uint16_t readCount = 0;
    PointRecord record;
    // A request to end the program stops the walk between two records.
    while (!kyt::terminationRequested()) {
        const ReadOutcome outcome = db.readNext(record);
        ++readCount;
        if (readCount % MARK_EVERY == 0) skewLayout.progress(".");
        if (outcome == ReadOutcome::End) break;
        if (outcome == ReadOutcome::Error) {
            db.close();
            dbMessage("Error reading database");
            return;
        }
        takeChainage(record);
    }
    db.close();
    skewEditor.redraw();
}
