// svjob run as its own process against a lock another process holds: the
// database's own lock, and the lock beside a database not made yet, which
// keeps two imports into a new job apart.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/platforms/child_process.h"
#include "tests/support/job_fixture.h"

namespace {

constexpr const char* POINTS_CSV = "point,x,y\n7,100.5,200.25\n8,101.5,201.25\n";
constexpr const char* IN_USE = "Database is in use by another program";

struct HeldCase {
    const char* name;
    bool databaseMade;  // the job has its database already
    // What the other process holds: its command, the file in the job
    // folder, and the kind ("" for a lock file).
    const char* command;
    const char* file;
    const char* kind;
    std::vector<std::string> args;  // svjob's
    int status;                     // svjob's exit status while it is held
    const char* says;               // part of its standard error then
};

// A failure names the case, not the bytes of the parameter.
void PrintTo(const HeldCase& c, std::ostream* out) {
    *out << c.name;
}

class SvjobMeetsALock : public ::testing::TestWithParam<HeldCase> {
protected:
    testjob::TempDir dir;
    const std::string db = dir.file("db.001");

    void SetUp() override {
        ASSERT_TRUE(testjob::writeJobParams(dir.file("kyprm.dat"), "", "", "001"));
        ASSERT_TRUE(testjob::writeFile(dir.file("points.csv"), POINTS_CSV));
        if (GetParam().databaseMade) {
            ASSERT_TRUE(
                testjob::writePointDb(db, testjob::makePoints({{101, 20.0, 8.0, 1, 0.0f, 0.0f}})));
        }
    }

    testjob::ChildRun svjob() {
        return testjob::runChild(SVJOB_PROGRAM, GetParam().args, dir.path());
    }
};

// While the other process holds it, svjob is refused (and writes nothing)
// or shares it, as the kinds of the two locks say; once it lets go, the
// same command does its work.
TEST_P(SvjobMeetsALock, IsRefusedOrSharesItAsItsKindSays) {
    const HeldCase& c = GetParam();
    const std::string dbBefore = testjob::readFile(db);
    const std::vector<std::string> filesBefore = testjob::filesIn(dir.path());
    testjob::ChildProcess other;
    ASSERT_TRUE(other.start(LOCK_HOLDER, {}));
    ASSERT_EQ(other.ask(std::string(c.command) + " " + dir.file(c.file) + " " + c.kind), "held");

    const testjob::ChildRun held = svjob();
    EXPECT_EQ(held.status, c.status) << held.errors;
    EXPECT_NE(held.errors.find(c.says), std::string::npos) << held.errors;
    if (c.status != 0) {
        EXPECT_EQ(testjob::readFile(db), dbBefore);
        std::vector<std::string> files = testjob::filesIn(dir.path());
        std::erase(files, "db.001.lock");
        EXPECT_EQ(files, filesBefore);
        EXPECT_FALSE(testjob::fileExists(dir.file("job.history")));
    }

    ASSERT_EQ(other.ask("release"), "released");
    const testjob::ChildRun free = svjob();
    EXPECT_EQ(free.status, 0) << free.errors;
    EXPECT_FALSE(testjob::fileExists(db + ".lock"));
}

INSTANTIATE_TEST_SUITE_P(
    Locks, SvjobMeetsALock,
    ::testing::Values(
        HeldCase{"ImportWhileAReaderHasTheDatabase",
                 true,
                 "lock",
                 "db.001",
                 "shared",
                 {"import-points", "points.csv", "--force"},
                 2,
                 IN_USE},
        HeldCase{"ReaderWhileAWriterHasTheDatabase",
                 true,
                 "lock",
                 "db.001",
                 "exclusive",
                 {"points"},
                 2,
                 IN_USE},
        HeldCase{"ReaderBesideAnotherReader", true, "lock", "db.001", "shared", {"points"}, 0, ""},
        HeldCase{"ImportWhileAnotherMakesTheDatabase",
                 false,
                 "beside",
                 "db.001.lock",
                 "",
                 {"import-points", "points.csv"},
                 2,
                 IN_USE}),
    [](const ::testing::TestParamInfo<HeldCase>& param) { return param.param.name; });

}  // namespace
