// The command frame of snap_chainages: job parameters, database, scan,
// progress marks and the console notices of its failures.
#include "snap/command_frame.h"

#include "common/database_lock.h"
#include "common/db_write_failure.h"
#include "common/jobparams.h"
#include "common/prompts.h"
#include "jobdata/pointdb.h"
#include "kytables/command_stop.h"
#include "kytables/kytables.h"

namespace {

// This program also stops on a read error (and names the wrong file in it).
constexpr JobParamsNotices JOB_PARAMS_NOTICES = {"\x1b[2J\n\tUnable to open 'kyprm.dat'",
                                                 "\x1b[2J\n\tUnable to read 'kyprm.h'"};

}  // namespace

struct CommandFrame::Open {
    std::string path;
    FileLock lock;
    PointDb db;
    std::int16_t rowCount = 0;
    PointDbSource source{db};
    // A request to end the program, or Esc typed, stops the walk between two
    // records; what was changed before is written back all the same. On a
    // request to end the end routine then saves the table.
    PointWalk walk{source, [] { snapLayout.progress("."); }, kyt::commandStopRequested};
};

CommandFrame::CommandFrame(const char* undoCommand) {
    // Ends the program itself when "kyprm.dat" cannot be used.
    const JobParams params = readJobParams(JOB_PARAMS_NOTICES);
    // Both commands rewrite records: no other program may use the database
    // meanwhile.
    auto open = std::make_unique<Open>();
    if (!lockDatabaseForCommand(params, LockKind::Exclusive, open->lock)) return;
    if (!open->db.open(params, undoCommand)) {
        consoleWrite("\x1b[2J");
        consoleNotice("\n\n\n\tCant open database");
        return;
    }
    open->path = jobFilePath(params, "db");
    open->rowCount = snapTable.rowCount();
    open_ = std::move(open);
}

CommandFrame::~CommandFrame() = default;

bool CommandFrame::opened() const {
    return open_ != nullptr;
}

const std::string& CommandFrame::databasePath() const {
    return open_->path;
}

std::int16_t CommandFrame::rowCount() const {
    return open_->rowCount;
}

PointWalk& CommandFrame::walk() {
    return open_->walk;
}

PointCommandEnd CommandFrame::close(PassEnd pass) {
    // Closing fsyncs what was written, so the journal can take it back.
    const bool written = open_->db.close();
    if (pass == PassEnd::ReadError) consoleNotice("\x1b[2J\n\n\n\tError reading database");
    if (!written) dbWriteFailureNotice(open_->db.writeFailure());
    PointCommandEnd result;
    result.opened = true;
    result.readError = pass == PassEnd::ReadError;
    result.stopped = pass == PassEnd::Stopped && kyt::commandStoppedByUser();
    result.writeError = !written;
    result.rewritten = open_->walk.recordsRewritten();
    return result;
}
