// The real programs beside another program on the same job (here the test,
// holding the locks another program would hold): a table open elsewhere
// ends the program with status 2 having written nothing; a database in use
// stops the command with a box, the editor goes on and the table is saved;
// no lock file is left after a run.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "jobdata/file_lock.h"
#include "tests/support/job_fixture.h"
#include "tests/support/program_runner.h"

namespace {

using testjob::ProgramResult;

const std::string F5 = "\x1b[15~", F6 = "\x1b[17~", F7 = "\x1b[18~";
const std::string ESC = "\x1b";
const std::string IN_USE = "Database is in use by another program";

void writeJob(const testjob::TempDir& dir) {
    ASSERT_TRUE(testjob::writeJobParams(dir.file("kyprm.dat"), "", "", "001"));
    // Points 4, 5 and 6 make road 1's section; every point lies on it.
    ASSERT_TRUE(testjob::writePointDb(
        dir.file("db.001"),
        testjob::makePoints({{4, 0, 0, 1, 3, 0}, {5, 5, 0, 1, 3, 0}, {6, 10, 0, 1, 3, 0}})));
    ASSERT_TRUE(testjob::writeFile(dir.file("skew.001"), "LOT*1250,4,5,6\n"));
}

TEST(JobLocks, ATableOpenInAnotherProgramEndsWithStatusTwoWritingNothing) {
    const struct {
        const char* program;
        const char* keys;
        const char* table;
    } cases[] = {
        {"extra_chainages", "7\r", "lsext007"},
        {"snap_chainages", "7\r", "snap7"},
        {"skew_sections", "7\r", "skew7"},
        {"skew_sections", "a\r", "skew-1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        testjob::TempDir dir;
        writeJob(dir);
        ASSERT_TRUE(testjob::writeFile(dir.file(c.table), "the other program's table"));
        const std::vector<std::string> before = testjob::filesIn(dir.path());
        FileLock other;
        ASSERT_EQ(other.lockBeside(dir.file(std::string(c.table) + ".lock")), LockOutcome::Held);
        const std::vector<std::string> withLock = testjob::filesIn(dir.path());
        const ProgramResult result =
            testjob::runProgram(c.program, std::string(c.keys) + "1\r" + ESC, dir.path());
        ASSERT_TRUE(result.exited) << result.describe();
        EXPECT_EQ(result.exitStatus, 2) << result.describe();
        EXPECT_NE(
            result.output.find("Table '" + std::string(c.table) + "' is open in another program"),
            std::string::npos)
            << result.output;
        EXPECT_EQ(testjob::readFile(dir.file(c.table)), "the other program's table");
        EXPECT_EQ(testjob::filesIn(dir.path()), withLock);
        EXPECT_EQ(withLock.size(), before.size() + 1);
    }
}

// A table whose lock file cannot be used is refused as one open elsewhere
// is: edited unlocked, another program's save of it could silently win.
TEST(JobLocks, ATableWhoseLockFileCannotBeUsedEndsWithStatusTwoWritingNothing) {
    const struct {
        const char* what;
        int (*make)(const char* path);
        const char* told;
    } cases[] = {
        {"a dangling link", [](const char* path) { return symlink("nowhere", path); },
         "Table 'lsext007' cannot be locked: 'lsext007.lock' is a symbolic link"},
        {"a FIFO", [](const char* path) { return mkfifo(path, 0644); },
         "Table 'lsext007' cannot be locked: 'lsext007.lock' is not a regular file"},
        {"a folder", [](const char* path) { return mkdir(path, 0755); },
         "Table 'lsext007' cannot be locked: 'lsext007.lock' is not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testjob::TempDir dir;
        writeJob(dir);
        ASSERT_TRUE(testjob::writeFile(dir.file("lsext007"), "the table as it was"));
        ASSERT_EQ(c.make(dir.file("lsext007.lock").c_str()), 0);
        const std::vector<std::string> before = testjob::filesIn(dir.path());
        const ProgramResult result =
            testjob::runProgram("extra_chainages", "7\r1\r2\r3\r" + ESC, dir.path());
        ASSERT_TRUE(result.exited) << result.describe();
        EXPECT_EQ(result.exitStatus, 2) << result.describe();
        EXPECT_NE(result.output.find(c.told), std::string::npos) << result.output;
        EXPECT_EQ(testjob::readFile(dir.file("lsext007")), "the table as it was");
        EXPECT_EQ(testjob::filesIn(dir.path()), before);
    }
}

TEST(JobLocks, ACommandFindingTheDatabaseInUseWritesNothingAndTheEditorGoesOn) {
    const struct {
        const char* what;
        const char* program;
        std::string keys;  // from the road prompt to the command
        LockKind otherHolds;
        bool runs;  // a reader beside another reader
        const char* table;
    } cases[] = {
        {"skew Run Snap", "skew_sections", "1\r" + F6 + F5, LockKind::Shared, false, "skew1"},
        {"skew Run Snap on all roads", "skew_sections", "a\r" + F6 + F5 + "n\r", LockKind::Shared,
         false, "skew-1"},
        {"Chainages from DB", "skew_sections", "1\r" + F6 + F7, LockKind::Exclusive, false,
         "skew1"},
        {"Chainages from DB beside a reader", "skew_sections", "1\r" + F6 + F7, LockKind::Shared,
         true, "skew1"},
        {"snap Run Snap", "snap_chainages", "1\r0\r100\r1\r5\r" + F5, LockKind::Shared, false,
         "snap1"},
        {"snap Change RD", "snap_chainages", "1\r0\r100\r1\r5\r" + F6 + "9\r", LockKind::Shared,
         false, "snap1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testjob::TempDir dir;
        writeJob(dir);
        const std::string db = testjob::readFile(dir.file("db.001"));
        FileLock other;
        ASSERT_EQ(other.lockFile(dir.file("db.001"), c.otherHolds), LockOutcome::Held);
        const ProgramResult result =
            testjob::runProgram(c.program, c.keys + "\r" + ESC, dir.path());
        ASSERT_TRUE(result.exited) << result.describe();
        // skew_sections says 1 only when Run Snap ran.
        EXPECT_EQ(result.exitStatus, 0) << result.describe();
        EXPECT_EQ(result.output.find(IN_USE) == std::string::npos, c.runs) << result.output;
        EXPECT_EQ(testjob::readFile(dir.file("db.001")), db);
        EXPECT_NE(testjob::readFile(dir.file(c.table)), "") << "the table was not saved";
    }
}

// A run leaves the job folder as it found it but for the table it saved
// (and the undo journal of a command that rewrote records): no lock file
// travels with a copy of the folder. One left by a program that was killed
// is taken and removed by the next program on that table.
TEST(JobLocks, ARunLeavesTheJobFolderAsItWasPlusTheSavedTable) {
    const struct {
        const char* what;
        const char* program;
        std::string keys;
        std::vector<std::string> added;
        const char* leftBehind;  // a lock file of a killed program, or none
    } cases[] = {
        {"extra_chainages edits", "extra_chainages", "7\r0\r100\r10\r" + ESC, {"lsext007"}, ""},
        {"snap_chainages edits", "snap_chainages", "2\r0\r100\r20\r0.5\r" + ESC, {"snap2"}, ""},
        {"skew_sections edits", "skew_sections", "1\r10\r4\r5\r6\r" + ESC, {"skew1"}, ""},
        {"skew_sections on all roads", "skew_sections", "a\r" + F6 + ESC, {"skew-1"}, ""},
        {"skew_sections Run Snap", "skew_sections", "1\r" + F6 + F5 + "\r" + ESC, {"skew1"}, ""},
        {"snap_chainages Change RD",
         "snap_chainages",
         "1\r500\r600\r1\r0.1\r" + F6 + "9\r" + ESC,
         {"snap1"},
         ""},
        {"after a killed program", "extra_chainages", "7\r" + ESC, {"lsext007"}, "lsext007.lock"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testjob::TempDir dir;
        writeJob(dir);
        std::vector<std::string> want = testjob::filesIn(dir.path());
        want.insert(want.end(), c.added.begin(), c.added.end());
        want.push_back("job.history");  // every case changes a file
        std::sort(want.begin(), want.end());
        if (*c.leftBehind != '\0') {
            ASSERT_TRUE(testjob::writeFile(dir.file(c.leftBehind), ""));
        }
        const ProgramResult result = testjob::runProgram(c.program, c.keys, dir.path());
        ASSERT_TRUE(result.exited) << result.describe();
        EXPECT_EQ(testjob::filesIn(dir.path()), want) << result.output;
    }
}

}  // namespace
