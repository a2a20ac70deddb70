// A job of one's own as the README's first steps make it: svjob init, an
// instrument's point file into its database with svjob import-points, a lot
// file, and a Run Snap of skew_sections in stream mode; every step the real
// program.
#include <gtest/gtest.h>

#include "tests/support/job_fixture.h"
#include "tests/support/program_runner.h"

namespace {

const std::string F5 = "\x1b[15~", F6 = "\x1b[17~";

testjob::ProgramResult svjob(const std::string& dir, std::vector<std::string> args) {
    testjob::RunOptions options;
    options.args = std::move(args);
    options.tmpDir = dir;
    return testjob::runProgram("svjob", "", dir, options);
}

TEST(FirstSteps, InitImportPointsAndARunSnap) {
    testjob::TempDir parent;
    const std::string job = parent.file("myjob");
    // svjob -C DIR init makes the folder.
    testjob::RunOptions options;
    options.args = {"init", "-C", job, "--crs", "EPSG:25832"};
    options.tmpDir = parent.path();
    const testjob::ProgramResult init = testjob::runProgram("svjob", "", parent.path(), options);
    ASSERT_EQ(init.exitStatus, 0) << init.describe();

    // The instrument's file: blanks after the commas, a header line, CRLF;
    // the section 101-102-103 across road 1 and a point on it.
    ASSERT_TRUE(testjob::writeFile(job + "/rtk.txt",
                                   "Pt,E,N,Z,Code\r\n"
                                   "101, 500001, 5700000, 101.2, EDGE\r\n"
                                   "102, 500005, 5700000, 101.5, CL\r\n"
                                   "103, 500010, 5700000, 101.3, EDGE\r\n"
                                   "104, 500008, 5700000, 101.4, KERB\r\n"));
    const testjob::ProgramResult imported =
        svjob(job, {"import-points", "rtk.txt", "--format", "penzd", "--road", "1"});
    ASSERT_EQ(imported.exitStatus, 0) << imported.describe();
    EXPECT_EQ(imported.errors, "svjob: db.001: 4 points written\n");

    // The lot file names the section: chainage 100, left, centre, right.
    ASSERT_TRUE(testjob::writeFile(job + "/skew.001", "LOT*100,101,102,103\n"));
    // Road 1, Read Lot File, Run Snap, leave: 1 says Run Snap ran.
    const testjob::ProgramResult snap =
        testjob::runProgram("skew_sections", "1\r" + F6 + F5 + "\x1b", job);
    ASSERT_TRUE(snap.exited) << snap.describe();
    EXPECT_EQ(snap.exitStatus, 1) << snap.describe();

    const testjob::ProgramResult points = svjob(job, {"points"});
    EXPECT_EQ(points.output,
              "point,x,y,road,chainage,offset\n"
              "101,500001,5700000,1,100,-4\n"
              "102,500005,5700000,1,100,0\n"
              "103,500010,5700000,1,100,5\n"
              "104,500008,5700000,1,100,3\n");
}

}  // namespace
