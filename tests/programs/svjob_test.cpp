// The built svjob as a shell runs it: its exit statuses, its two output
// streams, and output that cannot be written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "tests/support/job_fixture.h"
#include "tests/support/program_runner.h"

namespace {

const std::vector<testjob::PointSpec> POINTS = {
    {101, 20.0, 8.0, 1, 0.0f, 0.0f},
    {102, 20.0, 0.0, 1, 1234.567f, 0.0f},
};

class SvjobProgram : public testjob::JobDirTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(testjob::writeJobParams("kyprm.dat", "", "", "001"));
        ASSERT_TRUE(testjob::writePointDb("db.001", testjob::makePoints(POINTS)));
    }
};

TEST_F(SvjobProgram, EveryExitStatusAndWhereEachTextGoes) {
    std::vector<testjob::PointSpec> changed = POINTS;
    changed[0].roadNo = 9;
    ASSERT_TRUE(testjob::writePointDb("after.001", testjob::makePoints(changed)));
    struct Case {
        std::vector<std::string> args;
        int status;
        bool output;  // something on standard output
        bool errors;  // something on standard error
    };
    const Case cases[] = {
        {{"points"}, 0, true, false},
        {{"info"}, 0, true, false},
        {{"diff", "db.001", "db.001"}, 0, true, true},
        {{"diff", "db.001", "after.001"}, 1, true, true},
        {{"diff", "db.001", "nothing"}, 2, false, true},
        {{"points", "--road", "none"}, 2, false, true},
        {{"frobnicate"}, 2, false, true},
        {{}, 2, false, true},
        {{"help"}, 0, true, false},
    };
    for (const Case& c : cases) {
        testjob::RunOptions options;
        options.args = c.args;
        options.tmpDir = dir.path();
        testjob::ProgramResult result = testjob::runProgram("svjob", "", dir.path(), options);
        std::string name = c.args.empty() ? "(none)" : c.args[0];
        ASSERT_TRUE(result.exited) << name << ": " << result.describe();
        EXPECT_EQ(result.exitStatus, c.status) << name << ": " << result.describe();
        EXPECT_EQ(!result.output.empty(), c.output) << name;
        EXPECT_EQ(!result.errors.empty(), c.errors) << name << ": " << result.errors;
    }
}

TEST_F(SvjobProgram, OutputThatCannotBeWrittenIsNoSuccess) {
    // The shell's `svjob points > /dev/full`.
    const std::string script = "exec \"" + testjob::programPath("svjob") + "\" points > /dev/full";
    ASSERT_EQ(::access("/dev/full", W_OK), 0) << "this test needs /dev/full";
    int status = std::system(("sh -c '" + script + "' 2> errors.txt").c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_EQ(testjob::readFile("errors.txt"), "svjob: standard output could not be written\n");
}

}  // namespace
