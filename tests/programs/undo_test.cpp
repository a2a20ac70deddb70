// The undo journal of the real programs' database commands and of svjob's
// import: `svjob undo` takes each one back to the exact bytes before it,
// also when it was killed at any moment of its scan.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "jobdata/database_replace.h"
#include "jobdata/history_format.h"
#include "jobdata/history_store.h"
#include "jobdata/history_undo.h"
#include "tests/support/job_fixture.h"
#include "tests/support/program_runner.h"

namespace {

const std::string F5 = "\x1b[15~", F6 = "\x1b[17~";

struct Command {
    const char* name;  // as the journal names it
    const char* program;
    std::string keys;
    int status;
    std::vector<std::string> args = {};
};

// Road 7's tables: the lot file's one section for skew, and the row From 0,
// To 100, Interval 20, Band Width 2 for snap.
const Command COMMANDS[] = {
    {"skew_sections Run Snap", "skew_sections", "7\r" + F6 + F5 + "\x1b", 1},
    {"snap_chainages Run Snap", "snap_chainages", "7\r0\r100\r20\r2\r" + F5 + "\x1b", 0},
    {"snap_chainages Change RD of points not in BW", "snap_chainages",
     "7\r0\r100\r20\r2\r" + F6 + "9\r\x1b", 0},
    {"svjob import-points --force", "svjob", "", 0, {"import-points", "points.csv", "--force"}},
};

testjob::ProgramResult runCommand(const Command& command, const std::string& workDir) {
    testjob::RunOptions options;
    options.args = command.args;
    return testjob::runProgram(command.program, command.keys, workDir, options);
}

testjob::ProgramResult svjob(const std::vector<std::string>& args, const std::string& workDir) {
    testjob::RunOptions options;
    options.args = args;
    return testjob::runProgram("svjob", "", workDir, options);
}

// The newest step of the history that changed the database.
const HistoryEntry* databaseStep(const std::vector<HistoryEntry>& steps) {
    for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
        if (it->step.header.file == "db.001") return &*it;
    }
    return nullptr;
}

// Takes back every step of the history, newest first (the table saved at
// the program's end is one, the command another).
void undoEverything(const std::string& db) {
    for (;;) {
        const StepOutcome undone = takeStep(db, StepDirection::Undo, false);
        if (undone.status == UndoStatus::NothingToUndo) return;
        ASSERT_EQ(undone.status, UndoStatus::Done) << undone.reason;
    }
}

// How long a whole run of the command takes, and how much of it is left
// once its journal first stands: the kill test's scales.
struct RunTimes {
    long whole = 0;
    long afterJournal = 0;
};

RunTimes timeOfARun(const Command& command, const std::string& workDir,
                    const std::string& journal) {
    const auto start = std::chrono::steady_clock::now();
    const auto result = testjob::runProgramKilledAfter(command.program, command.keys, workDir,
                                                       std::chrono::seconds(20), journal);
    EXPECT_TRUE(result.exited) << result.describe();
    RunTimes times;
    times.whole = static_cast<long>(std::chrono::duration_cast<std::chrono::microseconds>(
                                        std::chrono::steady_clock::now() - start)
                                        .count());
    // A run so quick that the journal was never seen before its end is aimed
    // at as a whole.
    times.afterJournal = times.whole - std::max(result.markSeenUs, 0L);
    return times;
}

class UndoTest : public ::testing::Test {
protected:
    testjob::TempDir dir;
    std::string db = dir.file("db.001");
    std::string original;

    // The database ends in a fragment of a record, which no command may
    // change and undo must give back.
    void writeJob(int count) {
        ASSERT_TRUE(testjob::writeJobParams(dir.file("kyprm.dat"), "", "", "001"));
        ASSERT_TRUE(testjob::writeFile(dir.file("skew.001"), "LOT*1250,4,5,6\n"));
        ASSERT_TRUE(testjob::writeFile(dir.file("points.csv"), "point,x,y\n1,10,20\n2,11,21\n"));
        ASSERT_TRUE(testjob::writeFile(
            db, testjob::pointDbBytes(testjob::roadJobPoints(count)) + "fragment"));
        original = testjob::readFile(db);
    }
    // The job as it was, without a journal or tables of an earlier run.
    void resetJob() {
        if (testjob::readFile(db) != original) {
            ASSERT_TRUE(testjob::writeFile(db, original));
        }
        for (const char* name : {"skew7", "snap7"}) std::remove(dir.file(name).c_str());
        std::filesystem::remove_all(dir.file("job.history"));
    }
    void killAtRandomMoments(const Command& command, int runs);
};

// A command's database and step are the same bytes whether its write-back
// makes the records' new bytes on a thread of its own, while the step is
// made durable, or on the command's one thread (SURVEY_THREADS=1); only the
// step header's time and file identities may differ.
TEST_F(UndoTest, EachCommandWritesTheSameBytesOnOneThreadAsOnMany) {
    // Every record of a batch this large is made while the step is fsynced.
    writeJob(30000);
    for (const Command& command : COMMANDS) {
        SCOPED_TRACE(command.name);
        std::string dbs[2], steps[2];
        for (const bool oneThread : {true, false}) {
            resetJob();
            if (oneThread) ::setenv("SURVEY_THREADS", "1", 1);
            const auto result = runCommand(command, dir.path());
            ::unsetenv("SURVEY_THREADS");
            ASSERT_TRUE(result.exited) << result.describe();
            ASSERT_EQ(result.exitStatus, command.status) << result.describe();
            dbs[oneThread] = testjob::readFile(db);
            const std::vector<HistoryEntry> history = readHistory(db);
            const HistoryEntry* step = databaseStep(history);
            ASSERT_NE(step, nullptr);
            StepHeader header = step->step.header;
            const std::string bytes =
                testjob::readFile(stepFilePath(dir.file("job.history"), step->number, ".step"));
            const std::size_t headerSize = encodeStepHeader(header).size();
            // Its time, and the files it names by device and inode (an
            // import's new file is another each time).
            header.time = 0;
            header.before = header.after = {};
            steps[oneThread] = encodeStepHeader(header) + bytes.substr(headerSize);
        }
        EXPECT_TRUE(dbs[0] != original);
        EXPECT_TRUE(dbs[0] == dbs[1]);
        EXPECT_TRUE(steps[0] == steps[1]);
    }
}

TEST_F(UndoTest, EachCommandIsUndoneToTheBytesBefore) {
    writeJob(10000);
    for (const Command& command : COMMANDS) {
        SCOPED_TRACE(command.name);
        resetJob();
        const auto result = runCommand(command, dir.path());
        ASSERT_TRUE(result.exited) << result.describe();
        EXPECT_EQ(result.exitStatus, command.status) << result.describe();
        const std::string after = testjob::readFile(db);
        ASSERT_TRUE(after != original);

        const std::vector<HistoryEntry> steps = readHistory(db);
        const HistoryEntry* step = databaseStep(steps);
        ASSERT_NE(step, nullptr);
        ASSERT_EQ(step->status, StepLoad::Loaded) << step->reason;
        EXPECT_EQ(step->step.header.command, command.name);
        const DecodedStep& journal = step->step;
        if (command.args.empty()) {
            // A scan journals the records it rewrote, changed or not, in a
            // few batches; the fragment stays as it was.
            ASSERT_EQ(after.size(), original.size());
            std::size_t changed = 0;
            for (std::size_t at = 0; at + POINT_RECORD_SIZE <= original.size();
                 at += POINT_RECORD_SIZE) {
                changed +=
                    original.compare(at, POINT_RECORD_SIZE, after, at, POINT_RECORD_SIZE) != 0;
            }
            EXPECT_GE(journal.before.size(), changed);
            EXPECT_LT(journal.before.size(), original.size() / POINT_RECORD_SIZE);
            EXPECT_LE(journal.batches, 3u);
        }

        const auto changes = svjob({"changes", std::to_string(step->number)}, dir.path());
        EXPECT_EQ(changes.exitStatus, 1) << changes.describe();
        EXPECT_EQ(changes.output.rfind("record,point,field,old,new\n", 0), 0u);
        EXPECT_NE(changes.errors.find(command.name), std::string::npos) << changes.errors;

        const auto undone = svjob({"undo", "--to", "0"}, dir.path());
        EXPECT_EQ(undone.exitStatus, 0) << undone.describe();
        EXPECT_TRUE(testjob::readFile(db) == original);
        const auto again = svjob({"undo"}, dir.path());
        EXPECT_EQ(again.exitStatus, 1) << again.describe();
        EXPECT_NE(again.errors.find("nothing to undo"), std::string::npos) << again.errors;
    }
}

// Where the changed records of `done` end: the last byte of the database,
// from the start, in which it differs from `original`, plus one.
std::size_t endOfChanges(const std::string& original, const std::string& done) {
    std::size_t end = std::min(original.size(), done.size());
    while (end > 0 && original[end - 1] == done[end - 1]) --end;
    return end;
}

// The command killed at the k-th system call it makes once its step file
// stands, or (k = 0) at the first at which the database holds every new
// record; `calls` counts them. The stores go in file order, so the last
// changed record holding its new bytes is the sign that all do.
testjob::ProgramResult killedAtCall(const Command& command, const std::string& workDir,
                                    const std::string& journal, const std::string& db,
                                    const std::string& done, long k, long& calls) {
    const std::size_t end = endOfChanges(testjob::readFile(db), done);
    const std::size_t from = end - std::min<std::size_t>(end, POINT_RECORD_SIZE);
    calls = 0;
    return testjob::runProgramKilledAtCall(command.program, command.keys, workDir, [&] {
        if (calls == 0 && !testjob::fileExists(journal)) return false;
        ++calls;
        if (k > 0 && calls >= k) return true;
        std::string last(end - from, '\0');
        std::FILE* file = std::fopen(db.c_str(), "rb");
        const bool read = file != nullptr &&
                          std::fseek(file, static_cast<long>(from), SEEK_SET) == 0 &&
                          std::fread(last.data(), 1, last.size(), file) == last.size();
        if (file != nullptr) std::fclose(file);
        return read && done.compare(from, last.size(), last) == 0;
    });
}

// Kills the command at `runs` moments: every record holds its old or its
// new bytes, and undo gives back the bytes from before the command. Half
// the moments are drawn at random over a whole run. The other half are
// aimed at the write-back, whose stores take a few milliseconds however
// long the command: where the program can be held at its system calls, it
// is killed before one of those it makes from the moment its step file
// stands up to the moment the database holds every new record (drawn among
// those of the first such run); the calls between two stretches of stores
// are among them, so that kills surely leave part of the records written,
// whatever the machine's load. Under an emulator the aimed moments count
// from the moment the step file is first seen, up to the earliest such
// moment that found the command done. More runs are made, up to three times
// as many, until at least three kills have left part of the records written.
void UndoTest::killAtRandomMoments(const Command& command, int runs) {
    writeJob(static_cast<int>(2 * POINT_WRITE_BACK_RECORDS + 8000));
    const std::string journal = dir.file("job.history/00000001.step");
    std::mt19937 rng(4242);
    RunTimes times = timeOfARun(command, dir.path(), journal);
    const std::string done = testjob::readFile(db);
    ASSERT_TRUE(done != original);
    const bool held = testjob::programsCanBeHeld();
    // The calls from the step file to the last record written.
    long callsToDone = 0;
    // The earliest moment after the journal at which every record was found
    // written: later aimed moments stay before it.
    long aimedDone = times.afterJournal;
    int run = 0, killed = 0, changed = 0, partly = 0, heldPartly = 0;
    for (; run < runs || (partly < 3 && run < 3 * runs); ++run) {
        resetJob();
        // The times are taken again now and then, so that the moments follow
        // the machine's load as it changes.
        if (run > 0 && run % 25 == 0) {
            times = timeOfARun(command, dir.path(), journal);
            resetJob();
        }
        const bool aimed = run % 2 == 1;
        long moment = 0;
        testjob::ProgramResult result;
        if (aimed && held) {
            moment =
                callsToDone == 0 ? 0 : std::uniform_int_distribution<long>(1, callsToDone)(rng);
            long calls = 0;
            result = killedAtCall(command, dir.path(), journal, db, done, moment, calls);
            ASSERT_TRUE(result.timedOut) << "run " << run << ": " << result.describe();
            if (callsToDone == 0) callsToDone = calls;
        } else {
            const long latest = aimed ? std::min(times.afterJournal, aimedDone) : times.whole;
            moment = std::uniform_int_distribution<long>(0, latest)(rng);
            result = testjob::runProgramKilledAfter(command.program, command.keys, dir.path(),
                                                    std::chrono::microseconds(moment),
                                                    aimed ? journal : std::string());
        }
        killed += result.timedOut;
        const std::string now = testjob::readFile(db);
        ASSERT_EQ(now.size(), original.size()) << run;
        for (std::size_t at = 0; at + POINT_RECORD_SIZE <= now.size(); at += POINT_RECORD_SIZE) {
            ASSERT_TRUE(now.compare(at, POINT_RECORD_SIZE, original, at, POINT_RECORD_SIZE) == 0 ||
                        now.compare(at, POINT_RECORD_SIZE, done, at, POINT_RECORD_SIZE) == 0)
                << "run " << run << ", record " << at / POINT_RECORD_SIZE;
        }
        if (aimed && !held && now == done) aimedDone = std::min(aimedDone, moment);
        changed += now != original;
        partly += now != original && now != done;
        heldPartly += aimed && held && now != original && now != done;
        undoEverything(db);
        ASSERT_TRUE(testjob::readFile(db) == original) << "run " << run;
    }
    // Some moments fell inside the write-back, with part of the records
    // written: the case the journal is for.
    EXPECT_GE(partly, 3);
    std::printf(
        "%s: %d runs over %ld us (%ld us after the journal, %ld calls to the last record), %d "
        "killed, %d with records changed, %d of them partly (%d of the held)\n",
        command.name, run, times.whole, times.afterJournal, callsToDone, killed, changed, partly,
        heldPartly);
}

TEST_F(UndoTest, SkewRunSnapKilledAtAnyMomentIsUndoneToTheBytesBefore) {
    killAtRandomMoments(COMMANDS[0], 100);
}

TEST_F(UndoTest, SnapRunSnapKilledAtAnyMomentIsUndoneToTheBytesBefore) {
    killAtRandomMoments(COMMANDS[1], 150);
}

}  // namespace

namespace {

// The bytes of the job's files a sequence of steps changes (missing: no file).
struct JobBytes {
    std::string db, skew, snap;
    bool skewExists = false, snapExists = false;
    bool operator==(const JobBytes&) const = default;
};

JobBytes jobBytes(const testjob::TempDir& dir) {
    JobBytes bytes;
    bytes.db = testjob::readFile(dir.file("db.001"));
    bytes.skewExists = testjob::fileExists(dir.file("skew7"));
    bytes.snapExists = testjob::fileExists(dir.file("snap7"));
    bytes.skew = testjob::readFile(dir.file("skew7"));
    bytes.snap = testjob::readFile(dir.file("snap7"));
    return bytes;
}

}  // namespace

// Steps of every kind, one after another: undo takes each back to the exact
// bytes before it, file by file, redo puts them all back, and an undo after
// a change made outside the history is refused with nothing written.
TEST_F(UndoTest, ASequenceOfStepsOfEveryKindIsUndoneAndRedoneExactly) {
    writeJob(3000);
    const JobBytes start = jobBytes(dir);
    const Command sequence[] = {
        COMMANDS[0],  // skew Run Snap, and the save of its table
        {"a table save", "snap_chainages", "7\r0\r100\r20\r2\r\x1b", 0},
        {"snap Run Snap", "snap_chainages", "7\r" + F5 + "\x1b", 0},
        {"Change RD", "snap_chainages", "7\r" + F6 + "9\r\x1b", 0},
        COMMANDS[3],  // svjob import-points --force
    };
    std::vector<JobBytes> states = {start};
    for (const Command& command : sequence) {
        SCOPED_TRACE(command.name);
        const auto result = runCommand(command, dir.path());
        ASSERT_TRUE(result.exited) << result.describe();
        ASSERT_EQ(result.exitStatus, command.status) << result.describe();
        ASSERT_FALSE(jobBytes(dir) == states.back()) << "the step changed nothing";
        states.push_back(jobBytes(dir));
    }
    const std::vector<HistoryEntry> steps = readHistory(db);
    ASSERT_GE(steps.size(), 6u);  // the skew run made two
    // Back, step by step: every state the sequence went through comes back.
    std::size_t state = states.size() - 1;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const auto undone = svjob({"undo"}, dir.path());
        ASSERT_EQ(undone.exitStatus, 0) << undone.describe();
        if (state > 0 && jobBytes(dir) == states[state - 1]) --state;
    }
    EXPECT_EQ(state, 0u);
    EXPECT_TRUE(jobBytes(dir) == start);
    EXPECT_EQ(svjob({"undo"}, dir.path()).exitStatus, 1);
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const auto redone = svjob({"redo"}, dir.path());
        ASSERT_EQ(redone.exitStatus, 0) << redone.describe();
    }
    EXPECT_TRUE(jobBytes(dir) == states.back());
    EXPECT_EQ(svjob({"redo"}, dir.path()).exitStatus, 1);

    // The imported database changed by another tool: refused, nothing written.
    std::string edited = testjob::readFile(db);
    edited[10] ^= 1;
    ASSERT_TRUE(testjob::writeFile(db, edited));
    const JobBytes outside = jobBytes(dir);
    const std::vector<std::string> history = testjob::filesIn(dir.file("job.history"));
    const auto refused = svjob({"undo"}, dir.path());
    EXPECT_EQ(refused.exitStatus, 2) << refused.describe();
    EXPECT_NE(refused.errors.find("db.001 was changed since the step"), std::string::npos)
        << refused.errors;
    EXPECT_TRUE(jobBytes(dir) == outside);
    EXPECT_EQ(testjob::filesIn(dir.file("job.history")), history);
}

namespace {

// The step a kill campaign takes back: every record rewritten in place, or
// the database replaced by an import of another size.
void makeStep(const std::string& db, bool records) {
    if (records) {
        PointDb points;
        ASSERT_TRUE(points.openPath(db, "snap_chainages Run Snap"));
        PointRecord record;
        while (points.readNext(record) == ReadOutcome::Record) {
            record.setChainage(record.chainage() + 500.0f);
            points.rewriteCurrent(record);
        }
        ASSERT_TRUE(points.close());
    } else {
        std::string error;
        ASSERT_EQ(replaceFileAsStep(db, testjob::pointDbBytes(testjob::roadJobPoints(7000)),
                                    "import", error),
                  Replacement::Written)
            << error;
    }
}

// Where the kills of a campaign fall: the time of a whole run and, where
// the program can be held at its system calls, how many calls it makes.
struct KillMoments {
    long wholeUs = 0;  // the latest run that was not killed, start to end
    long calls = 0;    // the calls of a whole run, once counted
};

// svjob with `args`, killed at a moment of its run. On odd runs, where it
// can be held at its system calls, before one of the calls a whole run
// makes (the first such run is left whole and counts them), so that these
// kills never rest on the machine's load. Else at a moment drawn up to the
// time of a whole run: the first run (run 0) is left to its end, and every
// run that ends by itself gives that time again, so that the moments follow
// the load as it changes.
testjob::ProgramResult svjobKilledAtRandom(const std::string& workDir,
                                           const std::vector<std::string>& args, int run,
                                           KillMoments& moments, std::mt19937& rng) {
    if (run % 2 == 1 && testjob::programsCanBeHeld()) {
        const long k =
            moments.calls == 0 ? 0 : std::uniform_int_distribution<long>(1, moments.calls)(rng);
        long calls = 0;
        auto result = testjob::runProgramKilledAtCall(
            "svjob", "", workDir, [&] { return ++calls >= k && k > 0; }, args);
        if (moments.calls == 0) moments.calls = calls;
        return result;
    }
    const auto begin = std::chrono::steady_clock::now();
    const long moment = moments.wholeUs == 0
                            ? 20000000
                            : std::uniform_int_distribution<long>(0, moments.wholeUs)(rng);
    auto result = testjob::runProgramKilledAfter("svjob", "", workDir,
                                                 std::chrono::microseconds(moment), {}, args);
    if (!result.timedOut) {
        moments.wholeUs = static_cast<long>(std::chrono::duration_cast<std::chrono::microseconds>(
                                                std::chrono::steady_clock::now() - begin)
                                                .count());
    }
    return result;
}

// SIGKILL at random moments of `svjob undo` or `svjob redo`: the database
// holds its bytes from before or after the step, or a mix of whole records
// of both, and the next run always finishes the undo or redo, to the exact
// bytes.
void killUndoOrRedo(bool records, StepDirection direction, int runs) {
    testjob::TempDir dir;
    const std::string db = dir.file("db.001");
    ASSERT_TRUE(testjob::writeJobParams(dir.file("kyprm.dat"), "", "", "001"));
    const std::string original = testjob::pointDbBytes(testjob::roadJobPoints(20000)) + "fragment";
    const bool undo = direction == StepDirection::Undo;
    const std::vector<std::string> args = {undo ? "undo" : "redo"};
    std::mt19937 rng(records ? 99 : 77);
    KillMoments moments;
    int killed = 0, partly = 0;
    for (int run = 0; run < runs; ++run) {
        ASSERT_TRUE(testjob::writeFile(db, original));
        std::filesystem::remove_all(dir.file("job.history"));
        makeStep(db, records);
        const std::string after = testjob::readFile(db);
        if (!undo) {
            ASSERT_EQ(takeStep(db, StepDirection::Undo, false).status, UndoStatus::Done);
        }
        const std::string start = undo ? after : original;
        const std::string want = undo ? original : after;
        const auto result = svjobKilledAtRandom(dir.path(), args, run, moments, rng);
        if (run == 0) {
            ASSERT_TRUE(result.exited && result.exitStatus == 0) << result.describe();
        }
        killed += result.timedOut;
        const std::string now = testjob::readFile(db);
        partly += now != start && now != want;
        const StepOutcome again = takeStep(db, direction, false);
        ASSERT_TRUE(again.status == UndoStatus::Done || again.status == UndoStatus::NothingToUndo)
            << "run " << run << ": " << again.reason;
        ASSERT_TRUE(testjob::readFile(db) == want) << "run " << run;
    }
    std::printf(
        "%s of %s: %d runs over %ld us or %ld calls, %d killed, %d left half-way, all finished\n",
        undo ? "undo" : "redo", records ? "a record step" : "an import", runs, moments.wholeUs,
        moments.calls, killed, partly);
    EXPECT_GT(killed, runs / 4);
}

}  // namespace

TEST(UndoKills, UndoOfRecordsKilledAtAnyMomentIsFinishedByARerun) {
    killUndoOrRedo(true, StepDirection::Undo, 250);
}

TEST(UndoKills, RedoOfRecordsKilledAtAnyMomentIsFinishedByARerun) {
    killUndoOrRedo(true, StepDirection::Redo, 250);
}

TEST(UndoKills, UndoOfAnImportKilledAtAnyMomentIsFinishedByARerun) {
    killUndoOrRedo(false, StepDirection::Undo, 250);
}

TEST(UndoKills, RedoOfAnImportKilledAtAnyMomentIsFinishedByARerun) {
    killUndoOrRedo(false, StepDirection::Redo, 250);
}

namespace {

// SIGKILL at random moments of `svjob import-points --force` after a Run
// Snap's step: the database is the old one or the new one, never a part;
// the step before is untouched; the next command of any kind removes the
// import's temporary file; and undo takes the history back to the bytes
// before the import (and before the Run Snap).
TEST(UndoKills, AnImportKilledAtAnyMomentLeavesTheStepBeforeIt) {
    testjob::TempDir dir;
    const std::string db = dir.file("db.001");
    ASSERT_TRUE(testjob::writeJobParams(dir.file("kyprm.dat"), "", "", "001"));
    std::string csv = "point,x,y\n";
    for (int i = 0; i < 20000; ++i) csv += std::to_string(i) + ",1.5,2.5\n";
    ASSERT_TRUE(testjob::writeFile(dir.file("points.csv"), csv));
    const std::string original = testjob::pointDbBytes(testjob::roadJobPoints(20000));
    const std::vector<std::string> args = {"import-points", "points.csv", "--force"};
    std::mt19937 rng(31);
    KillMoments moments;
    int killed = 0, replaced = 0;
    std::string imported;
    const int runs = 300;
    for (int run = 0; run < runs; ++run) {
        ASSERT_TRUE(testjob::writeFile(db, original));
        std::filesystem::remove_all(dir.file("job.history"));
        makeStep(db, true);
        const std::string snapped = testjob::readFile(db);
        const std::string step = testjob::readFile(dir.file("job.history/00000001.step"));
        const auto result = svjobKilledAtRandom(dir.path(), args, run, moments, rng);
        if (run == 0) {
            ASSERT_TRUE(result.exited && result.exitStatus == 0) << result.describe();
            imported = testjob::readFile(db);
        }
        killed += result.timedOut;
        const std::string now = testjob::readFile(db);
        ASSERT_TRUE(now == snapped || now == imported) << "run " << run;
        replaced += now == imported;
        EXPECT_EQ(testjob::readFile(dir.file("job.history/00000001.step")), step);
        // Any command: here a reader.
        testjob::RunOptions options;
        options.args = {"info"};
        ASSERT_TRUE(testjob::runProgram("svjob", "", dir.path(), options).exited);
        for (const std::string& name : testjob::filesIn(dir.path())) {
            ASSERT_EQ(name.find(".tmp"), std::string::npos) << "run " << run << ": " << name;
        }
        if (now == imported) {
            ASSERT_EQ(takeStep(db, StepDirection::Undo, false).status, UndoStatus::Done) << run;
            ASSERT_TRUE(testjob::readFile(db) == snapped) << "run " << run;
        }
        ASSERT_EQ(takeStep(db, StepDirection::Undo, false).status, UndoStatus::Done) << run;
        ASSERT_TRUE(testjob::readFile(db) == original) << "run " << run;
    }
    std::printf(
        "import: %d runs over %ld us or %ld calls, %d killed, %d had replaced the database\n", runs,
        moments.wholeUs, moments.calls, killed, replaced);
    EXPECT_GT(killed, runs / 4);
}

}  // namespace
