// The command frame of snap_chainages: job parameters, database, scan,
// progress marks and the console notices of its failures.
#include "snap/command_frame.h"

#include "common/jobparams.h"
#include "common/prompts.h"
#include "jobdata/pointdb.h"
#include "kytables/kytables.h"
#include "kytables/termination.h"
#include "snap/snap_globals.h"

void runPointCommand(const PointAction& action) {
    // Ends the program itself when "kyprm.dat" cannot be used.
    const JobParams params = readJobParams(JobParamsUser::SnapChainages);

    PointDb db;
    if (!db.open(params)) {
        consoleWrite("\x1b[2J");
        consoleNotice("\n\n\n\tCant open database");
        return;
    }
    const std::int16_t rowCount = snapTable.rowCount();

    std::uint16_t attempts = 0;
    PointRecord record;
    // A request to end the program stops the walk between two records; the
    // end routine then saves the table.
    while (!kyt::terminationRequested()) {
        const ReadOutcome outcome = db.readNext(record);
        ++attempts;
        if (attempts % PROGRESS_EVERY == 0) {
            snapLayout.progress(".");
        }
        if (outcome == ReadOutcome::End) {
            break;
        }
        if (outcome == ReadOutcome::Error) {
            consoleNotice("\x1b[2J\n\n\n\tError reading database");
            break;
        }
        if (record.roadNo() == currentRoad) {
            action(db, record, rowCount);
        }
    }
    db.close();
}
