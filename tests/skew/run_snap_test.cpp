// "Run Snap" on small job databases: the road question, the section checks
// and their boxes, the points written in the second pass, the progress
// marks, and the bytes of the database.
#include "skew/run_snap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/program_end.h"
#include "jobdata/undo_journal.h"
#include "skew/chainages_from_db.h"
#include "skew/lot_file.h"
#include "tests/skew/skew_test_support.h"
#include "tests/support/counting_file_system.h"
#include "tests/support/failing_file_system.h"
#include "tests/support/memory_record_source.h"
#include "tests/support/scripted_io.h"

namespace {

using kyt::testing::ScopedUi;
using skewtest::Row;
using testjob::PointSpec;

class RunSnapTest : public skewtest::SkewCommandTest {};

// The worked section: left 4 at (0, 0), right 6 at (10, 0), centre 5 at
// (5, 2.5), and points near it.
std::vector<PointSpec> workedSection() {
    return {
        {4, 0, 0, 3, 0, 0},   {6, 10, 0, 3, 0, 0},     {5, 5, 2.5, 3, 0, 0},  {20, 8, -1, 3, 7, 7},
        {21, 11, 0, 3, 7, 7}, {22, 5, 3.002, 3, 7, 7}, {23, 0.1, 2, 3, 7, 7},
    };
}

TEST_F(RunSnapTest, WorkedSectionWritesThePointsOnIt) {
    const auto before = writeDb(workedSection());
    setRows({{1234.567, 4, 5, 6, 3.0}});
    ScopedUi term;
    runSnap();
    EXPECT_EQ(snapStarted, 1);
    EXPECT_EQ(skewTable.curRow, skewTable.endRow);
    const auto after = testjob::readPointDb("db.001");
    ASSERT_EQ(after.size(), before.size());
    struct Expect {
        std::size_t index;
        float offset;
    };
    // Chainage 1234.567 rounds to the float 1234.5670166015625.
    const float chainage = 1234.5670166015625f;
    for (const Expect e : {Expect{0, -5.0f}, Expect{1, 5.0f}, Expect{2, 0.0f}, Expect{3, 3.0f}}) {
        SCOPED_TRACE(e.index);
        EXPECT_EQ(after[e.index].chainage(), chainage);
        EXPECT_EQ(after[e.index].offset(), e.offset);
        EXPECT_EQ(after[e.index].roadNo(), 3);
        // Only chainage and offset changed: every other byte is as it was.
        PointRecord expected = before[e.index];
        expected.setChainage(chainage);
        expected.setOffset(e.offset);
        EXPECT_EQ(std::memcmp(after[e.index].bytes, expected.bytes, POINT_RECORD_SIZE), 0);
    }
    // Beyond the right end, out of the band, outside the lens: untouched.
    for (std::size_t i = 4; i < 7; ++i) {
        EXPECT_EQ(std::memcmp(after[i].bytes, before[i].bytes, POINT_RECORD_SIZE), 0) << i;
    }
    // Four rewritten records; second-pass read attempts 10 and 15; no box.
    EXPECT_EQ(term.output(), "......");
}

// A rewrite that cannot be written stops the command at once with a box
// that names the reason and says that nothing reached the file; undo has
// nothing to put back but the journal's records.
TEST_F(RunSnapTest, AFailedRewriteStopsTheCommandWithABox) {
    struct Case {
        int error;
        const char* reason;
    } cases[] = {{EIO, "Input/output error"}, {ENOSPC, "No space left on device"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        const std::string before = testjob::pointDbBytes(writeDb(workedSection()));
        setRows({{1234.567, 4, 5, 6, 3.0}});
        {
            testjob::FailingPwrites fs(c.error);
            testjob::ScopedFileSystem scoped(fs);
            ScopedUi term;
            runSnap();
            EXPECT_EQ(term.output(), std::string("......\nError writing database:\n") + c.reason +
                                         "\nnothing was written\n"
                                         "Hit a key to abort snap\n");
            EXPECT_EQ(fs.attempts, 1);
        }
        EXPECT_TRUE(testjob::readFile("db.001") == before);
        EXPECT_EQ(readUndoJournal("db.001").journal.images.size(), 4u);
        EXPECT_EQ(undoLastCommand("db.001").status, UndoStatus::Done);
        EXPECT_TRUE(testjob::readFile("db.001") == before);
    }
}

// A Run Snap waits for the disk three times: its history step (with every
// before-image in one batch), the history's folder, the database; the job's
// first step makes the folder, a fourth. Run again it changes no byte and
// waits for nothing.
TEST_F(RunSnapTest, FsyncsOfARunAndOfARunThatChangesNothing) {
    writeDb(workedSection());
    setRows({{1234.567, 4, 5, 6, 3.0}});
    testjob::CountingFileSystem fs;
    testjob::ScopedFileSystem scoped(fs);
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        ScopedUi term;
        runSnap();
        EXPECT_EQ(term.output(), "......");
        const std::vector<std::string> waits = {"./", "job.history/00000001.step", "job.history/",
                                                "db.001"};
        EXPECT_EQ(fs.fsyncs, run == 0 ? waits : std::vector<std::string>{});
        fs.fsyncs.clear();
    }
}

// A database cut short by another program once the journal stands stops
// the command with a box that says so; nothing is written, and the file is
// not grown back.
TEST_F(RunSnapTest, ADatabaseCutShortDuringTheCommandStopsItWithABox) {
    const std::string before = testjob::pointDbBytes(writeDb(workedSection()));
    setRows({{1234.567, 4, 5, 6, 3.0}});
    testjob::CountingFileSystem fs;
    fs.cutAfterFsync = 2;  // the history step's
    fs.cutPath = "db.001";
    fs.cutTo = 5 * POINT_RECORD_SIZE + 3;
    {
        testjob::ScopedFileSystem scoped(fs);
        ScopedUi term;
        runSnap();
        EXPECT_EQ(term.output(),
                  "......\nError writing database:\nit is shorter than when it was read\n"
                  "nothing was written\nHit a key to abort snap\n");
    }
    EXPECT_EQ(testjob::readFile("db.001"), before.substr(0, 5 * POINT_RECORD_SIZE + 3));
    // The database never.
    EXPECT_EQ(std::count(fs.fsyncs.begin(), fs.fsyncs.end(), "db.001"), 0);
}

TEST_F(RunSnapTest, AFailedWriteBackEndsTheScanThere) {
    // More points on the section than one write-back holds: the second
    // write-back fails, and no record is read or written after it.
    std::vector<PointSpec> points = workedSection();
    points.resize(3);
    for (std::size_t i = 0; i < POINT_WRITE_BACK_RECORDS + 4000; ++i) {
        points.push_back({30, 1.0 + static_cast<double>(i % 9), 0, 3, 0, 0});
    }
    const auto records = writeDb(points);
    setRows({{50, 4, 5, 6, 3.0}});
    {
        testjob::FailingPwrites fs(EIO, 1);
        testjob::ScopedFileSystem scoped(fs);
        ScopedUi term("k");
        runSnap();
        EXPECT_EQ(fs.attempts, 2);
        // The first write-back reached the file: undo can take it back.
        EXPECT_NE(term.output().find("Error writing database:\nInput/output error\n"
                                     "svjob undo can take back the change\n"),
                  std::string::npos);
    }
    const auto after = testjob::readPointDb("db.001");
    ASSERT_EQ(after.size(), records.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
        ASSERT_EQ(after[i].chainage(), i < POINT_WRITE_BACK_RECORDS ? 50.0f : 0.0f) << i;
    }
    EXPECT_EQ(undoLastCommand("db.001").status, UndoStatus::Done);
    EXPECT_TRUE(testjob::readFile("db.001") == testjob::pointDbBytes(records));
}

// A section that fails its checks shows a box for each fault and leaves the
// database as it was.
TEST_F(RunSnapTest, FailedSectionChecksStopBeforeWriting) {
    struct Case {
        const char* name;
        std::vector<PointSpec> points;
        std::vector<Row> rows;
        const char* boxes;
    };
    const Case cases[] = {
        {"centre out of band",
         workedSection(),
         {{100, 4, 5, 6, 2.0}},
         "centre point 5 lies 2.500000 from\nline 4 to 6\nHit a key to continue\n"
         "Hit a key to abort snap\n"},
        {"missing points in two rows",
         {{1, 0, 0}, {2, 5, 0}, {3, 10, 0}},
         {{10, 1, 2, 77, 1}, {20, 1, 88, 3, 1}},
         "Point 77 not in database\nHit a key to continue\n"
         "Point 88 not in database\nHit a key to continue\n"
         "Hit a key to abort snap\n"},
        {"zero length, reported without dividing",
         {{7, 3, 3}, {8, 3, 5}},
         {{10, 7, 8, 7, 5}},
         "line 7 to 7 has zero length\nHit a key to continue\n"
         "centre point 8\ndoes not lie between 7 and 7\nHit a key to continue\n"
         "Hit a key to abort snap\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        snapStarted = 0;
        writeDb(c.points);
        const std::string bytes = testjob::readFile("db.001");
        setRows(c.rows);
        ScopedUi term;
        runSnap();
        EXPECT_EQ(term.output(), c.boxes);
        EXPECT_EQ(testjob::readFile("db.001"), bytes);
        EXPECT_EQ(snapStarted, 1);
    }
}

TEST_F(RunSnapTest, RoadQuestionForAllRoads) {
    struct Case {
        const char* name;
        const char* keys;
        std::int16_t road;  // what the points taken end with (they start with 3)
    };
    const Case cases[] = {
        {"y then 12", "y\r12\r", 12},
        {"Y then 12", "Y\r12\r", 12},
        {"yes then 12", "yes\r12\r", 12},
        {"y then empty", "y\r\r", 3},
        {"n", "n\r", 3},
        {"empty", "\r", 3},
        {"Esc", "\x1b", 3},
        {"y then abc", "y\rabc\r", 0},
        {"y then Esc", "y\r\x1b", 0},
        {"y then -1", "y\r-1\r", 3},
        {"y then 0", "y\r0\r", 0},
        {"y then 32767", "y\r32767\r", 32767},
        {"y then 32768 is no road", "y\r32768\r", 3},
        {"y then 99999 is no road", "y\r99999\r", 3},
        {"y then -2", "y\r-2\r", -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeDb(workedSection());
        setRows({{50, 4, 5, 6, 3.0}});
        currentRoad = ALL_ROADS;
        ScopedUi term(c.keys);
        runSnap();
        const auto after = testjob::readPointDb("db.001");
        EXPECT_EQ(after[2].roadNo(), c.road);
        EXPECT_EQ(after[4].roadNo(), 3);  // not taken
        const bool asked = c.keys[0] == 'y' || c.keys[0] == 'Y';
        std::string expected = "Do you wish to set a road number\nfor calculated points y/[n] ?\n";
        if (asked) expected += "Enter road number to allocate ?\n";
        EXPECT_EQ(term.output(), expected + "......");
    }
}

TEST_F(RunSnapTest, SingleRoadAsksNothingAndTakesPointsOfEveryRoad) {
    writeDb({{4, 0, 0, 9}, {6, 10, 0, 9}, {5, 5, 0, 9}, {30, 2, 0.5, 444}});
    setRows({{50, 4, 5, 6, 1.0}});
    currentRoad = 12;
    ScopedUi term("y\r12\r");
    runSnap();
    const auto after = testjob::readPointDb("db.001");
    EXPECT_EQ(after[3].chainage(), 50.0f);
    EXPECT_EQ(after[3].offset(), -3.0f);
    EXPECT_EQ(after[3].roadNo(), 444);
    // Four rewrites and read attempt 10; no question.
    EXPECT_EQ(term.output(), ".....");
}

TEST_F(RunSnapTest, TwoRowsTakingOnePointTheLaterWins) {
    // Two crossing sections; point 9 at (5, 0) lies on both.
    writeDb({{1, 0, 0}, {2, 5, 0}, {3, 10, 0}, {4, 5, -5}, {6, 5, 5}, {9, 5, 0.5}});
    setRows({{100, 1, 2, 3, 1.0}, {200, 4, 2, 6, 1.0}});
    ScopedUi term;
    runSnap();
    const auto after = testjob::readPointDb("db.001");
    EXPECT_EQ(after[5].chainage(), 200.0f);
    EXPECT_EQ(after[5].offset(), 0.5f);
    // Point 2 is the centre of both; points 1, 3 on row 0; 4, 6 on row 1;
    // 2 and 9 twice: eight rewrites, and the mark of read attempt 10.
    EXPECT_EQ(after[1].chainage(), 200.0f);
    EXPECT_EQ(after[0].chainage(), 100.0f);
    EXPECT_EQ(term.output(), std::string(9, '.'));
}

TEST_F(RunSnapTest, ChainagesAndOffsetsRoundToNearestFloat) {
    // An offset of 1/3 along a line of length 3 and a chainage with no
    // exact float.
    writeDb({{1, 0, 0}, {2, 1.5, 0}, {3, 3, 0}, {9, 1.0 + 1e-9, 0}});
    setRows({{0.1, 1, 2, 3, 1.0}});
    ScopedUi term;
    runSnap();
    const auto after = testjob::readPointDb("db.001");
    EXPECT_EQ(after[3].chainage(), 0.1f);
    EXPECT_EQ(after[3].offset(), static_cast<float>((1.0 + 1e-9) - 1.5));
}

TEST_F(RunSnapTest, ProgressMarksFor45RecordsWithNothingTaken) {
    std::vector<PointSpec> specs;
    for (int i = 0; i < 45; ++i) specs.push_back({static_cast<std::uint16_t>(100 + i), 50, 50});
    writeDb(specs);
    const std::string bytes = testjob::readFile("db.001");
    setRows({});
    ScopedUi term;
    runSnap();
    // First pass: attempts 20 and 40; second pass: 50, 55, ... 90.
    EXPECT_EQ(term.output(), std::string(2 + 9, '.'));
    EXPECT_EQ(testjob::readFile("db.001"), bytes);
    EXPECT_EQ(snapStarted, 1);
}

TEST_F(RunSnapTest, ReadCountIsSixteenBitsOverBothPasses) {
    // 65535 records: 131072 read attempts, so the count passes 65535 twice
    // and restarts at 0, which is a multiple of both 20 and 5.
    writeDb(std::vector<PointSpec>(65535, PointSpec{3, 50, 50}));
    setRows({});
    ScopedUi term;
    runSnap();
    // First pass: attempts 20..65520 and the wrap at attempt 65536. Second
    // pass: the counts 5..65535 (attempts 65541..131071) and the wrap at
    // attempt 131072, which meets the end.
    EXPECT_EQ(term.output().size(), 3276u + 1u + 13107u + 1u);
    EXPECT_EQ(term.output().find_first_not_of('.'), std::string::npos);
}

TEST_F(RunSnapTest, DatabaseThatCannotBeOpened) {
    setRows({{1, 1, 2, 3, 1}});
    ScopedUi term;
    runSnap();
    EXPECT_EQ(term.output(), "Can't open database\nHit a key to abort snap\n");
    EXPECT_EQ(snapStarted, 1);
}

TEST_F(RunSnapTest, TrailingFragmentIsNeverRewritten) {
    writeDb({{4, 0, 0}, {6, 10, 0}, {5, 5, 0}});
    // A fragment whose bytes would read as point 5 on the section.
    PointRecord fragment = testjob::makePoint({5, 5, 0}, 99);
    std::string bytes = testjob::readFile("db.001");
    bytes.append(reinterpret_cast<const char*>(fragment.bytes), 40);
    ASSERT_TRUE(testjob::writeFile("db.001", bytes));
    setRows({{10, 4, 5, 6, 1}});
    ScopedUi term;
    runSnap();
    const std::string after = testjob::readFile("db.001");
    ASSERT_EQ(after.size(), bytes.size());
    EXPECT_EQ(after.substr(3 * POINT_RECORD_SIZE), bytes.substr(3 * POINT_RECORD_SIZE));
    EXPECT_EQ(testjob::readPointDb("db.001")[2].chainage(), 10.0f);
}

TEST_F(RunSnapTest, CountersOutOfRangeNeverReachPastTheRows) {
    writeDb(workedSection());
    const std::string bytes = testjob::readFile("db.001");
    struct Case {
        std::int32_t firstRow, endRow;
    };
    for (const Case c : {Case{0, -3}, Case{5, 1}, Case{-70000, -1}}) {
        SCOPED_TRACE(testing::Message() << c.firstRow << ".." << c.endRow);
        setRows({{1, 4, 5, 6, 3.0}});
        skewTable.firstRow = c.firstRow;
        skewTable.endRow = c.endRow;
        ScopedUi term;
        runSnap();
        // No rows: only the marks of read attempts 10 and 15.
        EXPECT_EQ(term.output(), "..");
        EXPECT_EQ(testjob::readFile("db.001"), bytes);
    }
}

// Run again on the database it left, the command counts and marks every
// point it takes as the first run did, and hands none of them to the
// database: their bytes stay. A road number to allocate that the points do
// not hold yet, or a chainage changed in the table, writes them again.
TEST_F(RunSnapTest, RunAgainCountsThePointsItTakesAndWritesNone) {
    setRows({{1234.567, 4, 5, 6, 3.0}});
    testjob::MemoryRecordSource source(testjob::makePoints(workedSection()));
    SnapCounts first;
    {
        ScopedUi term;
        ASSERT_EQ(snapSections(source, KEEP_ROADS, &first), SnapEnd::Complete);
        EXPECT_EQ(term.output(), "......");
    }
    ASSERT_EQ(first.points, 4);
    ASSERT_EQ(source.rewrites_, 4);
    const std::vector<PointRecord> left = source.records_;
    struct Case {
        const char* name;
        double chainage;
        RoadNo road;
        int rewrites;
    };
    for (const Case c :
         {Case{"again", 1234.567, KEEP_ROADS, 0}, Case{"road", 1234.567, 3, 0},
          Case{"new road", 1234.567, 9, 4}, Case{"new chainage", 1300, KEEP_ROADS, 4}}) {
        SCOPED_TRACE(c.name);
        setRows({{c.chainage, 4, 5, 6, 3.0}});
        testjob::MemoryRecordSource again(left);
        ScopedUi term;
        SnapCounts counts;
        ASSERT_EQ(snapSections(again, c.road, &counts), SnapEnd::Complete);
        EXPECT_EQ(term.output(), "......");
        EXPECT_EQ(counts.points, first.points);
        EXPECT_EQ(counts.sections, first.sections);
        EXPECT_EQ(again.rewrites_, c.rewrites);
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(again.records_[i].chainage(), static_cast<float>(c.chainage)) << i;
            EXPECT_EQ(again.records_[i].roadNo(), c.road == KEEP_ROADS ? 3 : c.road) << i;
            EXPECT_EQ(again.records_[i].offset(), left[i].offset()) << i;
        }
    }
}

// A database in memory that fails at a chosen read.
using FailingSource = testjob::MemoryRecordSource;

TEST_F(RunSnapTest, ReadErrorInEitherPass) {
    const auto records = testjob::makePoints({{4, 0, 0}, {6, 10, 0}, {5, 5, 0}, {8, 7, 0}});
    setRows({{10, 4, 5, 6, 1}});
    {
        SCOPED_TRACE("first pass: a box, nothing written");
        FailingSource source(records, 2);
        ScopedUi term;
        EXPECT_EQ(snapSections(source, KEEP_ROADS), SnapEnd::Abandoned);
        EXPECT_EQ(term.output(), "Error reading database\nHit a key to abort snap\n");
        EXPECT_EQ(source.records_[0].chainage(), records[0].chainage());
    }
    {
        SCOPED_TRACE("second pass: the records before it stay written");
        FailingSource source(records, 5 + 3);
        ScopedUi term;
        EXPECT_EQ(snapSections(source, KEEP_ROADS), SnapEnd::SecondPassError);
        EXPECT_EQ(source.records_[1].chainage(), 10.0f);
        EXPECT_EQ(source.records_[2].chainage(), 0.0f);
    }
}

// The skew table file saved on the way out, from the row {10, 4, 5, 6, 1}.
constexpr const char* SKEW1_ONE_ROW =
    "KYTABLES ascii 1\ncolumns 5 double unsigned unsigned unsigned double\nrows 1\n"
    "10 4 5 6 1\n";

TEST_F(RunSnapTest, SecondPassReadErrorSavesTheTableAndEndsWithOne) {
    setRows({{10, 4, 5, 6, 1}});
    snapStarted = 1;
    setEndRoutine(endSkewSections);
    EXPECT_EXIT(
        {
            ScopedUi term;
            endAfterSnap(SnapEnd::SecondPassError, "db.001");
        },
        ::testing::ExitedWithCode(1),
        "^skew_sections: error reading the point database /.*/db.001: table /.*/skew1 saved, "
        "program ended\n$");
    setEndRoutine(nullptr);
    EXPECT_EQ(testjob::readFile("skew1"), SKEW1_ONE_ROW);
    // The other ends return to the editor.
    ScopedUi term;
    endAfterSnap(SnapEnd::Abandoned, "db.001");
    endAfterSnap(SnapEnd::Complete, "db.001");
    EXPECT_EQ(term.output(), "");
}

TEST_F(RunSnapTest, MissingParameterFileAfterARunSavesTheTableAndEndsWithOne) {
    // Once Run Snap has started, every way out reports it, also the end of
    // a later command that finds no parameter file.
    ASSERT_EQ(std::remove("kyprm.dat"), 0);
    using Command = void (*)();
    for (const Command command : {runSnap, readLotFile, chainagesFromDb}) {
        setRows({{10, 4, 5, 6, 1}});
        snapStarted = 1;
        setEndRoutine(endSkewSections);
        EXPECT_EXIT(
            {
                ScopedUi term;
                command();
            },
            ::testing::ExitedWithCode(1), "");
        setEndRoutine(nullptr);
        EXPECT_EQ(testjob::readFile("skew1"), SKEW1_ONE_ROW);
        std::remove("skew1");
    }
}

}  // namespace
