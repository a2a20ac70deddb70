// The command frame of snap_chainages: job parameters, database, scan,
// progress marks and the console notices of its failures.
#include "snap/command_frame.h"

#include "common/database_lock.h"
#include "common/db_write_failure.h"
#include "common/jobparams.h"
#include "common/prompts.h"
#include "kytables/command_stop.h"
#include "kytables/kytables.h"
#include "snap/snap_globals.h"

namespace {

// This program also stops on a read error (and names the wrong file in it).
constexpr JobParamsNotices JOB_PARAMS_NOTICES = {"\x1b[2J\n\tUnable to open 'kyprm.dat'",
                                                 "\x1b[2J\n\tUnable to read 'kyprm.h'"};

}  // namespace

PointCommandEnd runPointCommand(const char* undoCommand, const PointAction& action) {
    // Ends the program itself when "kyprm.dat" cannot be used.
    const JobParams params = readJobParams(JOB_PARAMS_NOTICES);
    // Both commands rewrite records: no other program may use the database
    // meanwhile.
    PointCommandEnd result;
    FileLock dbLock;
    if (!lockDatabaseForCommand(params, LockKind::Exclusive, dbLock)) return result;

    PointDb db;
    if (!db.open(params, undoCommand)) {
        consoleWrite("\x1b[2J");
        consoleNotice("\n\n\n\tCant open database");
        return result;
    }
    result.opened = true;
    const std::int16_t rowCount = snapTable.rowCount();

    PointDbSource source(db);
    // A request to end the program, or Esc typed, stops the walk between two
    // records; what was changed before is written back all the same. On a
    // request to end the end routine then saves the table.
    PointWalk walk(
        source, [] { snapLayout.progress("."); }, kyt::commandStopRequested);
    const PassEnd end = walk.pass(PROGRESS_EVERY, [&](PointRecord& record) {
        if (record.roadNo() == currentRoad) action(walk, record, rowCount);
    });
    // Closing fsyncs what was written, so the journal can take it back.
    const bool written = db.close();
    if (end == PassEnd::ReadError) consoleNotice("\x1b[2J\n\n\n\tError reading database");
    if (!written) dbWriteFailureNotice(db.writeFailure());
    result.readError = end == PassEnd::ReadError;
    result.stopped = end == PassEnd::Stopped && kyt::commandStoppedByUser();
    result.writeError = !written;
    result.rewritten = walk.recordsRewritten();
    return result;
}
