// The job's bytes in what svjob shows people: fields of kyprm.dat, the paths
// they give, names and a point file's bytes quoted in a message never reach
// the terminal as control characters, and never start lines of their own.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "tests/support/job_fixture.h"
#include "tests/svjob/svjob_fixture.h"

namespace {

using svjobtest::callSvjob;
using svjobtest::Outcome;

// A terminal acts on every byte below 0x20 (but the line end that ends a
// line), on DEL and on the one-byte CSI.
bool holdsControls(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && c != '\n') || byte == 0x7f || byte == 0x9b;
    });
}

long lineCount(const std::string& text) {
    return std::count(text.begin(), text.end(), '\n');
}

class SvjobVisibleBytes : public testjob::JobDirTest {
protected:
    void SetUp() override { svjobtest::writeJob(svjobtest::smallJob()); }
};

TEST_F(SvjobVisibleBytes, InfoShowsTheFieldsAndPathsOfKyprmDatVisibly) {
    const Outcome plain = callSvjob({"info"});
    const struct {
        const char* what;
        std::string drive, folder;
        std::string told;  // a line of info's output
    } cases[] = {
        {"a title and a colour in the folder", "", "\x1b]0;PWNED\a\x1b[31m",
         "dir: \\e]0;PWNED\\x07\\e[31m\n"},
        {"the paths it gives", "", "\x1b]0;PWNED\a\x1b[31m",
         "database: \\e]0;PWNED\\x07\\e[31mdb.001: missing\n"},
        {"a line end in the drive", "a\nb", "", "drive: a\\nb\n"},
        {"a line end in the folder", "", "jobs\r\nfake: line/",
         "lot file: jobs\\r\\nfake: line/skew.001: missing\n"},
        {"the one-byte CSI", "",
         "\x9b"
         "2J/",
         "dir: \\x9b2J/\n"},
        {"umlauts, as they are", "",
         "/home/J\xc3\xbcrgen/Stra\xc3\x9f"
         "e/",
         "dir: /home/J\xc3\xbcrgen/Stra\xc3\x9f"
         "e/\n"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(testjob::writeJobParams("kyprm.dat", c.drive, c.folder, "001"));
        const Outcome run = callSvjob({"info"});
        EXPECT_NE(run.out.find(c.told), std::string::npos) << c.what << "\n" << run.out;
        EXPECT_FALSE(holdsControls(run.out)) << c.what << "\n" << run.out;
        EXPECT_FALSE(holdsControls(run.err)) << c.what << "\n" << run.err;
        // One line per item, whatever the fields hold.
        EXPECT_EQ(lineCount(run.out), lineCount(plain.out) - 4) << c.what << "\n" << run.out;
    }
}

TEST_F(SvjobVisibleBytes, MessagesQuoteTheFilesBytesVisibly) {
    ASSERT_TRUE(testjob::writeFile("bad.csv", "point,x,y\n1,\x1b[2J\x1b]0;PWNED\a,20\n"));
    Outcome run = callSvjob({"import-points", "bad.csv", "--force"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err,
              "svjob: bad.csv:2: x \"\\e[2J\\e]0;PWNED\\x07\" is not a finite number; nothing "
              "written\n");

    // A folder named with a line end and an escape, and kyprm.dat's paths.
    const std::string folder = "job\n\x1b[31m";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    run = callSvjob({"-C", folder + "/none", "info"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "svjob: job\\n\\e[31m/none: No such file or directory\n");
    ASSERT_TRUE(testjob::writeJobParams("kyprm.dat", "", "\x1b[31m", "001"));
    for (const char* command : {"points", "changes", "undo"}) {
        run = callSvjob({command});
        EXPECT_NE(run.err.find("\\e[31mdb.001"), std::string::npos) << command << "\n" << run.err;
        EXPECT_FALSE(holdsControls(run.err)) << command << "\n" << run.err;
        EXPECT_EQ(lineCount(run.err), 1) << command << "\n" << run.err;
    }
    ASSERT_EQ(::rmdir(folder.c_str()), 0);
}

}  // namespace
