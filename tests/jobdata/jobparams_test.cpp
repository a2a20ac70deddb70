// The job parameter record: its fields, short and odd files, and the paths
// of the job's files.
#include "jobdata/jobparams.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "tests/support/job_fixture.h"

namespace {

using testjob::JobDirTest;

// Writes small job parameter files, loads them with loadJobParams and compares the status, the
// fields and the paths that jobFilePath makes from them. The file names are relative, so the tests
// count on the fixture having made a job directory the current one. A short or empty file still
// loads as Ok, while a name that cannot be opened and one that opens but cannot be read give two
// different statuses.
class JobParamsTest : public JobDirTest {};

struct FieldCase {
    const char* name;
    std::string drive, dir, ext;
    std::string wantDrive, wantDir, wantExt, wantDb;
};

TEST_F(JobParamsTest, FieldsAndDatabasePath) {
    const std::string fullDir(30, 'd');  // fills its width: no NUL in the field
    const FieldCase cases[] = {
        {"drive and no dir", "C:", "", "001", "C:", "", "001", "C:db.001"},
        {"dir ends with its separator", "C:", "\\JOBS\\R1\\", "001", "C:", "\\JOBS\\R1\\", "001",
         "C:\\JOBS\\R1\\db.001"},
        {"relative dir, no drive", "", "data/", "xyz", "", "data/", "xyz", "data/db.xyz"},
        {"empty ext", "", "job/", "", "", "job/", "", "job/db."},
        {"every field full width", "ABC", fullDir, "EFGH", "ABC", fullDir, "EFGH",
         "ABC" + fullDir + "db.EFGH"},
    };
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(testjob::writeJobParams("kyprm.dat", c.drive, c.dir, c.ext, 0x5A));
        JobParams params;
        ASSERT_EQ(loadJobParams("kyprm.dat", params), JobParamsStatus::Ok);
        EXPECT_EQ(params.drive(), c.wantDrive);
        EXPECT_EQ(params.dir(), c.wantDir);
        EXPECT_EQ(params.ext(), c.wantExt);
        // jobFilePath joins drive, dir, stem, a dot and ext, and adds no separator of its own:
        // "C:" with an empty dir gives "C:db.001". The dot stays when ext is empty, as in
        // "job/db.".
        EXPECT_EQ(jobFilePath(params, "db"), c.wantDb);
    }
}

TEST_F(JobParamsTest, LotFilePathUsesItsStem) {
    ASSERT_TRUE(testjob::writeJobParams("kyprm.dat", "D:", "\\S\\", "017"));
    JobParams params;
    ASSERT_EQ(loadJobParams("kyprm.dat", params), JobParamsStatus::Ok);
    EXPECT_EQ(jobFilePath(params, "skew"), "D:\\S\\skew.017");
}

TEST_F(JobParamsTest, ReservedBytesChangeNothing) {
    JobParams plain, filled;
    ASSERT_TRUE(testjob::writeJobParams("kyprm.dat", "C:", "x/", "001", 0x00));
    ASSERT_EQ(loadJobParams("kyprm.dat", plain), JobParamsStatus::Ok);
    // Same fields as before, with the filler changed from 0x00 to 0xFF, so a difference between
    // the two paths could come only from the reserved bytes.
    ASSERT_TRUE(testjob::writeJobParams("kyprm.dat", "C:", "x/", "001", 0xFF));
    ASSERT_EQ(loadJobParams("kyprm.dat", filled), JobParamsStatus::Ok);
    EXPECT_EQ(jobFilePath(filled, "db"), jobFilePath(plain, "db"));
}

TEST_F(JobParamsTest, ShortFileLeavesTheMissingBytesZero) {
    // 30 bytes reach into dir: "C:" whole, dir "ab" then the file ends.
    std::string bytes = testjob::jobParamsBytes("C:", "abcdef", "001").substr(0, 29);
    ASSERT_TRUE(testjob::writeFile("kyprm.dat", bytes));
    JobParams params;
    std::memset(params.bytes, 'Q', sizeof params.bytes);  // left over from an earlier use
    ASSERT_EQ(loadJobParams("kyprm.dat", params), JobParamsStatus::Ok);
    EXPECT_EQ(params.drive(), "C:");
    EXPECT_EQ(params.dir(), "ab");
    // ext lies beyond the cut, so it reads as empty only if loading cleared the 'Q' bytes set
    // above.
    EXPECT_EQ(params.ext(), "");
    EXPECT_EQ(jobFilePath(params, "db"), "C:abdb.");
}

TEST_F(JobParamsTest, EmptyFileGivesEmptyFields) {
    ASSERT_TRUE(testjob::writeFile("kyprm.dat", ""));
    JobParams params;
    ASSERT_EQ(loadJobParams("kyprm.dat", params), JobParamsStatus::Ok);
    EXPECT_EQ(jobFilePath(params, "db"), "db.");
}

TEST_F(JobParamsTest, OnlyTheFirst61BytesAreRead) {
    std::string bytes = testjob::jobParamsBytes("C:", "d/", "001") + std::string(40, 'Z');
    ASSERT_TRUE(testjob::writeFile("kyprm.dat", bytes));
    JobParams params;
    ASSERT_EQ(loadJobParams("kyprm.dat", params), JobParamsStatus::Ok);
    // The record is compared by length, not as a C string, because short fields leave NUL bytes
    // inside it.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(params.bytes), JOB_PARAMS_SIZE),
              bytes.substr(0, JOB_PARAMS_SIZE));
}

TEST_F(JobParamsTest, MissingFileFailsToOpen) {
    JobParams params;
    EXPECT_EQ(loadJobParams("kyprm.dat", params), JobParamsStatus::OpenFailed);
}

TEST_F(JobParamsTest, DirectoryFailsToRead) {
    JobParams params;
    // A directory can be opened for reading on Linux and fails at the first read, which is what
    // separates this status from OpenFailed.
    EXPECT_EQ(loadJobParams(dir.path().c_str(), params), JobParamsStatus::ReadFailed);
}

// A FIFO is not waited on (no writer ever comes) and a device is not read as
// the record: neither opens.
TEST_F(JobParamsTest, AFifoOrADeviceFailsToOpenWithoutWaiting) {
    ASSERT_EQ(mkfifo("fifo", 0644), 0);
    ASSERT_EQ(symlink("/dev/zero", "zero"), 0);
    // Read as ordinary files, "/dev/null" would pass for an empty record and "zero" for one full
    // of zero bytes, and both would load as Ok.
    for (const char* path : {"fifo", "zero", "/dev/null"}) {
        SCOPED_TRACE(path);
        JobParams params;
        int error = 0;
        EXPECT_EQ(loadJobParams(path, params, &error), JobParamsStatus::OpenFailed);
        EXPECT_EQ(error, EINVAL);
    }
}

}  // namespace
