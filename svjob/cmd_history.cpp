// svjob history: the steps of the job's history, newest first.
#include <charconv>
#include <ostream>

#include "jobdata/history_undo.h"
#include "jobdata/visible_text.h"
#include "svjob/csv.h"
#include "svjob/database_guard.h"
#include "svjob/subcommand.h"

namespace svjob {
namespace {

// Lists the steps of the job's history, newest first, as text lines or CSV. runHistory checks the
// format, finds the database and reads the history under a shared lock, then builds the whole
// listing in one string before printing it. stateText and changedText turn each entry into words
// for both formats. A step that could not be loaded keeps its line, with the reason in place of
// its state.
constexpr OptionSpec OPTIONS[] = {{"--format", true, false}};

// Meant for integers of up to 64 bits: the longest, with its sign, takes 20 characters, so the
// buffer of 24 holds it and the result needs no error check.
template <typename Number>
std::string numberText(Number value) {
    char text[24];
    const auto result = std::to_chars(text, text + sizeof text, value);
    // to_chars writes no terminating null, so the string is cut at the pointer it returns.
    return std::string(text, result.ptr);
}

std::string stateText(const HistoryEntry& entry) {
    // The load status comes first: the state of a step that was not loaded is not looked at.
    if (entry.status != StepLoad::Loaded) {
        return (entry.status == StepLoad::Damaged ? "damaged: " : "cannot be used: ") +
               entry.reason;
    }
    switch (entry.step.state) {
        case StepState::Applied:
            return "done";
        case StepState::UndoBegun:
            return "undo interrupted";
        case StepState::Undone:
            return "taken back";
        case StepState::RedoBegun:
            return "redo interrupted";
    }
    // Reached only by a state value outside the four cases above, which reads as done.
    return "done";
}

// What the step changed: its records, or the file's size before and after.
std::string changedText(const HistoryEntry& entry) {
    const DecodedStep& step = entry.step;
    // Counts and sizes are told only for a loaded step; otherwise the column stays empty.
    if (entry.status != StepLoad::Loaded) return "";
    if (step.header.kind == StepKind::Records) {
        const std::size_t records = entry.records;
        return numberText(records) + (records == 1 ? " record" : " records");
    }
    const std::string after = numberText(step.header.sizeAfter) + " bytes";
    // With sizes 96 before and 160 after this gives "replaced, 96 bytes by 160 bytes"; where no
    // file was there before, sizeBefore is left out and it gives "made, 160 bytes".
    return step.header.noFileBefore
               ? "made, " + after
               : "replaced, " + numberText(step.header.sizeBefore) + " bytes by " + after;
}

int runHistory(const ParsedArgs& args, Streams& streams) {
    const std::string format = args.value("--format").value_or("text");
    if (format != "text" && format != "csv") {
        tell(streams, "--format " + format + ": the formats are text and csv");
        return EXIT_TROUBLE;
    }
    std::string database;
    if (!jobDatabasePath(streams, database)) return EXIT_TROUBLE;
    // Held until the function returns, so the history is read while no holder of the exclusive
    // lock, such as import-points, is at work on the database.
    DatabaseLock lock(LockKind::Shared);
    if (!lock.acquireTold(streams, database)) return EXIT_TROUBLE;
    const std::vector<HistoryEntry> entries = readHistory(database, StepImages::Dropped);
    const bool csv = format == "csv";
    std::string out;
    if (csv) out = "step,time,command,file,changed,state\n";
    // The entries come oldest first, so they are walked backwards.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        const HistoryEntry& entry = *it;
        const StepHeader& header = entry.step.header;
        const std::string time = entry.status == StepLoad::Loaded ? stepTime(header.time) : "";
        const std::string number = numberText(entry.number);
        if (csv) {
            // The number is digits only and needs no quoting; the other fields go through
            // csvField, as a comma or quote in a file name or a reason would otherwise break the
            // row.
            out += number + "," + csvField(time) + "," + csvField(header.command) + "," +
                   csvField(header.file) + "," + csvField(changedText(entry)) + "," +
                   csvField(stateText(entry)) + "\n";
        } else {
            // The command and name come from the step's bytes: shown, not obeyed.
            out += visibleText(number + "  " + time + "  " + header.command + "  " + header.file +
                               "  " + changedText(entry) + "  (" + stateText(entry) + ")") +
                   "\n";
        }
    }
    streams.out << out;
    // An empty CSV listing is just its header line, so that a reader of it gets a valid table; the
    // note is for people.
    if (entries.empty() && !csv) tell(streams, database + ": the history has no step");
    return EXIT_DONE;
}

}  // namespace

const Subcommand HISTORY_COMMAND = {
    "history",
    "list the steps of the job's history",
    "svjob history [--format text|csv]",
    "Lists the steps of the job's history, newest first, one line each: its\n"
    "number, when it was made, the program and command, the file it changed,\n"
    "what it changed (records of the point database, or the file's size before\n"
    "and after), and whether it is done or taken back. Every change of the\n"
    "job's files is a step: each command that rewrote records of the point\n"
    "database, each table save that changed a table file, each svjob\n"
    "import-points. `svjob undo` takes the steps back, newest first, `svjob\n"
    "redo` puts them back, `svjob changes N` shows what step N changed.\n"
    "\n"
    "The history keeps the last 100 steps or 256 MiB, whichever comes first,\n"
    "the oldest dropped first (SURVEY_HISTORY_STEPS and SURVEY_HISTORY_MIB in\n"
    "the environment set other limits), in the folder job.history of the job.\n"
    "\n"
    "  --format text  (the default) for people\n"
    "  --format csv   step,time,command,file,changed,state\n"
    "\n"
    "Exit status: 0 listed (also an empty history), 2 a usage error or the\n"
    "database in use.\n",
    OPTIONS,
    0,
    0,
    runHistory,
};

}  // namespace svjob
