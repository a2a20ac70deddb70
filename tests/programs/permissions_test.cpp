// Permissions on real files, the program run as an ordinary user (a test
// running as root drops to "nobody", to whom the checks apply): a table
// file the user may not write is not replaced and its typed rows are kept;
// one the user may not read is left as it is and the program ends.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/job_fixture.h"
#include "tests/support/program_runner.h"

namespace {

const std::string ESC = "\x1b";
const std::string ONE_ROW = "KYTABLES ascii 1\ncolumns 3 double double double\nrows 1\n1 2 3\n";
constexpr int NOBODY = 65534;

// A job folder any user may write, and the program's options to run in it
// as an ordinary user with its rescue files in a folder of the job's.
struct OpenJob {
    testjob::TempDir dir;
    testjob::RunOptions options;

    OpenJob() {
        chmod(dir.path().c_str(), 0777);
        std::filesystem::create_directory(dir.file("tmp"));
        chmod(dir.file("tmp").c_str(), 0777);
        options.tmpDir = dir.file("tmp");
        if (geteuid() == 0) options.userId = options.groupId = NOBODY;
    }
};

TEST(Permissions, ATableTheUserMayNotWriteIsNotReplacedAndTheRowsAreKept) {
    OpenJob job;
    ASSERT_TRUE(testjob::writeFile(job.dir.file("lsext007"), ONE_ROW));
    ASSERT_EQ(chmod(job.dir.file("lsext007").c_str(), 0444), 0);
    const testjob::ProgramResult result = testjob::runProgram(
        "extra_chainages", "7\r\x1b[B4\r5\r6\r" + ESC, job.dir.path(), job.options);
    ASSERT_TRUE(result.exited) << result.describe();
    EXPECT_EQ(result.exitStatus, 0) << result.describe();
    EXPECT_NE(result.output.find("Table not saved to 'lsext007' (Permission denied)"),
              std::string::npos)
        << result.output;
    EXPECT_EQ(testjob::readFile(job.dir.file("lsext007")), ONE_ROW);
    const std::vector<std::string> rescued = testjob::filesIn(job.dir.file("tmp"));
    ASSERT_EQ(rescued.size(), 1u);
    EXPECT_EQ(rescued[0].rfind("lsext007.unsaved.", 0), 0u);
    EXPECT_EQ(testjob::readFile(job.dir.file("tmp/" + rescued[0])),
              "KYTABLES ascii 1\ncolumns 3 double double double\nrows 2\n1 2 3\n4 5 6\n");
}

TEST(Permissions, ATableTheUserMayNotReadIsLeftAsItIs) {
    OpenJob job;
    ASSERT_TRUE(testjob::writeFile(job.dir.file("snap7"), "another user's table"));
    ASSERT_EQ(chmod(job.dir.file("snap7").c_str(), 0200), 0);
    const testjob::ProgramResult result =
        testjob::runProgram("snap_chainages", "7\r1\r2\r3\r4\r" + ESC, job.dir.path(), job.options);
    ASSERT_TRUE(result.exited) << result.describe();
    EXPECT_EQ(result.exitStatus, 2) << result.describe();
    EXPECT_NE(result.output.find("Table file 'snap7' cannot be read (Permission denied)"),
              std::string::npos)
        << result.output;
    EXPECT_EQ(testjob::readFile(job.dir.file("snap7")), "another user's table");
    EXPECT_EQ(testjob::filesIn(job.dir.path()), (std::vector<std::string>{"snap7", "tmp"}));
    EXPECT_TRUE(testjob::filesIn(job.dir.file("tmp")).empty());
}

}  // namespace
