// The line on standard error after an abnormal end: its parts, and none on
// the normal way out.
#include "common/end_report.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "tests/support/job_fixture.h"

namespace {

// Checks the texts that report an abnormal end. endReportLine joins the program's name, the cause
// and the table's outcome, each part left out when it has nothing to say; jobParamsCause and
// fullPath supply texts with the folder spelled out, which depends on the current directory.
TEST(EndReport, NamesTheProgramTheFileAndWhatHappened) {
    // An empty second field means the table was saved; otherwise it is the reason it was not, and
    // the third names where its rows were kept, if anywhere.
    const TableOutcome saved{"/job/skew3", "", ""};
    const TableOutcome lost{"/job/skew3", "No space left on device", "/tmp/skew3.unsaved.Ab12Cd"};
    const TableOutcome lostAltogether{"/job/lsext001", "File too large", ""};
    struct Case {
        std::string cause;
        TableOutcome table;
        std::string line;
    } cases[] = {
        {"kyprm.dat not found in /job", saved,
         "skew_sections: kyprm.dat not found in /job: table /job/skew3 saved, program ended"},
        {"kyprm.dat not found in /job", lost,
         "skew_sections: kyprm.dat not found in /job: table /job/skew3 not saved (No space left "
         "on device), its rows kept in /tmp/skew3.unsaved.Ab12Cd, program ended"},
        {"", lostAltogether,
         "skew_sections: table /job/lsext001 not saved (File too large), program ended"},
        // Folders are shown with their control characters visible.
        {"kyprm.dat not found in /job\x1b]0;PWNED\a",
         {"/job\x1b]0;PWNED\a/skew3", "", "/tmp\n/skew3.unsaved.Ab12Cd"},
         "skew_sections: kyprm.dat not found in /job\\e]0;PWNED\\x07: table "
         "/job\\e]0;PWNED\\x07/skew3 saved, program ended"},
        {"", saved, ""},  // the normal way out
    };
    // The case with control characters also has a kept path but no failure, and its line must not
    // mention that path.
    for (const Case& c : cases) {
        EXPECT_EQ(endReportLine("skew_sections", c.cause, c.table), c.line);
    }
}

TEST(EndReport, TheJobParameterFileWithItsFolderAndTheSystemsWords) {
    testjob::TempDir dir;
    testjob::ScopedChdir in(dir.path());
    // Resolved through symbolic links, as the temporary folder may be reached by one while the
    // working directory is reported without.
    const std::string folder = std::filesystem::canonical(dir.path()).string();
    // The first argument tells a failed read from a failed open; ENOENT has its own wording
    // without the system's.
    EXPECT_EQ(jobParamsCause(false, ENOENT), "kyprm.dat not found in " + folder);
    EXPECT_EQ(jobParamsCause(false, EACCES),
              "cannot open " + folder + "/kyprm.dat (Permission denied)");
    EXPECT_EQ(jobParamsCause(true, EISDIR),
              "cannot read " + folder + "/kyprm.dat (Is a directory)");
    EXPECT_EQ(fullPath("db.001"), folder + "/db.001");
    // An absolute path must come back without the folder put before it.
    EXPECT_EQ(fullPath("/data/db.001"), "/data/db.001");
}

}  // namespace
