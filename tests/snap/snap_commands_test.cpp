// "Run Snap" and "Change RD of points not in BW" driven directly on point
// databases built in a fresh job directory, with scripted keys: what they
// write into the database, byte for byte, and what they tell the user.
#include "snap/snap_commands.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "common/tablelib.h"
#include "jobdata/undo_journal.h"
#include "snap/snap_globals.h"
#include "snap/snap_plan.h"
#include "snap/snap_row.h"
#include "snap/worked_ahead.h"
#include "tests/support/counting_file_system.h"
#include "tests/support/failing_file_system.h"
#include "tests/support/job_fixture.h"
#include "tests/support/scripted_io.h"
#include "tests/support/test_random.h"

namespace {

using testjob::PointSpec;

constexpr RoadNo ROAD = 5;
constexpr RoadNo OTHER_ROAD = 7;
constexpr RoadNo NEW_ROAD = 9;
// The job's files lie in a folder of the job directory, as kyprm.dat says.
const char* const DB_PATH = "data/db.001";

const std::string CANT_OPEN = "\x1b[2J\n\n\n\tCant open database";
const std::string READ_ERROR = "\x1b[2J\n\n\n\tError reading database";

class SnapCommandTest : public testjob::JobDirTest {
protected:
    void SetUp() override {
        ASSERT_EQ(mkdir("data", 0755), 0);
        ASSERT_TRUE(testjob::writeJobParams("kyprm.dat", "", "data/", "001", 0xA5));
        for (std::int16_t col = 0; col < SNAP_COLUMNS; ++col) {
            snapTable.setColumnType(COL_DOUBLE, col);
        }
        setRows({});
        currentRoad = ROAD;
    }

    static void setRows(const std::vector<SnapRow>& rows) {
        snapTable.firstRow = snapTable.endRow = snapTable.curRow = 0;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const auto row = static_cast<std::int16_t>(i);
            setCellDouble(snapTable, rows[i].fromChainage, SNAP_COL_FROM, row);
            setCellDouble(snapTable, rows[i].toChainage, SNAP_COL_TO, row);
            setCellDouble(snapTable, rows[i].interval, SNAP_COL_INTERVAL, row);
            setCellDouble(snapTable, rows[i].bandWidth, SNAP_COL_BAND_WIDTH, row);
        }
    }

    // Writes the database and gives back its records, to build the expected
    // file from.
    static std::vector<PointRecord> writeDb(const std::vector<PointSpec>& specs) {
        std::vector<PointRecord> records = testjob::makePoints(specs);
        EXPECT_TRUE(testjob::writePointDb(DB_PATH, records));
        return records;
    }

    static std::string dbBytes() { return testjob::readFile(DB_PATH); }

    // The whole file, byte for byte; a difference is told by record.
    static void expectDb(const std::vector<PointRecord>& expected) {
        const std::string bytes = dbBytes();
        if (bytes == testjob::pointDbBytes(expected)) {
            return;
        }
        const std::vector<PointRecord> actual = testjob::readPointDb(DB_PATH);
        ASSERT_EQ(actual.size(), expected.size()) << "records in " << DB_PATH;
        for (std::size_t i = 0; i < actual.size(); ++i) {
            EXPECT_EQ(actual[i].roadNo(), expected[i].roadNo()) << "record " << i;
            EXPECT_EQ(actual[i].chainage(), expected[i].chainage()) << "record " << i;
        }
        ADD_FAILURE() << DB_PATH << " differs from the expected bytes";
    }

    static std::vector<PointSpec> pointsAt(std::int16_t road, const std::vector<float>& chainages) {
        std::vector<PointSpec> specs;
        for (std::size_t i = 0; i < chainages.size(); ++i) {
            PointSpec spec;
            spec.pointNo = static_cast<std::uint16_t>(100 + i);
            spec.x = 1000.0 + static_cast<double>(i);
            spec.y = -25.5;
            spec.roadNo = road;
            spec.chainage = chainages[i];
            spec.offset = 1.25f;
            specs.push_back(spec);
        }
        return specs;
    }
};

// Both commands, with what each asks before its scan.
struct CommandCase {
    const char* name;
    MenuHandler handler;
    const char* keys;    // what the command asks before its scan
    const char* prompt;  // the stream text of that question
};

void PrintTo(const CommandCase& command, std::ostream* out) {
    *out << command.name;
}

const CommandCase COMMANDS[] = {
    {"RunSnap", runChainageSnap, "", ""},
    {"Reassign", reassignRoadOutsideBand, "9\r", "Enter road number for unwanted chainages\n"},
};

// --- Run Snap ---------------------------------------------------------------

TEST_F(SnapCommandTest, AFailedRewriteIsToldAndCanBeUndone) {
    setRows({{0, 100, 20, 2}});
    const std::string before = testjob::pointDbBytes(writeDb(pointsAt(ROAD, {41.5f, 37.5f})));
    for (const CommandCase& c : COMMANDS) {
        SCOPED_TRACE(c.name);
        {
            testjob::FailingPwrites fs(ENOSPC);
            testjob::ScopedFileSystem scoped(fs);
            kyt::testing::ScopedUi term(std::string(c.keys) + "k");
            c.handler();
            const std::string told =
                "\x1b[2J\n\n\n\tError writing database: No space left on device"
                "\n\tnothing was written";
            const std::string output = term.output();
            EXPECT_EQ(output.substr(output.size() - std::min(output.size(), told.size())), told);
            EXPECT_EQ(fs.attempts, 1);
        }
        EXPECT_EQ(dbBytes(), before);
        EXPECT_EQ(undoLastCommand(DB_PATH).status, UndoStatus::Done);
        EXPECT_EQ(dbBytes(), before);
    }
}

// Each command waits for the disk three times: its history step (every
// before-image in one batch), the history's folder, the database; the job's
// first step makes the folder, a fourth. Run again it changes no byte and
// waits for nothing.
TEST_F(SnapCommandTest, FsyncsOfACommandAndOfOneThatChangesNothing) {
    setRows({{0, 100, 20, 2}});
    writeDb(pointsAt(ROAD, {41.5f, 37.5f}));
    testjob::CountingFileSystem fs;
    testjob::ScopedFileSystem scoped(fs);
    int steps = 0;
    for (const CommandCase& c : COMMANDS) {
        for (int run = 0; run < 2; ++run) {
            SCOPED_TRACE(testing::Message() << c.name << ", run " << run);
            kyt::testing::ScopedUi term(c.keys);
            c.handler();
            std::vector<std::string> waits;
            if (run == 0) {
                if (++steps == 1) waits.push_back("data/");
                waits.push_back("data/job.history/0000000" + std::to_string(steps) + ".step");
                waits.push_back("data/job.history/");
                waits.push_back(DB_PATH);
            }
            EXPECT_EQ(fs.fsyncs, waits);
            fs.fsyncs.clear();
        }
    }
}

// A database cut short by another program once the journal stands stops
// the command with a notice that says so; nothing is written, and the file
// is not grown back.
TEST_F(SnapCommandTest, ADatabaseCutShortDuringACommandStopsItWithANotice) {
    setRows({{0, 100, 20, 2}});
    const std::string before = testjob::pointDbBytes(writeDb(pointsAt(ROAD, {41.5f, 37.5f})));
    for (const CommandCase& c : COMMANDS) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(testjob::writeFile(DB_PATH, before));
        // Once the history step is durable.
        testjob::CountingFileSystem fs;
        fs.cutAfterFsync = 2;
        fs.cutPath = DB_PATH;
        fs.cutTo = POINT_RECORD_SIZE + 10;
        {
            testjob::ScopedFileSystem scoped(fs);
            kyt::testing::ScopedUi term(std::string(c.keys) + "k");
            c.handler();
            const std::string told =
                "\x1b[2J\n\n\n\tError writing database: it is shorter than when it was read"
                "\n\tnothing was written";
            const std::string output = term.output();
            EXPECT_EQ(output.substr(output.size() - std::min(output.size(), told.size())), told);
        }
        EXPECT_EQ(dbBytes(), before.substr(0, POINT_RECORD_SIZE + 10));
    }
}

TEST_F(SnapCommandTest, SnapMovesPointsOfTheRoadInABandOnly) {
    setRows({{0, 100, 20, 2}});
    std::vector<PointSpec> specs = pointsAt(ROAD, {41.5f, 37.5f, 101.0f, 42.0f, 0.0f});
    std::vector<PointSpec> others = pointsAt(OTHER_ROAD, {41.5f, 59.0f});
    specs.insert(specs.begin() + 2, others.begin(), others.end());
    std::vector<PointRecord> expected = writeDb(specs);
    // Road 5 at 41.5 -> 40, 37.5 stays, 101 -> 100, 42 -> 40 (bound), 0 stays 0.
    expected[0].setChainage(40.0f);
    expected[4].setChainage(100.0f);
    expected[5].setChainage(40.0f);

    kyt::testing::ScopedUi term;
    runChainageSnap();

    expectDb(expected);
    EXPECT_EQ(term.output(), "");
}

TEST_F(SnapCommandTest, SnapStoresTheChainageInSinglePrecision) {
    setRows({{1000.1, 1000.1, 0, 1}, {0, 7, 0.7, 1e-6}});
    std::vector<PointRecord> expected = writeDb(pointsAt(ROAD, {1000.5f, 6.9999995f}));

    kyt::testing::ScopedUi term;
    runChainageSnap();

    const std::vector<PointRecord> after = testjob::readPointDb(DB_PATH);
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(static_cast<double>(after[0].chainage()), 1000.0999755859375);
    // The walk's last value lies just below 7 and is stored as 7.
    EXPECT_EQ(after[1].chainage(), 7.0f);
    expected[0].setChainage(1000.1f);
    expected[1].setChainage(7.0f);
    expectDb(expected);
}

TEST_F(SnapCommandTest, LaterRowsSeeTheMovesOfEarlierRows) {
    // 17 goes to 20 by the first row; the second row then holds 20 (not 17)
    // and moves it on to 21.
    setRows({{0, 100, 10, 3}, {1, 101, 20, 1.5}});
    std::vector<PointRecord> expected = writeDb(pointsAt(ROAD, {17.0f}));
    expected[0].setChainage(21.0f);

    kyt::testing::ScopedUi term;
    runChainageSnap();

    expectDb(expected);
}

TEST_F(SnapCommandTest, SingleChainageRowIsTheLastWordOnItsPoints) {
    // The second row would move 100 on to 99; the single row that holds the
    // point first stops the rows after it. 105 is not held by the single row
    // and goes on to the range row.
    setRows({{100, 100, 0, 2}, {99, 199, 20, 1.5}});
    std::vector<PointRecord> expected = writeDb(pointsAt(ROAD, {101.0f, 118.0f}));
    expected[0].setChainage(100.0f);
    expected[1].setChainage(119.0f);

    kyt::testing::ScopedUi term;
    runChainageSnap();

    expectDb(expected);
}

TEST_F(SnapCommandTest, SnapWithAnEmptyTableStillScans) {
    std::vector<PointRecord> expected = writeDb(pointsAt(ROAD, std::vector<float>(40, 10.0f)));

    kyt::testing::ScopedUi term;
    runChainageSnap();

    expectDb(expected);
    EXPECT_EQ(term.output(), "..");
}

TEST_F(SnapCommandTest, SnapLeavesATrailingFragmentAlone) {
    setRows({{0, 100, 20, 2}});
    std::vector<PointRecord> records = writeDb(pointsAt(ROAD, {41.5f, 41.5f}));
    // The last record cut short: it is the end, never matched nor rewritten.
    const std::string whole = testjob::pointDbBytes(records);
    const std::string cut = whole.substr(0, whole.size() - 30);
    ASSERT_TRUE(testjob::writeFile(DB_PATH, cut));

    kyt::testing::ScopedUi term;
    runChainageSnap();

    records[0].setChainage(40.0f);
    const std::string first = testjob::pointDbBytes({records[0]});
    EXPECT_EQ(dbBytes(), first + cut.substr(POINT_RECORD_SIZE));
}

// --- Change RD of points not in BW --------------------------------------------

TEST_F(SnapCommandTest, ReassignMovesPointsOutsideEveryBand) {
    setRows({{0, 100, 20, 2}});
    // Road 5: 39, 40.5 and 42 lie in the band of 40 and stay; 37.5 and 50 move.
    std::vector<PointSpec> specs = pointsAt(ROAD, {39.0f, 37.5f, 40.5f, 50.0f, 42.0f});
    std::vector<PointSpec> others = pointsAt(OTHER_ROAD, {50.0f});
    std::vector<PointSpec> onNew = pointsAt(NEW_ROAD, {50.0f});
    specs.push_back(others[0]);
    specs.push_back(onNew[0]);
    std::vector<PointRecord> expected = writeDb(specs);
    expected[1].setRoadNo(NEW_ROAD);
    expected[3].setRoadNo(NEW_ROAD);

    kyt::testing::ScopedUi term("9\r");
    reassignRoadOutsideBand();

    expectDb(expected);
    EXPECT_EQ(term.output(), "Enter road number for unwanted chainages\n");
}

TEST_F(SnapCommandTest, ReassignKeepsAPointAnyRowHolds) {
    // 13 lies in no band of the first row but in the single row's band;
    // 1 lies only in the first row's band; 1.0 past the extended walk's end.
    setRows({{0, 1, 0.1, 0.01}, {12, 12, 0.05, 1}});
    std::vector<PointRecord> expected = writeDb(pointsAt(ROAD, {13.0f, 0.5f, 1.0f, 0.9f, 10.5f}));
    expected[2].setRoadNo(NEW_ROAD);
    expected[4].setRoadNo(NEW_ROAD);

    kyt::testing::ScopedUi term("9\r");
    reassignRoadOutsideBand();

    expectDb(expected);
}

TEST_F(SnapCommandTest, ReassignAndSnapAgreeOnTheWalksEnd) {
    // The point at 1 is left alone by Run Snap (1 is not reached) and so is
    // moved by the re-assignment; the one at 0.9 is snapped and so stays.
    setRows({{0, 1, 0.1, 0.01}});
    std::vector<PointRecord> expected = writeDb(pointsAt(ROAD, {1.0f, 0.905f}));
    {
        kyt::testing::ScopedUi term;
        runChainageSnap();
    }
    expected[1].setChainage(0.9f);
    expectDb(expected);
    {
        kyt::testing::ScopedUi term("9\r");
        reassignRoadOutsideBand();
    }
    expected[0].setRoadNo(NEW_ROAD);
    expectDb(expected);
}

TEST_F(SnapCommandTest, ReassignWithAnEmptyTableMovesTheWholeRoad) {
    std::vector<PointSpec> specs = pointsAt(ROAD, {0.0f, 55.5f});
    specs.push_back(pointsAt(OTHER_ROAD, {1.0f})[0]);
    std::vector<PointRecord> expected = writeDb(specs);
    expected[0].setRoadNo(NEW_ROAD);
    expected[1].setRoadNo(NEW_ROAD);

    kyt::testing::ScopedUi term("9\r");
    reassignRoadOutsideBand();

    expectDb(expected);
}

TEST_F(SnapCommandTest, ReassignToTheCurrentRoadChangesNothing) {
    setRows({{0, 100, 20, 2}});
    std::vector<PointRecord> expected = writeDb(pointsAt(ROAD, {37.5f, 50.0f, 40.0f}));

    kyt::testing::ScopedUi term("5\r");
    reassignRoadOutsideBand();

    expectDb(expected);
}

TEST_F(SnapCommandTest, ReassignDoesNothingWithoutANewRoad) {
    // Without kyprm.dat a command that went on would end the program; none
    // of these answers gets that far.
    ASSERT_EQ(unlink("kyprm.dat"), 0);
    std::vector<PointRecord> expected = writeDb(pointsAt(ROAD, {37.5f}));
    const char* const answers[] = {"\x1b", "0\rk", "32001\rk", "abc\rk"};
    for (const char* answer : answers) {
        kyt::testing::ScopedUi term(answer);
        reassignRoadOutsideBand();
        EXPECT_EQ(term.output().find("Unable"), std::string::npos) << answer;
        EXPECT_TRUE(term.io().scriptDone()) << answer;
    }
    expectDb(expected);
}

// --- Points worked out ahead of the walk ---------------------------------------

// The real file system, where another program changes the database right
// after it was read ahead of the walk: once the first descriptor opened on
// it for reading only is closed (the journal's look at it comes later).
class ChangedAfterReadAhead : public PosixFileSystem {
public:
    explicit ChangedAfterReadAhead(std::function<void()> change) : change_(std::move(change)) {}

    FsResult open(const std::string& path, int flags, mode_t mode = 0) override {
        const FsResult opened = PosixFileSystem::open(path, flags, mode);
        if (opened.ok() && !changed && path == DB_PATH && (flags & O_ACCMODE) == O_RDONLY) {
            ahead_ = static_cast<int>(opened.value);
        }
        return opened;
    }
    FsResult close(int fd) override {
        const FsResult closed = PosixFileSystem::close(fd);
        if (fd == ahead_) {
            ahead_ = -1;
            changed = true;
            change_();
        }
        return closed;
    }

    bool changed = false;

private:
    std::function<void()> change_;
    int ahead_ = -1;
};

// A database of enough points of the road to be worked out in parts, over
// overlapping rows (some points are moved by three), among points of
// other roads. Another program then changes some of them before the walk:
// their chainages, and which of them lie on the road. Each command must do
// with every point what it does with the point the walk reads.
TEST_F(SnapCommandTest, PointsWorkedOutAheadAreTakenOnlyAsTheWalkReadsThem) {
    if (partsFor(4 * LEAST_RECORDS_PER_PART, LEAST_RECORDS_PER_PART) < 2) {
        GTEST_SKIP() << "one processor: no parts to work in";
    }
    const std::vector<SnapRow> rows = {
        {0, 1000, 0.5, 0.2}, {0.1, 1000, 0.5, 0.15}, {0.2, 1000, 0.5, 0.1}, {300, 300, 0, 5}};
    setRows(rows);
    testjob::TestRandom random(12);
    std::vector<float> chainages(3 * LEAST_RECORDS_PER_PART);
    for (float& c : chainages) c = static_cast<float>(random.uniform(-5, 1005));
    std::vector<PointSpec> specs = pointsAt(ROAD, chainages);
    for (std::size_t i = 0; i < specs.size(); i += 5) specs[i].roadNo = OTHER_ROAD;
    std::vector<PointRecord> changed = testjob::makePoints(specs);
    for (std::size_t i = 0; i < changed.size(); i += 7) {
        changed[i].setChainage(static_cast<float>(random.uniform(-5, 1005)));
        if (i % 3 == 0) changed[i].setRoadNo(changed[i].roadNo() == ROAD ? OTHER_ROAD : ROAD);
    }
    const SnapTablePlan plan(rows);
    for (const CommandCase& c : COMMANDS) {
        SCOPED_TRACE(c.name);
        writeDb(specs);
        std::vector<PointRecord> expected = changed;
        for (PointRecord& record : expected) {
            if (record.roadNo() != ROAD) continue;
            if (c.handler == runChainageSnap) {
                plan.snap(record.chainage(), [&](float stored) { record.setChainage(stored); });
            } else if (!plan.anyHolds(static_cast<double>(record.chainage()))) {
                record.setRoadNo(NEW_ROAD);
            }
        }
        ChangedAfterReadAhead fs([&] { ASSERT_TRUE(testjob::writePointDb(DB_PATH, changed)); });
        {
            testjob::ScopedFileSystem scoped(fs);
            kyt::testing::ScopedUi term(c.keys);
            c.handler();
        }
        EXPECT_TRUE(fs.changed);
        expectDb(expected);
    }
}

// --- The frame both commands share -------------------------------------------

class CommandFrameTest : public SnapCommandTest, public testing::WithParamInterface<CommandCase> {};

TEST_P(CommandFrameTest, MarksEveryTwentiethReadAttempt) {
    // The read that meets the end counts: 19 records make 20 attempts. The
    // count is 16 bits wide: the 65536th attempt wraps it to 0, a multiple of
    // 20, and shows a mark that a wider count would not.
    const struct {
        int records;
        int marks;
    } counts[] = {{0, 0}, {19, 1}, {20, 1}, {39, 2}, {40, 2}, {65535, 3277}};
    setRows({{0, 100, 20, 2}});
    for (const auto& count : counts) {
        writeDb(pointsAt(OTHER_ROAD,
                         std::vector<float>(static_cast<std::size_t>(count.records), 40.5f)));
        const std::string before = dbBytes();
        kyt::testing::ScopedUi term(GetParam().keys);
        GetParam().handler();
        EXPECT_EQ(term.output(), GetParam().prompt + std::string(count.marks, '.'))
            << count.records << " records";
        EXPECT_EQ(dbBytes(), before);
    }
}

TEST_P(CommandFrameTest, MissingDatabaseIsToldAndNothingIsWritten) {
    setRows({{0, 100, 20, 2}});
    kyt::testing::ScopedUi term(std::string(GetParam().keys) + "k");
    GetParam().handler();
    EXPECT_EQ(term.output(), GetParam().prompt + CANT_OPEN);
    EXPECT_TRUE(term.io().scriptDone());  // the notice waited for its key
    EXPECT_FALSE(testjob::fileExists(DB_PATH));
}

TEST_P(CommandFrameTest, ReadErrorIsToldAndTheCommandReturns) {
    // The process's own memory file fails its first read at offset 0.
    ASSERT_EQ(symlink("/proc/self/mem", DB_PATH), 0);
    const int probe = open(DB_PATH, O_RDWR);
    if (probe < 0) {
        GTEST_SKIP() << "/proc/self/mem cannot be opened here";
    }
    close(probe);
    setRows({{0, 100, 20, 2}});
    kyt::testing::ScopedUi term(std::string(GetParam().keys) + "k");
    GetParam().handler();
    EXPECT_EQ(term.output(), GetParam().prompt + READ_ERROR);
    EXPECT_TRUE(term.io().scriptDone());
}

std::string commandName(const testing::TestParamInfo<CommandCase>& param) {
    return param.param.name;
}

INSTANTIATE_TEST_SUITE_P(BothCommands, CommandFrameTest, testing::ValuesIn(COMMANDS), commandName);

}  // namespace
