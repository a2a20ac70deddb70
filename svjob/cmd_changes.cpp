// svjob changes: what a step of the job's history changed, in the form of
// svjob diff: the old values from the step, the new ones from the database.
#include <ostream>

#include "jobdata/history_undo.h"
#include "svjob/database_guard.h"
#include "svjob/number_text.h"
#include "svjob/point_diff.h"
#include "svjob/subcommand.h"

namespace svjob {
namespace {

// No history, or no such step.
constexpr int EXIT_NO_HISTORY = 3;

int runChanges(const ParsedArgs& args, Streams& streams) {
    std::optional<unsigned> number;
    if (!args.operands.empty()) {
        long value = 0;
        if (!readWholeNumber(args.operands[0], 1, 99999999, value)) {
            tell(streams, "changes: " + args.operands[0] + ": a step number from 1 up");
            return EXIT_TROUBLE;
        }
        number = static_cast<unsigned>(value);
    }
    std::string database;
    if (!jobDatabasePath(streams, database)) return EXIT_TROUBLE;
    DatabaseLock lock(LockKind::Shared);
    if (!lock.acquireTold(streams, database)) return EXIT_TROUBLE;
    std::string before, after;
    const StepOutcome step = stepBytes(database, number, before, after);
    switch (step.status) {
        case UndoStatus::Done:
            break;
        case UndoStatus::NothingToUndo:
            tell(streams,
                 database + ": " +
                     (step.reason.empty() ? "the history has no step to show" : step.reason));
            return EXIT_NO_HISTORY;
        case UndoStatus::Refused:
        case UndoStatus::Failed:
            tell(streams, database + ": step " + std::to_string(step.number) + ": " + step.reason);
            return EXIT_TROUBLE;
    }
    const std::string told = "step " + std::to_string(step.number) + ": " + step.command + ", " +
                             stepTime(step.time) + ", " + step.file;
    if (step.file != databaseFileName(database)) {
        // A table file: its bytes before and after.
        tell(streams, told + ": " + std::to_string(before.size()) + " bytes before, " +
                          std::to_string(after.size()) +
                          " after: " + (before == after ? "equal" : "changed"));
        return before == after ? EXIT_DONE : EXIT_FOUND;
    }
    const PointDiff diff = diffPointFiles(before, after);
    streams.out << diffCsv(diff.changes);
    tell(streams, told + ", " + countedText(step.records, "record") + ": " + diffSummary(diff));
    return diff.equal() ? EXIT_DONE : EXIT_FOUND;
}

}  // namespace

const Subcommand CHANGES_COMMAND = {
    "changes",
    "show what a step of the job's history changed",
    "svjob changes [N]",
    "Shows what step N of the job's history changed (without N: the newest\n"
    "step, the one `svjob undo` takes back when it is not taken back yet), as\n"
    "`svjob diff` shows two databases: a CSV line record,point,field,old,new\n"
    "for every field of the point database that differs, the old values from\n"
    "the step and the new ones from the database. Which step it was, when, and\n"
    "a summary go to standard error; for a table file, its size before and\n"
    "after. `svjob history` lists the steps.\n"
    "\n"
    "Exit status: 0 the step changed nothing, 1 it changed something, 2 the\n"
    "step is damaged or does not fit the database, or cannot be read; 3 the\n"
    "history has no step (or no step N).\n",
    {},
    0,
    1,
    runChanges,
};

}  // namespace svjob
