// svjob changes: what a step of the job's history changed, in the form of
// svjob diff: the old values from the step, the new ones from the database.
#include <ostream>

#include "jobdata/history_undo.h"
#include "svjob/database_guard.h"
#include "svjob/database_stream.h"
#include "svjob/number_text.h"
#include "svjob/point_diff.h"
#include "svjob/subcommand.h"

namespace svjob {
namespace {

// No history, or no such step.
constexpr int EXIT_NO_HISTORY = 3;

// What a step changed, as its pieces come: for the point database the CSV
// lines of svjob diff, written out a piece at a time; for a table file its
// sizes and whether its bytes are the same.
class ChangesOutput : public StepPieceSink {
public:
    ChangesOutput(std::ostream& out, std::string databaseFile)
        : out_(out), databaseFile_(std::move(databaseFile)), diff_(out_.text()) {}

    void start(const StepOutcome& step) override {
        database_ = step.file == databaseFile_;
        if (database_) out_.text() += std::string(DIFF_CSV_HEADER) + "\n";
    }
    void pieces(std::string_view before, std::string_view after) override {
        beforeBytes_ += before.size();
        afterBytes_ += after.size();
        same_ = same_ && before == after;
        if (!database_) return;
        diff_.pieces(records(before, beforeFragment_), records(after, afterFragment_));
        out_.done();
    }
    bool database() const { return database_; }
    std::uint64_t beforeBytes() const { return beforeBytes_; }
    std::uint64_t afterBytes() const { return afterBytes_; }
    bool same() const { return same_; }
    const PointDiff& finish() {
        const PointDiff& whole = diff_.finish(beforeFragment_, afterFragment_);
        out_.flush();
        return whole;
    }
    void flush() { out_.flush(); }

private:
    // The whole records of a piece; what follows them (only in a file's
    // last piece) is its fragment.
    static std::span<const PointRecord> records(std::string_view piece, std::string& fragment) {
        const std::size_t whole = piece.size() / POINT_RECORD_SIZE;
        if (piece.size() % POINT_RECORD_SIZE != 0)
            fragment = piece.substr(whole * POINT_RECORD_SIZE);
        return {reinterpret_cast<const PointRecord*>(piece.data()), whole};
    }

    OutputPieces out_;
    std::string databaseFile_;
    StreamedDiff diff_;
    bool database_ = false;
    std::uint64_t beforeBytes_ = 0;
    std::uint64_t afterBytes_ = 0;
    bool same_ = true;
    std::string beforeFragment_;
    std::string afterFragment_;
};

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
    ChangesOutput output(streams.out, databaseFileName(database));
    const StepOutcome step = stepPieces(database, number, output);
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
            output.flush();
            tell(streams, database + ": step " + std::to_string(step.number) + ": " + step.reason);
            return EXIT_TROUBLE;
    }
    const std::string told = "step " + std::to_string(step.number) + ": " + step.command + ", " +
                             stepTime(step.time) + ", " + step.file;
    if (!output.database()) {
        // A table file: its bytes before and after.
        tell(streams, told + ": " + std::to_string(output.beforeBytes()) + " bytes before, " +
                          std::to_string(output.afterBytes()) +
                          " after: " + (output.same() ? "equal" : "changed"));
        return output.same() ? EXIT_DONE : EXIT_FOUND;
    }
    const PointDiff& diff = output.finish();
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
