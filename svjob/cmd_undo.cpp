// svjob undo and svjob redo: take back steps of the job's history and put
// them back again.
#include <ostream>

#include "jobdata/history_store.h"
#include "jobdata/history_undo.h"
#include "svjob/database_guard.h"
#include "svjob/number_text.h"
#include "svjob/subcommand.h"

namespace svjob {
namespace {

constexpr OptionSpec UNDO_OPTIONS[] = {{"--to", true, false}, {"--force", false, false}};
constexpr OptionSpec REDO_OPTIONS[] = {{"--force", false, false}};

// "db.001: 2 records put back (step 3: snap_chainages Run Snap, TIME)".
std::string doneText(const StepOutcome& step, StepDirection direction) {
    const bool undo = direction == StepDirection::Undo;
    std::string what = step.file.empty() ? std::string("the file") : step.file;
    std::string text = what + ": ";
    if (step.records > 0) {
        text += countedText(step.records, "record") + (undo ? " put back" : " written again");
    } else {
        text += undo ? "put back as it was before" : "replaced again";
    }
    return text + " (step " + std::to_string(step.number) + ": " + step.command + ", " +
           stepTime(step.time) + ")";
}

// A step of `undo --to N --force` is forced only where it is refused as
// the file is: a forced undo of records is a new change, which ends the
// redo of the step and below which the run cannot go on.
StepOutcome takeForcedOnlyWhereRefused(const std::string& database,
                                       std::vector<HistoryEntry>& entries, StepDirection direction,
                                       bool& forced) {
    forced = false;
    StepOutcome step = takeStep(database, entries, direction, false);
    if (step.status != UndoStatus::Refused || step.damaged) return step;
    forced = true;
    entries = readHistoryTop(database);
    return takeStep(database, entries, direction, true);
}

// One undo or redo, told; its exit status. `forced` (of a run with --to
// and --force) says whether it had to be forced.
int takeOne(Streams& streams, const std::string& database, std::vector<HistoryEntry>& entries,
            StepDirection direction, bool force, bool& nothing, unsigned& number,
            bool* forced = nullptr) {
    bool wasForced = force;
    const StepOutcome step =
        forced != nullptr ? takeForcedOnlyWhereRefused(database, entries, direction, wasForced)
                          : takeStep(database, entries, direction, force);
    if (forced != nullptr) *forced = wasForced;
    number = step.number;
    nothing = step.status == UndoStatus::NothingToUndo;
    const bool undo = direction == StepDirection::Undo;
    switch (step.status) {
        case UndoStatus::Done:
            tell(streams, doneText(step, direction));
            return EXIT_DONE;
        case UndoStatus::NothingToUndo:
            tell(streams, database + (undo ? ": nothing to undo (the history has no step to take "
                                             "back)"
                                           : ": nothing to redo (no step was taken back since "
                                             "the last change)"));
            return EXIT_FOUND;
        case UndoStatus::Refused: {
            std::string text = database + ": ";
            if (step.number != 0) text += "step " + std::to_string(step.number) + ": ";
            text += step.reason + "; nothing changed";
            if (!step.damaged)
                text += std::string(" (--force ") + (undo ? "undoes" : "redoes") + " it anyway)";
            tell(streams, text);
            return EXIT_TROUBLE;
        }
        case UndoStatus::Failed:
            break;
    }
    tell(streams,
         database + ": " + step.reason + "; " + (undo ? "undo" : "redo") + " can be run again");
    return EXIT_TROUBLE;
}

// Whether the history still keeps every step after step `to`: when the
// oldest were dropped, taking back all it keeps would not give the job as it
// was after step `to`, so nothing is taken back (and it says so).
bool keepsStepsAfter(Streams& streams, const std::string& database, long to) {
    const std::vector<unsigned> kept = listSteps(historyFolderOf(database));
    if (kept.empty() || kept.front() <= static_cast<unsigned long>(to) + 1 ||
        kept.back() <= static_cast<unsigned long>(to)) {
        return true;
    }
    tell(streams, database + ": the history no longer keeps step " + std::to_string(to + 1) +
                      " (the oldest it keeps is step " + std::to_string(kept.front()) +
                      "); nothing changed (svjob undo --to " + std::to_string(kept.front() - 1) +
                      " takes back every step it keeps)");
    return false;
}

int runDirection(const ParsedArgs& args, Streams& streams, StepDirection direction) {
    std::optional<long> to;
    if (const auto text = args.value("--to")) {
        long value = 0;
        if (!readWholeNumber(*text, 0, 99999999, value)) {
            tell(streams, "--to " + *text + ": a step number from 0 up");
            return EXIT_TROUBLE;
        }
        to = value;
    }
    std::string database;
    if (!jobDatabasePath(streams, database)) return EXIT_TROUBLE;
    DatabaseLock lock(LockKind::Exclusive);
    if (!lock.acquireTold(streams, database, "; nothing changed")) return EXIT_TROUBLE;
    const bool force = args.has("--force");
    bool nothing = false;
    unsigned taken = 0;
    if (!to) {
        std::vector<HistoryEntry> entries = readHistoryTop(database);
        return takeOne(streams, database, entries, direction, force, nothing, taken);
    }
    if (direction == StepDirection::Undo && !keepsStepsAfter(streams, database, *to)) {
        return EXIT_TROUBLE;
    }
    // Every step after N, newest first; stops at the first that is refused.
    // With no step after N to take back, nothing is undone and it says so.
    // A forced undo of records is a step of its own, the newest: it is
    // never taken back by the run that made it, and the run ends there,
    // saying so. A replaced file forced back makes no step: the run goes on.
    bool forced = false;
    for (bool any = false;; any = true) {
        std::vector<HistoryEntry> entries = readHistoryTop(database);
        unsigned newest = 0;
        for (const HistoryEntry& entry : entries) {
            if (entry.status != StepLoad::Loaded || entry.step.state != StepState::Undone) {
                newest = entry.number;
            }
        }
        if (any && newest >= taken) {
            if (!forced) return EXIT_DONE;
            tell(streams, database + ": stopped after step " + std::to_string(taken) +
                              ": its forced undo is a change of its own, the newest step, "
                              "and the steps before it stay (svjob history)");
            return EXIT_TROUBLE;
        }
        if (newest <= static_cast<unsigned>(*to)) {
            if (any) return EXIT_DONE;
            tell(streams, database + ": nothing to undo (no step after step " +
                              std::to_string(*to) + " to take back)");
            return EXIT_FOUND;
        }
        const int status = takeOne(streams, database, entries, direction, force, nothing, taken,
                                   force ? &forced : nullptr);
        if (status != EXIT_DONE) return nothing && any ? EXIT_DONE : status;
        // The steps left below the one taken are numbered below it.
        if (taken <= static_cast<unsigned>(*to) + 1) return EXIT_DONE;
    }
}

int runUndo(const ParsedArgs& args, Streams& streams) {
    return runDirection(args, streams, StepDirection::Undo);
}

int runRedo(const ParsedArgs& args, Streams& streams) {
    return runDirection(args, streams, StepDirection::Redo);
}

}  // namespace

const Subcommand UNDO_COMMAND = {
    "undo",
    "take back the newest step of the job's history",
    "svjob undo [--to N] [--force]",
    "Takes back the newest step of the job's history that is not taken back\n"
    "yet: every record of the point database a command rewrote (skew_sections'\n"
    "Run Snap, snap_chainages' Run Snap and Change RD of points not in BW) gets\n"
    "the bytes it had before, also when that command was killed half-way; a\n"
    "file replaced as a whole (a table save of any program, svjob import-points\n"
    "--force) is put back as it was. Run again, it takes back the step before,\n"
    "and so on; `svjob redo` puts them back. `svjob history` lists the steps.\n"
    "\n"
    "  --to N   take back every step after step N, newest first\n"
    "  --force  take the step back even when the file is no longer as the step\n"
    "           left it; what the file holds then is kept: records as a step of\n"
    "           their own, a replaced file as that step's redo (with --to, only\n"
    "           a step that would be refused is forced, and the run stops after\n"
    "           records forced back: their step is the newest change now)\n"
    "\n"
    "Nothing is changed when the file is no longer as the step left it (it was\n"
    "replaced, changed its size, or the records or table concerned were changed\n"
    "by something outside the history): the message names the file and what\n"
    "differs. An undo that was interrupted (killed, a full disk) is finished by\n"
    "running it again. The history keeps the last 100 steps or 256 MiB,\n"
    "whichever comes first, oldest dropped first; the environment variables\n"
    "SURVEY_HISTORY_STEPS and SURVEY_HISTORY_MIB set other limits. It lies in\n"
    "the folder job.history of the job. `--to N` takes nothing back when the\n"
    "history no longer keeps step N+1.\n"
    "\n"
    "Exit status: 0 undone, 1 nothing to undo, 2 refused (the step does not fit\n"
    "the file, or is damaged, or steps after N are no longer kept), the database\n"
    "in use, or a write failed.\n",
    UNDO_OPTIONS,
    0,
    0,
    runUndo,
};

const Subcommand REDO_COMMAND = {
    "redo",
    "put back the step of the history last taken back",
    "svjob redo [--force]",
    "Puts back the step of the job's history that `svjob undo` last took back:\n"
    "the records or the file get the bytes the step gave them. Run again, it\n"
    "puts back the next one. A new change of the job's files after an undo\n"
    "ends the redo, as in every editor: the steps taken back are dropped.\n"
    "\n"
    "  --force  put the step back even when the file is no longer as undo left\n"
    "           it\n"
    "\n"
    "Nothing is changed when the file is no longer as undo left it; the message\n"
    "names the file and what differs. A redo that was interrupted is finished\n"
    "by running it again.\n"
    "\n"
    "Exit status: 0 redone, 1 nothing to redo, 2 refused, the database in use,\n"
    "or a write failed.\n",
    REDO_OPTIONS,
    0,
    0,
    runRedo,
};

}  // namespace svjob
