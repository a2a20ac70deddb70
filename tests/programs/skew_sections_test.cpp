// The real skew_sections program, run in stream mode in a fresh job
// directory with scripted keys: every way out and its exit status, the
// table file after each command, and the texts on the console.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "tests/support/job_fixture.h"
#include "tests/support/program_runner.h"

namespace {

using testjob::PointSpec;

const std::string PROMPT = "Enter road number [A for all] ?\n";
const std::string HEADER = "KYTABLES ascii 1\ncolumns 5 double unsigned unsigned unsigned double\n";
const std::string F5 = "\x1b[15~", F6 = "\x1b[17~", F7 = "\x1b[18~";

// Left 4 at (0, 0), right 6 at (10, 0), centre 5 at (5, 0) with chainage
// 123.25; point 20 on the line, point 21 a metre off it.
const std::vector<PointSpec> JOB_POINTS = {
    {4, 0, 0, 2, 0, 0},  {6, 10, 0, 2, 0, 0},       {5, 5, 0, 2, 123.25f, 0},
    {20, 8, 0, 2, 0, 0}, {21, 8, 1, 2, 9.5f, 0.5f},
};

class SkewSectionsTest : public ::testing::Test {
protected:
    testjob::TempDir dir;

    void SetUp() override {
        ASSERT_TRUE(testjob::writeJobParams(dir.file("kyprm.dat"), "", "", "001"));
        ASSERT_TRUE(testjob::writePointDb(dir.file("db.001"), testjob::makePoints(JOB_POINTS)));
        ASSERT_TRUE(testjob::writeFile(dir.file("skew.001"), "LOT*1,4,5,6\n"));
    }

    testjob::ProgramResult run(const std::string& keys, int status) {
        testjob::ProgramResult result = testjob::runProgram("skew_sections", keys, dir.path());
        EXPECT_TRUE(result.exited) << result.describe();
        EXPECT_EQ(result.exitStatus, status) << result.describe();
        return result;
    }

    std::string table(const std::string& name) { return testjob::readFile(dir.file(name)); }
};

TEST_F(SkewSectionsTest, EscAtTheRoadPromptLoadsAndSavesNothing) {
    ASSERT_TRUE(testjob::writeFile(dir.file("skew1"), "not a table"));
    const auto result = run("\x1b", 0);
    EXPECT_EQ(result.output, PROMPT);
    EXPECT_EQ(table("skew1"), "not a table");
    EXPECT_FALSE(testjob::fileExists(dir.file("skew-1")));
}

TEST_F(SkewSectionsTest, RoadOutOfRangeEndsLikeEsc) {
    const auto result = run("32001\rx", 0);
    EXPECT_EQ(result.output, PROMPT + "Road Number out of range\nHit a key to continue\n");
    EXPECT_FALSE(testjob::fileExists(dir.file("skew-1")));
    EXPECT_FALSE(testjob::fileExists(dir.file("skew32001")));
}

TEST_F(SkewSectionsTest, LeavingTheEditorSavesTheRoadsTable) {
    struct Case {
        const char* answer;
        const char* file;
    };
    for (const Case c : {Case{"1\r", "skew1"}, Case{"\r", "skew-1"}, Case{"a\r", "skew-1"},
                         Case{"0\r", "skew0"}, Case{"12\r", "skew12"}}) {
        SCOPED_TRACE(c.answer);
        std::remove(dir.file(c.file).c_str());
        const auto result = run(c.answer, 0);
        EXPECT_EQ(result.output, PROMPT);
        EXPECT_EQ(table(c.file), HEADER + "rows 0\n");
    }
}

TEST_F(SkewSectionsTest, AllThreeCommandsThenLeave) {
    // Read the lot, fill its chainage from the centre point, snap.
    const auto result = run("1\r" + F6 + F7 + F5 + "\x1b", 1);
    EXPECT_EQ(table("skew1"), HEADER + "rows 1\n123.25 4 5 6 0\n");
    const auto after = testjob::readPointDb(dir.file("db.001"));
    const auto before = testjob::makePoints(JOB_POINTS);
    ASSERT_EQ(after.size(), 5u);
    const float offsets[] = {-5.0f, 5.0f, 0.0f, 3.0f};
    for (std::size_t i = 0; i < 4; ++i) {
        PointRecord expected = before[i];
        expected.setChainage(123.25f);
        expected.setOffset(offsets[i]);
        EXPECT_EQ(std::memcmp(after[i].bytes, expected.bytes, POINT_RECORD_SIZE), 0) << i;
    }
    EXPECT_EQ(std::memcmp(after[4].bytes, before[4].bytes, POINT_RECORD_SIZE), 0);
    // Four rewrites and second-pass read attempt 10.
    EXPECT_EQ(result.output, PROMPT + ".....");
    EXPECT_EQ(result.errors, "");  // the normal way out says nothing
}

TEST_F(SkewSectionsTest, LotAndChainagesAloneEndWithZero) {
    run("7\r" + F6 + F7 + "\x1b", 0);
    EXPECT_EQ(table("skew7"), HEADER + "rows 1\n123.25 4 5 6 0\n");
}

TEST_F(SkewSectionsTest, RunSnapThatStopsOnAFaultStillEndsWithOne) {
    // The lot's band width 0 is fine, but point 6 is not in the database.
    ASSERT_TRUE(testjob::writeFile(dir.file("skew.001"), "LOT*1,4,5,66\n"));
    const std::string bytes = testjob::readFile(dir.file("db.001"));
    const auto result = run("1\r" + F6 + F5 + "\x1b", 1);
    EXPECT_EQ(result.output, PROMPT +
                                 "Point 66 not in database\nHit a key to continue\n"
                                 "Hit a key to abort snap\n");
    EXPECT_EQ(testjob::readFile(dir.file("db.001")), bytes);
    EXPECT_EQ(table("skew1"), HEADER + "rows 1\n1 4 5 66 0\n");
}

TEST_F(SkewSectionsTest, MissingParameterFileSavesTheEditsAndEnds) {
    std::remove(dir.file("kyprm.dat").c_str());
    struct Case {
        const char* name;
        std::string command;
    };
    for (const Case& c :
         {Case{"Run Snap", F5}, Case{"Read Lot File", F6}, Case{"Chainages from DB", F7}}) {
        SCOPED_TRACE(c.name);
        // A typed row, then the command, a key for the notice; the Down
        // after it would be an editor key if the program went on.
        const auto result = run("3\r5\r1\r2\r3\r4\r" + c.command + "x\x1b[B", 0);
        EXPECT_EQ(result.output, PROMPT + "\n\a Parameter file doesn't exist");
        EXPECT_EQ(table("skew3"), HEADER + "rows 1\n5 1 2 3 4\n");
        // The reason stays visible after the end, on standard error.
        const std::string folder = std::filesystem::canonical(dir.path()).string();
        EXPECT_EQ(result.errors, "skew_sections: kyprm.dat not found in " + folder + ": table " +
                                     folder + "/skew3 saved, program ended\n");
    }
}

TEST_F(SkewSectionsTest, AllRoadsAsksForTheRoadToAllocate) {
    const auto result = run("\r" + F6 + F5 + "y\r42\r\x1b", 1);
    EXPECT_EQ(result.output, PROMPT +
                                 "Do you wish to set a road number\n"
                                 "for calculated points y/[n] ?\n"
                                 "Enter road number to allocate ?\n.....");
    const auto after = testjob::readPointDb(dir.file("db.001"));
    EXPECT_EQ(after[0].roadNo(), 42);
    EXPECT_EQ(after[0].chainage(), 1.0f);
    EXPECT_EQ(after[4].roadNo(), 2);
    EXPECT_EQ(table("skew-1"), HEADER + "rows 1\n1 4 5 6 0\n");
}

}  // namespace
