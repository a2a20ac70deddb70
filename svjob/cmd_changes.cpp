// svjob changes: what the last command that rewrote the point database
// changed, in the form of svjob diff: the old values from the undo journal,
// the new ones from the database.
#include <ostream>

#include "jobdata/undo_journal.h"
#include "svjob/database_guard.h"
#include "svjob/point_diff.h"
#include "svjob/subcommand.h"

namespace svjob {
namespace {

// Rebuilds the database as it was before the last command and compares it with the present one.
// databaseBeforeCommand fills both byte strings; diffPointFiles turns them into the CSV for the
// output stream and the summary for the message. The path has to be known before the lock can be
// taken, and the lock object lives until the return, so it spans the reading and the description
// of the journal alike.
int runChanges(const ParsedArgs& /*args*/, Streams& streams) {
    std::string database;
    if (!jobDatabasePath(streams, database)) return EXIT_TROUBLE;
    DatabaseLock lock(LockKind::Shared);
    if (!lock.acquireTold(streams, database)) return EXIT_TROUBLE;
    std::string before, now;
    const UndoResult result = databaseBeforeCommand(database, before, now);
    switch (result.status) {
        case UndoStatus::Done:
            break;
        case UndoStatus::NothingToUndo:
            tell(streams, database + ": no undo journal: no command to show");
            // Without a journal no CSV is written, yet the status is the same 1 as for a command
            // that changed records; the message tells the two apart.
            return EXIT_FOUND;
        case UndoStatus::Refused:
        case UndoStatus::Failed:
            tell(streams, database + ": " + result.reason);
            return EXIT_TROUBLE;
    }
    // The older bytes go first: the order decides which value is the old one and which the new in
    // each line.
    const PointDiff diff = diffPointFiles(before, now);
    streams.out << diffCsv(diff.changes);
    tell(streams, describeUndoJournal(database) + ": " + diffSummary(diff));
    return diff.equal() ? EXIT_DONE : EXIT_FOUND;
}

}  // namespace

const Subcommand CHANGES_COMMAND = {
    "changes",
    "show what the last command changed in the point database",
    "svjob changes",
    "Shows what the last command that rewrote the point database changed\n"
    "(the one `svjob undo` would take back), as `svjob diff` shows two\n"
    "databases: a CSV line record,point,field,old,new for every field that\n"
    "differs, the old values from the undo journal and the new ones from the\n"
    "database. Which command it was, when, and a summary go to standard\n"
    "error.\n"
    "\n"
    "Exit status: 0 the command changed nothing, 1 it changed records, or there\n"
    "is no undo journal; 2 the journal does not fit the database or cannot be\n"
    "read.\n",
    {},
    0,
    0,
    runChanges,
};

}  // namespace svjob
