// The real snap_chainages program, run in stream mode in a fresh job
// directory with scripted keys: every way out and its status, the console
// texts, the binary table file left behind, and both menu commands at work
// on the point database.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "jobdata/crc32.h"
#include "tests/support/job_fixture.h"
#include "tests/support/program_runner.h"
#include "tests/support/test_random.h"

namespace {

using testjob::filesIn;
using testjob::PointSpec;
using testjob::ProgramResult;

// Transcripts are compared whole with the program's output, so each text here carries its line
// ends and nothing else may appear between them.
const std::string PROMPT = "Enter road number for correction\n";
const std::string NEW_ROAD_PROMPT = "Enter road number for unwanted chainages\n";
const std::string BOX_TEXT = "Road Number out of range\nHit a key to continue\n";
// The tests use F5 for Run Snap and F6 for Change RD. After F6 the keys must go on with a road
// number and a return, which answer NEW_ROAD_PROMPT.
const std::string F5 = "\x1b[15~";
const std::string F6 = "\x1b[17~";
const std::string F10 = "\x1b[21~";
const std::string ESC = "\x1b";

using Row = std::array<double, 4>;

// The table file as the binary storage writes it: "KYTB", version 1, four
// double columns, the row count, the cells, and the CRC-32 of all that.
std::string tableBytes(const std::vector<Row>& rows) {
    // The fields are appended in file order with their raw bytes in the host's byte order. An
    // empty table comes to 20 bytes (4 + 2 + 2 + 4 + 4 and the 4 of the checksum), and each row
    // adds 32.
    std::string bytes = "KYTB";
    auto put = [&bytes](const void* value, std::size_t size) {
        bytes.append(static_cast<const char*>(value), size);
    };
    const std::uint16_t version = 1, columns = 4;
    put(&version, 2);
    put(&columns, 2);
    bytes += std::string(4, '\x05');
    const auto count = static_cast<std::uint32_t>(rows.size());
    put(&count, 4);
    for (const Row& row : rows) {
        for (double cell : row) put(&cell, 8);
    }
    // The checksum is worked out before it is appended, so it covers every byte ahead of it but
    // not itself.
    const std::uint32_t crc = kyt::crc32(bytes);
    put(&crc, 4);
    return bytes;
}

// Keys that type one row of the table, ending on the next row.
std::string typeRow(const char* from, const char* to, const char* interval, const char* band) {
    // The cells stay text so that the program does its own number parsing: "0", "100", "20", "2"
    // become the keys 0\r100\r20\r2\r.
    return std::string(from) + "\r" + to + "\r" + interval + "\r" + band + "\r";
}

// Makes one point per chainage, all on one road. Position and offset are nonzero so that a byte
// comparison of whole records also shows a command that disturbs them.
std::vector<PointSpec> pointsAt(std::int16_t road, const std::vector<float>& chainages) {
    std::vector<PointSpec> specs;
    for (float chainage : chainages) {
        PointSpec spec;
        // The size before the push numbers the points 200, 201 and so on, starting again at 200 in
        // each call. A 16-bit number holds this for up to 65336 chainages; the largest test here
        // reaches 30199.
        spec.pointNo = static_cast<std::uint16_t>(200 + specs.size());
        spec.x = 500.25;
        spec.y = 17.0;
        spec.roadNo = road;
        spec.chainage = chainage;
        spec.offset = -3.5f;
        specs.push_back(spec);
    }
    return specs;
}

// Googletest builds a new fixture for each test, so each starts in its own directory. Several runs
// within one test share that directory and find the files the earlier ones left.
class SnapChainagesTest : public ::testing::Test {
protected:
    testjob::TempDir dir;

    ProgramResult run(const std::string& keys) {
        ProgramResult result = testjob::runProgram("snap_chainages", keys, dir.path());
        // EXPECT is used because the ASSERT macros need a function returning void. After a failure
        // the result still goes back to the test, with its description already reported.
        EXPECT_TRUE(result.exited) << result.describe();
        EXPECT_EQ(result.exitStatus, 0) << result.describe();
        return result;
    }

    std::string table(const char* name) const { return testjob::readFile(dir.file(name)); }

    // A job whose files lie in the job directory itself, extension 001.
    void writeJob(const std::vector<PointRecord>& records) {
        // The two empty folder names put the job's files in the job directory, and "001" is the
        // extension that makes the database db.001.
        ASSERT_TRUE(testjob::writeJobParams(dir.file("kyprm.dat"), "", "", "001"));
        ASSERT_TRUE(testjob::writePointDb(dir.file("db.001"), records));
    }

    std::string db() const { return testjob::readFile(dir.file("db.001")); }
};

TEST_F(SnapChainagesTest, EscAtThePromptEndsWithoutAFile) {
    const ProgramResult result = run(ESC);
    EXPECT_EQ(result.output, PROMPT);
    EXPECT_TRUE(filesIn(dir.path()).empty());
}

TEST_F(SnapChainagesTest, OutOfRangeRoadEndsWithoutAFile) {
    // 32001 is one above the highest road accepted, while text without a number and an empty
    // answer are refused just like 0.
    for (const char* answer : {"0\r", "32001\r", "abc\r", "\r"}) {
        SCOPED_TRACE(answer);
        // The "k" answers the box. The cell keys after it would reach an editor if one opened, and
        // the empty directory shows that none did.
        const ProgramResult result = run(std::string(answer) + "k" + "0\r100\r");
        EXPECT_EQ(result.output, PROMPT + BOX_TEXT);
        EXPECT_TRUE(filesIn(dir.path()).empty());
    }
}

TEST_F(SnapChainagesTest, LeavingTheEditorSavesTheTable) {
    // The second row runs downwards with a negative interval and must be stored as typed, neither
    // turned round nor refused. 1000.1 has no exact binary form, so the typed text must parse to
    // the same double as the literal below.
    const std::string rows = typeRow("0", "100", "20", "2") + typeRow("1000.1", "0", "-5", "0.5");
    const std::string want = tableBytes({{0, 100, 20, 2}, {1000.1, 0, -5, 0.5}});
    // Esc, F10, and input that simply ends.
    for (const std::string& leave : {ESC, F10, std::string()}) {
        SCOPED_TRACE(leave);
        const ProgramResult result = run("7\r" + rows + leave);
        EXPECT_EQ(result.output, PROMPT);
        EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"job.history", "snap7"}));
        EXPECT_EQ(table("snap7"), want);
        // Without this the next way out would load the saved rows and could pass without its own
        // typing being stored. The history file stays and is expected in each listing.
        std::filesystem::remove(dir.file("snap7"));
    }
}

TEST_F(SnapChainagesTest, RoadNumberNamesTheTableFile) {
    const struct {
        const char* answer;
        // The lowest and highest roads accepted, then an answer whose leading blank and trailing
        // letter are dropped, leaving 45.
        const char* file;
    } cases[] = {{"1\r", "snap1"}, {"32000\r", "snap32000"}, {" 45x\r", "snap45"}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.answer);
        // The exact directory listing below needs a directory without the files of the previous
        // cases, so the fixture's own is not used.
        testjob::TempDir fresh;
        const ProgramResult result =
            testjob::runProgram("snap_chainages", std::string(test.answer) + ESC, fresh.path());
        ASSERT_TRUE(result.exited) << result.describe();
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_EQ(filesIn(fresh.path()), (std::vector<std::string>{"job.history", test.file}));
        EXPECT_EQ(testjob::readFile(fresh.file(test.file)), tableBytes({}));
    }
}

TEST_F(SnapChainagesTest, SavedTableIsLoadedAgain) {
    run("7\r" + typeRow("0", "100", "20", "2") + ESC);
    // Opened and left untouched, the table is saved as it was loaded.
    run("7\r" + ESC);
    EXPECT_EQ(table("snap7"), tableBytes({{0, 100, 20, 2}}));
    // Another road has its own file.
    run("8\r" + ESC);
    EXPECT_EQ(table("snap8"), tableBytes({}));
    EXPECT_EQ(table("snap7"), tableBytes({{0, 100, 20, 2}}));
}

TEST_F(SnapChainagesTest, RunSnapRewritesTheRoadsPoints) {
    // 19 records: the end is the 20th read, one progress mark.
    std::vector<PointSpec> specs = pointsAt(7, {41.5f, 37.5f, 101.0f});
    // These 16 points lie within the band too, at 41.5, but on road 8, so they must come through
    // unchanged.
    const std::vector<PointSpec> others = pointsAt(8, std::vector<float>(16, 41.5f));
    specs.insert(specs.end(), others.begin(), others.end());
    std::vector<PointRecord> records = testjob::makePoints(specs);
    writeJob(records);

    const ProgramResult result = run("7\r" + typeRow("0", "100", "20", "2") + F5 + ESC);

    EXPECT_EQ(result.output, PROMPT + ".");
    // The stations are 0, 20, 40 and so on up to 100, with a band of 2. 41.5 is 1.5 from 40 and
    // moves there; 37.5 is 2.5 away and stays; 101 lies past the end but only 1 from 100, so it
    // moves to 100.
    records[0].setChainage(40.0f);
    records[2].setChainage(100.0f);
    EXPECT_EQ(db(), testjob::pointDbBytes(records));
    EXPECT_EQ(table("snap7"), tableBytes({{0, 100, 20, 2}}));
}

TEST_F(SnapChainagesTest, ChangeRoadMovesPointsOutsideTheBands) {
    std::vector<PointSpec> specs = pointsAt(7, {41.5f, 37.5f, 50.0f});
    specs.push_back(pointsAt(8, {50.0f})[0]);
    std::vector<PointRecord> records = testjob::makePoints(specs);
    writeJob(records);

    const ProgramResult result = run("7\r" + typeRow("0", "100", "20", "2") + F6 + "9\r" + ESC);

    EXPECT_EQ(result.output, PROMPT + NEW_ROAD_PROMPT);
    // 37.5 and 50 are 2.5 and 10 from the nearest station, outside the band of 2, so they change
    // road and keep their chainage. 41.5 stays on road 7, and the point at 50 on road 8 is not
    // touched.
    records[1].setRoadNo(9);
    records[2].setRoadNo(9);
    EXPECT_EQ(db(), testjob::pointDbBytes(records));
    EXPECT_EQ(table("snap7"), tableBytes({{0, 100, 20, 2}}));
}

// Both commands on a database of enough points to be worked out in parallel
// parts, over overlapping rows: the same file and the same transcript with
// one thread as with several.
TEST_F(SnapChainagesTest, CommandsDoTheSameWithOneThreadAsWithMany) {
    // Besides the overlaps, the rows cover a descending range, one of no length with interval 0,
    // and one of 2e30 / 0.25 = 8e30 steps, far too many to walk one by one.
    const std::vector<Row> rows = {{0, 500, 0.5, 0.2},
                                   {0.1, 500, 0.5, 0.15},
                                   {500, 0, 0.7, 0.3},
                                   {250, 250, 0, 5},
                                   {-1e30, 1e30, 0.25, 0.01}};
    // The fixed seed gives the same chainages in every run; they reach 5 beyond either end of the
    // 0 to 500 rows.
    testjob::TestRandom random(41);
    std::vector<float> chainages(30000);
    for (float& c : chainages) c = static_cast<float>(random.uniform(-5, 505));
    std::vector<PointSpec> specs = pointsAt(7, chainages);
    // Every ninth point goes to road 8, so records the commands must pass over are mixed in among
    // road 7's all through the file.
    for (std::size_t i = 0; i < specs.size(); i += 9) specs[i].roadNo = 8;
    const std::vector<PointRecord> records = testjob::makePoints(specs);
    const char* const kept = std::getenv("SURVEY_THREADS");
    // The value is copied because setenv may invalidate the text getenv pointed to. Afterwards the
    // pointer serves only to tell whether the variable was set.
    const std::string before = kept != nullptr ? kept : "";
    for (const std::string& keys : {"7\r" + F5 + ESC, "7\r" + F6 + "9\r" + ESC}) {
        SCOPED_TRACE(keys);
        std::string oneThread;
        std::string oneThreadOutput;
        for (const char* threads : {"1", "8"}) {
            SCOPED_TRACE(threads);
            // The run before has rewritten the database, so both input files are laid down again
            // to give each thread count the same start.
            writeJob(records);
            ASSERT_TRUE(testjob::writeFile(dir.file("snap7"), tableBytes(rows)));
            setenv("SURVEY_THREADS", threads, 1);
            const ProgramResult result = run(keys);
            // The variable is put back straight after the run, before any assertion can leave the
            // test, so later tests see the environment as it was.
            if (kept != nullptr) {
                setenv("SURVEY_THREADS", before.c_str(), 1);
            } else {
                unsetenv("SURVEY_THREADS");
            }
            if (oneThread.empty()) {
                oneThread = db();
                oneThreadOutput = result.output;
                // The first pass sets the reference. If the command had changed nothing, two equal
                // databases would prove nothing about the threads.
                ASSERT_NE(oneThread, testjob::pointDbBytes(records));
                continue;
            }
            EXPECT_EQ(result.output, oneThreadOutput);
            // A plain comparison inside EXPECT_TRUE keeps a failure from printing both databases
            // in full.
            EXPECT_TRUE(db() == oneThread) << "the databases differ";
        }
    }
}

TEST_F(SnapChainagesTest, MissingDatabaseReturnsToTheEditor) {
    ASSERT_TRUE(testjob::writeJobParams(dir.file("kyprm.dat"), "", "", "001"));
    // After the notice and its key the editor goes on: the second row is
    // typed into it and saved.
    const ProgramResult result =
        run("7\r" + typeRow("0", "100", "20", "2") + F5 + "k" + typeRow("5", "6", "7", "8") + ESC);
    EXPECT_EQ(result.output, PROMPT + "\x1b[2J\n\n\n\tCant open database");
    EXPECT_EQ(table("snap7"), tableBytes({{0, 100, 20, 2}, {5, 6, 7, 8}}));
    EXPECT_FALSE(testjob::fileExists(dir.file("db.001")));
}

TEST_F(SnapChainagesTest, UnusableJobParametersEndTheProgramAfterSavingTheTable) {
    const std::string openNotice = "\x1b[2J\n\tUnable to open 'kyprm.dat'";
    const std::string readNotice = "\x1b[2J\n\tUnable to read 'kyprm.h'";
    const struct {
        const char* name;
        bool unreadable;  // a kyprm.dat that opens but cannot be read
        std::string command;
        std::string output;
        std::string reason;  // on standard error, after the job's folder
    } cases[] = {
        {"missing, Run Snap", false, F5, PROMPT + openNotice, "kyprm.dat not found in "},
        {"missing, Change RD", false, F6 + "9\r", PROMPT + NEW_ROAD_PROMPT + openNotice,
         "kyprm.dat not found in "},
        {"unreadable, Run Snap", true, F5, PROMPT + readNotice, "cannot read "},
        {"unreadable, Change RD", true, F6 + "9\r", PROMPT + NEW_ROAD_PROMPT + readNotice,
         "cannot read "},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        testjob::TempDir job;
        if (test.unreadable) {
            // A directory can be opened for reading, but reading from it fails with "Is a
            // directory", the reason expected on standard error below.
            ASSERT_EQ(mkdir(job.file("kyprm.dat").c_str(), 0755), 0);
        }
        // The key after the notice ends the program: the row typed after it
        // never reaches the table.
        const std::string keys = "7\r" + typeRow("0", "100", "20", "2") + test.command + "k" +
                                 typeRow("5", "6", "7", "8") + ESC;
        const ProgramResult result = testjob::runProgram("snap_chainages", keys, job.path());
        ASSERT_TRUE(result.exited) << result.describe();
        EXPECT_EQ(result.exitStatus, 0);
        // With Change RD the new road is asked for before the parameter file is opened, so its
        // prompt stands ahead of the notice.
        EXPECT_EQ(result.output, test.output);
        EXPECT_EQ(testjob::readFile(job.file("snap7")), tableBytes({{0, 100, 20, 2}}));
        // The message names the resolved path, which differs from the job's path when the
        // temporary directory is reached through a symbolic link.
        const std::string folder = std::filesystem::canonical(job.path()).string();
        // A missing file is reported by the folder searched, an unreadable one by its own path and
        // the system's reason.
        const std::string file = test.unreadable ? folder + "/kyprm.dat (Is a directory)" : folder;
        EXPECT_EQ(result.errors, "snap_chainages: " + test.reason + file + ": table " + folder +
                                     "/snap7 saved, program ended\n");
    }
}

}  // namespace
