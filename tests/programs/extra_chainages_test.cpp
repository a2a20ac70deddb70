// The real extra_chainages program, run in stream mode in a fresh directory
// with scripted keys: the prompt's ways out, the table file's name, typing a
// table and leaving, and the file on disk.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/job_fixture.h"
#include "tests/support/program_runner.h"

namespace {

using testjob::filesIn;
using testjob::runProgram;

const std::string PROMPT_LINE = "Enter road number for extra chainages ?\n";
const std::string BOX_TEXT = "Road Number out of range\nHit a key to continue\n";
const std::string EMPTY_TABLE = "KYTABLES ascii 1\ncolumns 3 double double double\nrows 0\n";

class ExtraChainagesTest : public ::testing::Test {
protected:
    testjob::TempDir dir;

    testjob::ProgramResult run(const std::string& keys) {
        testjob::ProgramResult result = runProgram("extra_chainages", keys, dir.path());
        EXPECT_TRUE(result.exited) << result.describe();
        EXPECT_EQ(result.exitStatus, 0) << result.describe();
        return result;
    }
};

TEST_F(ExtraChainagesTest, EscAtThePromptEndsWithoutAFile) {
    testjob::ProgramResult result = run("\x1b");
    EXPECT_EQ(result.output, PROMPT_LINE);
    EXPECT_TRUE(filesIn(dir.path()).empty());
}

TEST_F(ExtraChainagesTest, OutOfRangeAnswersShowTheBoxAndEndWithoutAFile) {
    for (const char* answer : {"0\r", "32001\r", "abc\r", "-5\r", "\r"}) {
        SCOPED_TRACE(answer);
        testjob::ProgramResult result = run(std::string(answer) + "k");
        EXPECT_EQ(result.output, PROMPT_LINE + BOX_TEXT);
        EXPECT_TRUE(filesIn(dir.path()).empty());
    }
}

TEST_F(ExtraChainagesTest, RoadNumberNamesTheTableFile) {
    const struct {
        const char* answer;
        const char* file;
    } cases[] = {{"7\r", "lsext007"},
                 {"1\r", "lsext001"},
                 {"1234\r", "lsext1234"},
                 {"32000\r", "lsext32000"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        testjob::TempDir fresh;
        testjob::ProgramResult result =
            runProgram("extra_chainages", std::string(c.answer) + "\x1b", fresh.path());
        ASSERT_TRUE(result.exited) << result.describe();
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_EQ(filesIn(fresh.path()), (std::vector<std::string>{"job.history", c.file}));
        EXPECT_EQ(testjob::readFile(fresh.file(c.file)), EMPTY_TABLE);
    }
}

TEST_F(ExtraChainagesTest, TypedRowIsSavedOnLeaving) {
    const std::string want = "KYTABLES ascii 1\ncolumns 3 double double double\nrows 1\n0 100 20\n";
    // Left with Esc, and with input that simply ends: both save the table.
    for (const char* keys : {"7\r0\r100\r20\r\x1b", "7\r0\r100\r20\r"}) {
        SCOPED_TRACE(keys);
        std::filesystem::remove(dir.file("lsext007"));
        run(keys);
        EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"job.history", "lsext007"}));
        EXPECT_EQ(testjob::readFile(dir.file("lsext007")), want);
    }
}

TEST_F(ExtraChainagesTest, SeveralRowsAndDecimals) {
    run("12\r0\r100\r20\r100.5\r250.25\r12.5\r\x1b");
    EXPECT_EQ(testjob::readFile(dir.file("lsext012")),
              "KYTABLES ascii 1\ncolumns 3 double double double\nrows 2\n"
              "0 100 20\n100.5 250.25 12.5\n");
}

TEST_F(ExtraChainagesTest, LeavingWithoutChangesRewritesTheLoadedTable) {
    // Written by hand with CR LF line ends and long forms of the numbers:
    // the save after loading shows as the plain form.
    ASSERT_TRUE(testjob::writeFile(dir.file("lsext007"),
                                   "KYTABLES ascii 1\r\ncolumns 3 double double double\r\n"
                                   "rows 2\r\n1.000 2.0 3\r\n4.5 5e0 6\r\n"));
    run("7\r\x1b");
    EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"job.history", "lsext007"}));
    EXPECT_EQ(testjob::readFile(dir.file("lsext007")),
              "KYTABLES ascii 1\ncolumns 3 double double double\nrows 2\n1 2 3\n4.5 5 6\n");
}

TEST_F(ExtraChainagesTest, EditsAddToTheLoadedTable) {
    ASSERT_TRUE(
        testjob::writeFile(dir.file("lsext003"),
                           "KYTABLES ascii 1\ncolumns 3 double double double\nrows 1\n0 50 10\n"));
    // End jumps to the last row, Down onto the empty line below it.
    run("3\r\x1b[F\x1b[B50\r80\r5\r\x1b");
    EXPECT_EQ(testjob::readFile(dir.file("lsext003")),
              "KYTABLES ascii 1\ncolumns 3 double double double\nrows 2\n0 50 10\n50 80 5\n");
}

}  // namespace
