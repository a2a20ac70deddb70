// readJobParams: each program's notice for a job parameter file that
// cannot be used, and the record when it can.
#include "common/jobparams.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "common/program_end.h"
#include "tests/support/job_fixture.h"
#include "tests/support/scripted_io.h"

namespace {

using testjob::JobDirTest;

// A program that stops only when the file cannot be opened, and one that
// also stops on a read error.
constexpr JobParamsNotices OPEN_ONLY = {"\n\a Parameter file doesn't exist", nullptr};
constexpr JobParamsNotices OPEN_AND_READ = {"\x1b[2J\n\tUnable to open 'kyprm.dat'",
                                            "\x1b[2J\n\tUnable to read 'kyprm.h'"};

}  // namespace

// readJobParams with the job parameter file of the current directory: the
// record when it can be used, else each program's notice, one key, and the
// end routine.
namespace {

// What the end routine compares: the console text expected before it ran.
kyt::testing::ScopedUi* noticeTerm = nullptr;
std::string expectedNotice;

// Ends with 7 when the notice was exactly the expected text and its key was
// read, else with 8.
void checkNoticeAndEnd() {
    bool ok = noticeTerm->output() == expectedNotice && noticeTerm->io().scriptDone();
    _exit(ok ? 7 : 8);
}

struct NoticeCase {
    const char* name;
    const JobParamsNotices& notices;
    bool directory;  // "kyprm.dat" is a directory (it opens, the read fails)
    const char* notice;
};

class ReadJobParamsTest : public JobDirTest {};

TEST_F(ReadJobParamsTest, UnusableFileShowsTheNoticeThenEnds) {
    const NoticeCase cases[] = {
        {"skew, missing", OPEN_ONLY, false, "\n\a Parameter file doesn't exist"},
        {"snap, missing", OPEN_AND_READ, false, "\x1b[2J\n\tUnable to open 'kyprm.dat'"},
        {"snap, read error", OPEN_AND_READ, true, "\x1b[2J\n\tUnable to read 'kyprm.h'"},
    };
    for (const NoticeCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all("kyprm.dat");
        if (c.directory) {
            ASSERT_TRUE(std::filesystem::create_directory("kyprm.dat"));
        }
        EXPECT_EXIT(
            {
                kyt::testing::ScopedUi term("k");
                noticeTerm = &term;
                expectedNotice = c.notice;
                setEndRoutine(checkNoticeAndEnd);
                readJobParams(c.notices);
                _exit(9);  // came back: wrong
            },
            ::testing::ExitedWithCode(7), "");
    }
}

TEST_F(ReadJobParamsTest, WithoutAReadNoticeAReadErrorGivesTheZeroRecord) {
    ASSERT_TRUE(std::filesystem::create_directory("kyprm.dat"));
    kyt::testing::ScopedUi term;
    JobParams params = readJobParams(OPEN_ONLY);
    EXPECT_EQ(jobFilePath(params, "db"), "db.");
    EXPECT_EQ(term.output(), "");
}

TEST_F(ReadJobParamsTest, UsableFileGivesTheRecordQuietly) {
    ASSERT_TRUE(testjob::writeJobParams("kyprm.dat", "C:", "\\J\\", "005", 0xEE));
    for (const JobParamsNotices* notices : {&OPEN_ONLY, &OPEN_AND_READ}) {
        kyt::testing::ScopedUi term;
        JobParams params = readJobParams(*notices);
        EXPECT_EQ(jobFilePath(params, "db"), "C:\\J\\db.005");
        EXPECT_EQ(term.output(), "");
    }
}

}  // namespace
