// svjob undo: puts back what the last command that rewrote the database
// changed, from the undo journal beside it.
#include <ostream>

#include "jobdata/undo_journal.h"
#include "svjob/database_guard.h"
#include "svjob/subcommand.h"

namespace svjob {
namespace {

// Runs the undo under an exclusive lock and turns each outcome into a message and an exit status.
// undoLastCommand does the work on the database; this function decides how to tell it. Refused and
// Failed both give 2 but promise different things: after a refusal nothing has changed, while
// after a failure the user is told to run undo again.
int runUndo(const ParsedArgs& /*args*/, Streams& streams) {
    std::string database;
    if (!jobDatabasePath(streams, database)) return EXIT_TROUBLE;
    DatabaseLock lock(LockKind::Exclusive);
    if (!lock.acquireTold(streams, database, "; nothing changed")) return EXIT_TROUBLE;
    // The description is taken before the undo, because a successful undo removes the journal and
    // the message below still has to say which command was taken back.
    const std::string journal = describeUndoJournal(database);
    const UndoResult result = undoLastCommand(database);
    switch (result.status) {
        case UndoStatus::Done:
            tell(streams, database + ": " + std::to_string(result.records) +
                              (result.records == 1 ? " record" : " records") + " put back (" +
                              journal + ")");
            return EXIT_DONE;
        case UndoStatus::NothingToUndo:
            tell(streams, database + ": nothing to undo (no undo journal)");
            // Nothing to undo has a status of its own, 1, so a script can tell it from an undo
            // that went wrong.
            return EXIT_FOUND;
        case UndoStatus::Refused:
            tell(streams, database + ": " + result.reason + "; nothing changed");
            return EXIT_TROUBLE;
        case UndoStatus::Failed:
            // Leaves the switch for the message after it, the only path that gets there, since the
            // other cases return.
            break;
    }
    tell(streams, database + ": " + result.reason + "; undo can be run again");
    return EXIT_TROUBLE;
}

}  // namespace

const Subcommand UNDO_COMMAND = {
    "undo",
    "take back the last command that rewrote the point database",
    "svjob undo",
    "Puts back every record of the point database that the last command\n"
    "rewriting it changed (skew_sections' Run Snap, snap_chainages' Run Snap\n"
    "and Change RD of points not in BW, svjob import-points --force), with the\n"
    "bytes it had before, also when that command was killed half-way. The\n"
    "database is then flushed to disk and the undo journal beside it\n"
    "(db.EXT.undo) removed, so a second undo finds nothing to undo. When the\n"
    "database was replaced or changed its size since that command, nothing is\n"
    "changed.\n"
    "\n"
    "Exit status: 0 undone, 1 nothing to undo, 2 the journal does not fit the\n"
    "database, cannot be read, or a write failed.\n",
    {},
    0,
    0,
    runUndo,
};

}  // namespace svjob
