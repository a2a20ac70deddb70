// svjob history, changes, undo and redo, and the history line of info, on
// small jobs: the exact lines they write, their exit statuses, and the
// bytes of the job's files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "jobdata/database_replace.h"
#include "jobdata/file_lock.h"
#include "jobdata/file_system.h"
#include "jobdata/history_store.h"
#include "jobdata/pointdb.h"
#include "jobdata/table_store.h"
#include "jobdata/undo_journal_format.h"
#include "svjob/point_diff.h"
#include "tests/support/job_fixture.h"
#include "tests/svjob/svjob_fixture.h"

namespace {

using svjobtest::callSvjob;
using svjobtest::contains;
using svjobtest::Outcome;
using testjob::readFile;
using testjob::writeFile;

const std::string STEP_1 = "job.history/00000001.step";

// A command of the programs: road `road`'s points get chainage `chainage`
// and road 9, as Run Snap and Change RD would write them.
void rewriteRoad(int road, float chainage, const char* command = "snap_chainages Run Snap") {
    PointDb db;
    ASSERT_TRUE(db.openPath("db.001", command));
    PointRecord record;
    while (db.readNext(record) == ReadOutcome::Record) {
        if (record.roadNo() != road) continue;
        record.setChainage(chainage);
        record.setRoadNo(9);
        db.rewriteCurrent(record);
    }
    ASSERT_TRUE(db.close());
}

class SvjobUndo : public testjob::JobDirTest {
protected:
    void SetUp() override { svjobtest::writeJob(svjobtest::smallJob()); }
    static void rewriteRoadTwo() { rewriteRoad(2, 100.0f); }
};

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end - at));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

TEST_F(SvjobUndo, ChangesListsTheFieldsTheLastCommandChanged) {
    const Outcome none = callSvjob({"changes"});
    EXPECT_EQ(none.status, 3);
    EXPECT_EQ(none.out, "");
    EXPECT_EQ(none.err, "svjob: db.001: the history has no step to show\n");

    rewriteRoadTwo();
    const Outcome changes = callSvjob({"changes"});
    EXPECT_EQ(changes.status, 1);
    EXPECT_EQ(changes.out,
              "record,point,field,old,new\n"
              "3,201,road,2,9\n"
              "3,201,chainage,99.6,100\n"
              "4,202,road,2,9\n"
              "4,202,chainage,120.3,100\n");
    EXPECT_TRUE(contains(changes.err, "svjob: step 1: snap_chainages Run Snap, 20")) << changes.err;
    EXPECT_TRUE(contains(changes.err, " UTC, db.001, 2 records: ")) << changes.err;
    EXPECT_EQ(callSvjob({"changes", "1"}).out, changes.out);
    EXPECT_EQ(callSvjob({"changes", "2"}).status, 3);
    EXPECT_EQ(callSvjob({"changes", "x"}).status, 2);
}

// What changes shows of a step larger than the pieces it reads is what
// svjob diff shows of the whole files before and after it: for a command's
// records, before and after undo took them back, and for a database
// replaced by a shorter one with a fragment.
TEST_F(SvjobUndo, ChangesOfALargeStepIsTheDiffOfTheWholeFiles) {
    std::vector<testjob::PointSpec> points;
    for (int i = 0; i < 5000; ++i) {
        points.push_back({static_cast<std::uint16_t>(i), 10.0 * i, 1.0,
                          static_cast<std::int16_t>(i % 3 == 0 ? 2 : 1), 0.5f * i, 0.0f});
    }
    svjobtest::writeJob(points);
    const std::string original = readFile("db.001");
    rewriteRoadTwo();
    const std::string after = readFile("db.001");
    const std::string expected = svjob::diffCsv(svjob::diffPointFiles(original, after).changes);
    ASSERT_GT(expected.size(), 65536u);  // more than one piece of output too
    for (const bool undone : {false, true}) {
        SCOPED_TRACE(undone ? "taken back" : "done");
        if (undone) {
            ASSERT_EQ(callSvjob({"undo"}).status, 0);
        }
        const Outcome changes = callSvjob({"changes"});
        EXPECT_EQ(changes.status, 1) << changes.err;
        EXPECT_TRUE(changes.out == expected);
        EXPECT_TRUE(contains(changes.err,
                             "1667 records: 1667 records changed (5000 records "
                             "before, 5000 after)"))
            << changes.err;
    }
    ASSERT_EQ(callSvjob({"redo"}).status, 0);
    const std::string shorter = original.substr(0, 1234 * POINT_RECORD_SIZE + 30);
    std::string error;
    ASSERT_EQ(replaceFileAsStep("db.001", shorter, "svjob import-points", error),
              Replacement::Written)
        << error;
    const Outcome replaced = callSvjob({"changes"});
    EXPECT_EQ(replaced.status, 1) << replaced.err;
    EXPECT_TRUE(replaced.out == svjob::diffCsv(svjob::diffPointFiles(after, shorter).changes));
}

TEST_F(SvjobUndo, InfoNamesTheNewestStep) {
    EXPECT_TRUE(contains(callSvjob({"info"}).out, "undo journal: none\n"));
    rewriteRoadTwo();
    const std::string out = callSvjob({"info"}).out;
    EXPECT_TRUE(contains(out, "undo journal: step 1: snap_chainages Run Snap, 20")) << out;
    EXPECT_TRUE(contains(out, " UTC, 2 records\n")) << out;
    // A tail cut off by a crash is told; the whole chunks before it stay.
    ASSERT_TRUE(writeFile(STEP_1, readFile(STEP_1) + "cut"));
    EXPECT_TRUE(contains(callSvjob({"info"}).out, " UTC, 2 records, 3 bytes cut off\n"));
    ASSERT_TRUE(writeFile(STEP_1, "JOBSTEP1"));
    EXPECT_TRUE(contains(callSvjob({"info"}).out, "undo journal: none\n"));
    ASSERT_TRUE(writeFile(STEP_1, "JOBSTEP2"));
    EXPECT_TRUE(contains(callSvjob({"info"}).out,
                         "undo journal: step 1: damaged: not a step of the history\n"));
}

TEST_F(SvjobUndo, UndoAndRedoWalkTheHistoryAndANewChangeEndsTheRedo) {
    const std::string start = readFile("db.001");
    rewriteRoad(2, 100.0f, "first");
    const std::string first = readFile("db.001");
    rewriteRoad(1, 50.0f, "second");
    const std::string second = readFile("db.001");

    const Outcome history = callSvjob({"history"});
    EXPECT_EQ(history.status, 0);
    const std::vector<std::string> lines = splitLines(history.out);
    ASSERT_EQ(lines.size(), 2u) << history.out;
    EXPECT_EQ(lines[0].rfind("2  20", 0), 0u) << lines[0];
    EXPECT_TRUE(contains(lines[0], "  second  db.001  3 records  (done)")) << lines[0];
    EXPECT_TRUE(contains(lines[1], "  first  db.001  2 records  (done)")) << lines[1];
    const Outcome csv = callSvjob({"history", "--format", "csv"});
    EXPECT_EQ(csv.out.rfind("step,time,command,file,changed,state\n2,", 0), 0u) << csv.out;
    EXPECT_TRUE(contains(csv.out, ",first,db.001,2 records,done\n")) << csv.out;

    Outcome undone = callSvjob({"undo"});
    EXPECT_EQ(undone.status, 0);
    EXPECT_TRUE(contains(undone.err, "svjob: db.001: 3 records put back (step 2: second, 20"))
        << undone.err;
    EXPECT_EQ(readFile("db.001"), first);
    EXPECT_EQ(callSvjob({"undo"}).status, 0);
    EXPECT_EQ(readFile("db.001"), start);
    undone = callSvjob({"undo"});
    EXPECT_EQ(undone.status, 1);
    EXPECT_EQ(undone.err,
              "svjob: db.001: nothing to undo (the history has no step to take back)\n");
    EXPECT_TRUE(contains(callSvjob({"history"}).out, "  first  db.001  2 records  (taken back)"));

    const Outcome redone = callSvjob({"redo"});
    EXPECT_EQ(redone.status, 0);
    EXPECT_TRUE(contains(redone.err, "svjob: db.001: 2 records written again (step 1: first"))
        << redone.err;
    EXPECT_EQ(readFile("db.001"), first);
    EXPECT_EQ(callSvjob({"redo"}).status, 0);
    EXPECT_EQ(readFile("db.001"), second);
    EXPECT_EQ(callSvjob({"redo"}).status, 1);

    // Undo to step 0 takes both back at once; a new change then ends the redo.
    EXPECT_EQ(callSvjob({"undo", "--to", "0"}).status, 0);
    EXPECT_EQ(readFile("db.001"), start);
    // Again, nothing is left after step 0: not a success.
    const Outcome none = callSvjob({"undo", "--to", "0"});
    EXPECT_EQ(none.status, 1);
    EXPECT_TRUE(contains(none.err, "nothing to undo (no step after step 0")) << none.err;
    rewriteRoad(1, 60.0f, "third");
    EXPECT_EQ(splitLines(callSvjob({"history"}).out).size(), 1u);
    const Outcome noRedo = callSvjob({"redo"});
    EXPECT_EQ(noRedo.status, 1);
    EXPECT_EQ(noRedo.err,
              "svjob: db.001: nothing to redo (no step was taken back since the last change)\n");
    EXPECT_EQ(callSvjob({"undo"}).status, 0);
    EXPECT_EQ(readFile("db.001"), start);
}

// While a command of the programs holds the database (here: this test, as
// a Run Snap would), undo puts nothing back and keeps the step.
TEST_F(SvjobUndo, UndoWritesNothingWhileTheDatabaseIsInUse) {
    const std::string before = readFile("db.001");
    rewriteRoadTwo();
    const std::string after = readFile("db.001");
    const std::string journal = readFile(STEP_1);
    for (LockKind held : {LockKind::Shared, LockKind::Exclusive}) {
        FileLock command;
        ASSERT_EQ(command.lockFile("db.001", held), LockOutcome::Held);
        const Outcome undo = callSvjob({"undo"});
        EXPECT_EQ(undo.status, 2);
        EXPECT_EQ(undo.err,
                  "svjob: db.001: Database is in use by another program; nothing changed\n");
        EXPECT_EQ(readFile("db.001"), after);
        EXPECT_EQ(readFile(STEP_1), journal);
    }
    EXPECT_EQ(callSvjob({"undo"}).status, 0);
    EXPECT_EQ(readFile("db.001"), before);
}

// Anything that is not as the step left it is refused, naming what differs,
// with nothing written; --force then takes it back as a step of its own.
TEST_F(SvjobUndo, UndoChangesNothingWhenTheStepDoesNotFit) {
    struct Case {
        const char* what;
        void (*change)();
        const char* told;
        bool forceable;
    } cases[] = {
        {"replaced",
         [] {
             ASSERT_TRUE(writeFile("new.db", readFile("db.001")));
             std::error_code error;
             std::filesystem::rename("new.db", "db.001", error);
             ASSERT_FALSE(error) << error.message();
         },
         "svjob: db.001: step 1: the database was replaced since the command; nothing changed "
         "(--force undoes it anyway)\n",
         true},
        {"shortened", [] { ASSERT_EQ(truncate("db.001", 4 * POINT_RECORD_SIZE), 0); },
         "svjob: db.001: step 1: the database changed its size since the command (385 bytes "
         "then, 308 now); nothing changed (--force undoes it anyway)\n",
         true},
        {"a record edited by another tool",
         [] {
             std::string bytes = readFile("db.001");
             bytes[3 * POINT_RECORD_SIZE + 70] ^= 1;  // record 4's offset field
             ASSERT_TRUE(writeFile("db.001", bytes));
         },
         "svjob: db.001: step 1: records the step changed were changed since (their checksum "
         "differs); nothing changed (--force undoes it anyway)\n",
         true},
        {"damaged step",
         [] {
             std::string journal = readFile(STEP_1);
             journal[10] ^= 1;
             ASSERT_TRUE(writeFile(STEP_1, journal));
         },
         "svjob: db.001: step 1 of the history is damaged: bad checksum in the header; nothing "
         "changed\n",
         false},
        {"a damaged batch",
         [] {
             std::string journal = readFile(STEP_1);
             journal[200] ^= 1;
             ASSERT_TRUE(writeFile(STEP_1, journal));
         },
         "svjob: db.001: step 1 of the history is damaged: bad checksum in a chunk at byte 117; "
         "nothing changed\n",
         false},
        {"another user may write the step", [] { ASSERT_EQ(chmod(STEP_1.c_str(), 0666), 0); },
         "svjob: db.001: step 1 of the history cannot be used: writable by others; nothing "
         "changed\n",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code error;
        std::filesystem::remove_all("job.history", error);
        ASSERT_FALSE(error) << error.message();
        svjobtest::writeJob(svjobtest::smallJob());
        const std::string before = readFile("db.001");
        rewriteRoadTwo();
        c.change();
        const std::string now = readFile("db.001");
        const std::string step = readFile(STEP_1);
        const Outcome undo = callSvjob({"undo"});
        EXPECT_EQ(undo.status, 2);
        EXPECT_EQ(undo.err, c.told);
        EXPECT_EQ(readFile("db.001"), now);
        EXPECT_EQ(readFile(STEP_1), step);
        EXPECT_EQ(callSvjob({"changes"}).status, 2);
        if (!c.forceable) continue;
        const Outcome forced = callSvjob({"undo", "--force"});
        EXPECT_EQ(forced.status, 0) << forced.err;
        EXPECT_EQ(readFile("db.001").substr(0, now.size() < before.size() ? now.size() : 0),
                  before.substr(0, now.size() < before.size() ? now.size() : 0));
        if (now.size() == before.size()) {
            EXPECT_EQ(readFile("db.001"), before);
            // The forced undo is a step: undone, the file is as the outside left it.
            EXPECT_TRUE(contains(callSvjob({"history"}).out, "svjob undo --force of step 1"));
            EXPECT_EQ(callSvjob({"undo"}).status, 0);
            EXPECT_EQ(readFile("db.001"), now);
        }
    }
}

// undo --to N --force forces a step only where the file is no longer as
// the step left it. A forced undo is a change of its own, the newest step:
// the run never takes it back, and ends after it, saying the steps before
// it stay.
// With its oldest steps dropped, the history cannot give the job as it was
// after a step it no longer keeps: undo --to that step takes nothing back.
TEST_F(SvjobUndo, UndoToAStepBelowWhatTheHistoryKeepsTakesNothingBack) {
    ::setenv("SURVEY_HISTORY_STEPS", "2", 1);
    const std::string start = readFile("db.001");
    rewriteRoad(1, 10.0f, "first");
    const std::string afterFirst = readFile("db.001");
    rewriteRoad(2, 20.0f, "second");
    rewriteRoad(9, 30.0f, "third");  // step 1 is dropped
    ::unsetenv("SURVEY_HISTORY_STEPS");
    const std::string now = readFile("db.001");
    ASSERT_NE(now, afterFirst);

    const Outcome refused = callSvjob({"undo", "--to", "0"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err,
              "svjob: db.001: the history no longer keeps step 1 (the oldest it keeps is step "
              "2); nothing changed (svjob undo --to 1 takes back every step it keeps)\n");
    EXPECT_EQ(readFile("db.001"), now);
    EXPECT_EQ(callSvjob({"redo"}).status, 1);  // nothing was taken back

    EXPECT_EQ(callSvjob({"undo", "--to", "1"}).status, 0);
    EXPECT_EQ(readFile("db.001"), afterFirst);
    EXPECT_NE(readFile("db.001"), start);
}

TEST_F(SvjobUndo, UndoToWithForceForcesOnlyWhereRefusedAndEndsAfterAForcedStep) {
    for (const bool editedOutside : {false, true}) {
        SCOPED_TRACE(editedOutside ? "road 2's record edited by another tool" : "as left");
        std::error_code error;
        std::filesystem::remove_all("job.history", error);
        ASSERT_FALSE(error) << error.message();
        svjobtest::writeJob(svjobtest::smallJob());
        const std::string start = readFile("db.001");
        rewriteRoad(1, 5.0f, "skew_sections Run Snap");
        rewriteRoad(2, 7.0f);
        if (editedOutside) {
            std::string bytes = readFile("db.001");
            bytes[3 * POINT_RECORD_SIZE + 70] ^= 1;  // a record step 2 changed
            ASSERT_TRUE(writeFile("db.001", bytes));
        }
        const std::string after = readFile("db.001");
        const Outcome undo = callSvjob({"undo", "--to", "0", "--force"});
        const std::string history = callSvjob({"history"}).out;
        if (!editedOutside) {
            EXPECT_EQ(undo.status, 0) << undo.err;
            EXPECT_EQ(splitLines(undo.err).size(), 2u) << undo.err;
            EXPECT_EQ(readFile("db.001"), start);
            EXPECT_FALSE(contains(history, "--force of")) << history;
            // Nothing was forced, so both are put back again.
            EXPECT_EQ(callSvjob({"redo"}).status, 0);
            EXPECT_EQ(callSvjob({"redo"}).status, 0);
            EXPECT_EQ(readFile("db.001"), after);
            continue;
        }
        EXPECT_EQ(undo.status, 2) << undo.err;
        const std::vector<std::string> lines = splitLines(undo.err);
        ASSERT_EQ(lines.size(), 2u) << undo.err;
        EXPECT_TRUE(contains(lines[0], "step 2: snap_chainages Run Snap")) << undo.err;
        EXPECT_EQ(lines[1],
                  "svjob: db.001: stopped after step 2: its forced undo is a change of its own, "
                  "the newest step, and the steps before it stay (svjob history)");
        EXPECT_TRUE(contains(history, "svjob undo --force of step 2")) << history;
        const std::string afterForced = readFile("db.001");
        EXPECT_NE(afterForced, start);  // step 1 stays
        // The next run takes back the forced step first, as any undo would.
        EXPECT_EQ(callSvjob({"undo"}).status, 0);
        EXPECT_EQ(readFile("db.001"), after);
    }
}

// A table edited outside the history and forced back loses nothing: the
// file it held is that step's redo, and undo --to goes on past it.
TEST_F(SvjobUndo, AForcedUndoOfATableKeepsWhatTheFileHeldAsItsRedo) {
    std::string error;
    ASSERT_TRUE(saveTableFile("snap4", "first", error)) << error;
    ASSERT_TRUE(saveTableFile("snap4", "second", error)) << error;
    ASSERT_TRUE(writeFile("snap4", "edited"));
    const Outcome undo = callSvjob({"undo", "--to", "0", "--force"});
    EXPECT_EQ(undo.status, 0) << undo.err;
    EXPECT_EQ(splitLines(undo.err).size(), 2u) << undo.err;
    EXPECT_FALSE(testjob::fileExists("snap4"));
    EXPECT_EQ(callSvjob({"redo"}).status, 0);
    EXPECT_EQ(readFile("snap4"), "first");
    EXPECT_EQ(callSvjob({"redo"}).status, 0);
    EXPECT_EQ(readFile("snap4"), "edited");
}

TEST_F(SvjobUndo, AForcedImportIsUndoneWithItsFragmentWhateverItsSize) {
    // The old database ends in a fragment; the new one is shorter, then
    // longer than the old one.
    ASSERT_TRUE(writeFile("db.001", readFile("db.001") + "frag"));
    const std::string before = readFile("db.001");
    std::string many = "point,x,y\n";
    for (int i = 0; i < 9; ++i) many += std::to_string(i) + ",1,2\n";
    for (const std::string& points : {std::string("point,x,y\n1,10,20\n"), many}) {
        ASSERT_TRUE(writeFile("points.csv", points));
        ASSERT_EQ(callSvjob({"import-points", "points.csv", "--force"}).status, 0);
        const std::string imported = readFile("db.001");
        ASSERT_NE(imported, before);
        const Outcome changes = callSvjob({"changes"});
        EXPECT_EQ(changes.status, 1);
        EXPECT_TRUE(contains(changes.err, "svjob import-points --force")) << changes.err;
        EXPECT_TRUE(contains(changes.out, ",fragment,")) << changes.out;
        EXPECT_EQ(callSvjob({"undo"}).status, 0);
        EXPECT_EQ(readFile("db.001"), before);
        EXPECT_EQ(callSvjob({"redo"}).status, 0);
        EXPECT_EQ(readFile("db.001"), imported);
        EXPECT_EQ(callSvjob({"undo"}).status, 0);
        EXPECT_EQ(readFile("db.001"), before);
    }
    // With no database before it, undo removes the database again.
    ASSERT_EQ(unlink("db.001"), 0);
    ASSERT_EQ(callSvjob({"import-points", "points.csv"}).status, 0);
    EXPECT_EQ(callSvjob({"undo"}).status, 0);
    EXPECT_FALSE(testjob::fileExists("db.001"));
}

// An import of the points the database holds already changes nothing: the
// database keeps its bytes and time, the history its steps, and undo takes
// back the first import exactly.
TEST_F(SvjobUndo, ASecondImportOfTheSamePointsChangesNothing) {
    const std::string before = readFile("db.001");
    ASSERT_TRUE(writeFile("points.csv", "point,x,y\n1,10,20\n2,11,21\n"));
    ASSERT_EQ(callSvjob({"import-points", "points.csv", "--force"}).status, 0);
    const std::string imported = readFile("db.001");
    struct stat first {};
    ASSERT_EQ(stat("db.001", &first), 0);
    const auto firstWritten = std::filesystem::last_write_time("db.001");
    const std::vector<std::string> steps = testjob::filesIn("job.history");
    const std::string step = readFile(STEP_1);
    const Outcome again = callSvjob({"import-points", "points.csv", "--force"});
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.err, "svjob: db.001: holds these 2 points already; nothing written\n");
    struct stat second {};
    ASSERT_EQ(stat("db.001", &second), 0);
    EXPECT_EQ(second.st_ino, first.st_ino);
    EXPECT_EQ(std::filesystem::last_write_time("db.001"), firstWritten);
    EXPECT_EQ(readFile("db.001"), imported);
    EXPECT_EQ(testjob::filesIn("job.history"), steps);
    EXPECT_EQ(readFile(STEP_1), step);
    EXPECT_EQ(callSvjob({"undo"}).status, 0);
    EXPECT_EQ(readFile("db.001"), before);
}

// The journal an earlier version kept beside the database is the newest
// step: undo takes it back, and it becomes a step of the history.
TEST_F(SvjobUndo, AnUndoJournalOfAnEarlierVersionIsUndone) {
    const std::string before = readFile("db.001");
    FileInfo st;
    ASSERT_TRUE(fileSystem().stat("db.001", st).ok());
    JournalHeader header;
    header.command = "snap_chainages Run Snap";
    header.time = 1798000000;
    header.sizeBefore = header.sizeAfter = before.size();
    header.database = {st.device, st.inode};
    std::vector<BeforeImage> images(1);
    images[0].offset = 3 * POINT_RECORD_SIZE;
    std::memcpy(images[0].bytes.data(), before.data() + images[0].offset, POINT_RECORD_SIZE);
    ASSERT_TRUE(writeFile("db.001.undo",
                          encodeJournalHeader(header) + encodeJournalBatch(images) + "torn"));
    std::string changed = before;
    changed[3 * POINT_RECORD_SIZE + 64] ^= 1;
    ASSERT_TRUE(writeFile("db.001", changed));
    EXPECT_TRUE(contains(callSvjob({"history"}).out, "snap_chainages Run Snap  db.001  1 record"));
    const Outcome undone = callSvjob({"undo"});
    EXPECT_EQ(undone.status, 0) << undone.err;
    EXPECT_EQ(readFile("db.001"), before);
    EXPECT_FALSE(testjob::fileExists("db.001.undo"));
    EXPECT_EQ(callSvjob({"redo"}).status, 0);
    EXPECT_EQ(readFile("db.001"), changed);
}

// A FIFO where a step would lie neither hangs nor is read; the next step
// takes the number after it.
TEST_F(SvjobUndo, AFifoInTheHistoryIsNeverOpenedForReadingItsBytes) {
    ASSERT_EQ(mkdir("job.history", 0755), 0);
    ASSERT_EQ(mkfifo(STEP_1.c_str(), 0644), 0);
    const Outcome undo = callSvjob({"undo"});
    EXPECT_EQ(undo.status, 2);
    EXPECT_EQ(undo.err,
              "svjob: db.001: step 1 of the history cannot be used: not a regular file; nothing "
              "changed\n");
    rewriteRoadTwo();
    EXPECT_TRUE(testjob::fileExists("job.history/00000002.step"));
    EXPECT_EQ(callSvjob({"undo"}).status, 0);
}

}  // namespace

namespace {

// A table save of a program is a step; a save of the bytes the file holds
// already leaves the file, its time and the history alone; undo puts the
// table back as it was, and takes back a table that was new.
TEST_F(SvjobUndo, ATableSaveIsAStepAndASecondSaveOfTheSameRowsChangesNothing) {
    std::string error;
    ASSERT_TRUE(saveTableFile("snap4", "first", error)) << error;
    const std::string older = readFile("snap4");
    ASSERT_TRUE(saveTableFile("snap4", "second", error)) << error;
    struct stat first {};
    ASSERT_EQ(stat("snap4", &first), 0);
    const auto firstWritten = std::filesystem::last_write_time("snap4");
    const std::vector<std::string> steps = testjob::filesIn("job.history");
    ASSERT_EQ(steps.size(), 3u);  // two steps, and the first file kept for undo
    ASSERT_TRUE(saveTableFile("snap4", "second", error)) << error;
    struct stat second {};
    ASSERT_EQ(stat("snap4", &second), 0);
    EXPECT_EQ(second.st_ino, first.st_ino);
    EXPECT_EQ(std::filesystem::last_write_time("snap4"), firstWritten);
    EXPECT_EQ(testjob::filesIn("job.history"), steps);

    const Outcome changes = callSvjob({"changes"});
    EXPECT_EQ(changes.status, 1);
    EXPECT_TRUE(contains(changes.err, " save of snap4, 20")) << changes.err;
    EXPECT_TRUE(contains(changes.err, ", snap4: 5 bytes before, 6 after: changed")) << changes.err;
    EXPECT_TRUE(contains(callSvjob({"history"}).out, "  snap4  replaced, 5 bytes by 6 bytes"));

    // Edited by another program meanwhile: refused.
    ASSERT_TRUE(writeFile("snap4", "edited"));
    const Outcome refused = callSvjob({"undo"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_TRUE(contains(refused.err, "snap4 was changed since the step (its checksum differs)"))
        << refused.err;
    EXPECT_EQ(readFile("snap4"), "edited");
    ASSERT_TRUE(saveTableFile("snap4", "second", error)) << error;  // a step of its own

    EXPECT_EQ(callSvjob({"undo", "--to", "2"}).status, 0);
    EXPECT_EQ(readFile("snap4"), "edited");
    // Step 2 left "second", the outside edit is no step: refused, unless forced.
    EXPECT_EQ(callSvjob({"undo", "--to", "1"}).status, 2);
    EXPECT_EQ(callSvjob({"undo", "--force"}).status, 0);
    EXPECT_EQ(readFile("snap4"), older);
    EXPECT_EQ(callSvjob({"undo"}).status, 0);
    EXPECT_FALSE(testjob::fileExists("snap4"));
    EXPECT_EQ(callSvjob({"redo"}).status, 0);
    EXPECT_EQ(readFile("snap4"), older);
}

}  // namespace
