// The built svjob as a shell runs it: its exit statuses, its two output
// streams, and output that cannot be written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cstdlib>
#include <random>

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

// A database whose CSV is far larger than the output's buffer: its pieces
// of 64 KiB are written past the buffer.
std::vector<PointRecord> largeDatabase() {
    std::vector<testjob::PointSpec> specs;
    for (int i = 0; i < 5000; ++i) {
        specs.push_back({static_cast<std::uint16_t>(i), 1000.0 + i / 7.0, -3.0 + i / 11.0, 2,
                         static_cast<float>(i) / 3.0f, 0.25f});
    }
    return testjob::makePoints(specs);
}

TEST_F(SvjobProgram, OutputThatCannotBeWrittenIsNoSuccess) {
    // The shell's `svjob points > /dev/full`, of a small output and a large one.
    const std::string script =
        "exec " + testjob::programShellCommand("svjob") + " points > /dev/full";
    ASSERT_EQ(::access("/dev/full", W_OK), 0) << "this test needs /dev/full";
    for (const std::vector<PointRecord>& records : {testjob::makePoints(POINTS), largeDatabase()}) {
        ASSERT_TRUE(testjob::writePointDb("db.001", records));
        int status = std::system(("sh -c \"" + script + "\" 2> errors.txt").c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 2) << records.size();
        EXPECT_EQ(testjob::readFile("errors.txt"),
                  "svjob: standard output: No space left on device\n")
            << records.size();
    }
}

// `svjob points | head` once head has gone, and `svjob ... >&-`: never
// killed by the broken pipe, an exit status of 0, 1 or 2, and no job file
// written through the closed descriptor.
TEST_F(SvjobProgram, AReaderThatHasGoneOrAClosedOutput) {
    ASSERT_TRUE(testjob::writeFile("new.csv", "point,x,y\n7,1.5,2.5\n"));
    struct Case {
        const char* what;
        std::vector<std::string> args;
        bool readerGone;  // else standard output is closed
        int status;
        std::string errors;  // all of standard error
    };
    const Case cases[] = {
        {"reader gone", {"points"}, true, 2, ""},
        {"reader gone", {"help"}, true, 2, ""},
        {"reader gone, diff",
         {"diff", "db.001", "db.001"},
         true,
         2,
         "svjob: db.001 and db.001: equal (2 records)\n"},
        {"closed", {"points"}, false, 2, "svjob: standard output: Bad file descriptor\n"},
        // Nothing for standard output: nothing lost.
        {"closed",
         {"import-points", "new.csv", "--force"},
         false,
         0,
         "svjob: db.001: 1 point written, replacing 2 records\n"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(testjob::writePointDb("db.001", testjob::makePoints(POINTS)));
        testjob::RunOptions options;
        options.args = c.args;
        options.tmpDir = dir.path();
        if (c.readerGone) {
            options.outputReaderGone = true;
        } else {
            options.closedDescriptors = {STDOUT_FILENO};
        }
        testjob::ProgramResult result = testjob::runProgram("svjob", "", dir.path(), options);
        const std::string name = std::string(c.what) + ": " + c.args[0];
        ASSERT_TRUE(result.exited) << name << ": " << result.describe();
        EXPECT_EQ(result.exitStatus, c.status) << name << ": " << result.describe();
        EXPECT_EQ(result.errors, c.errors) << name;
    }
    // The import went to the database, not into a descriptor of its own.
    const std::vector<PointRecord> records = testjob::readPointDb("db.001");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].pointNo(), 7);
    EXPECT_EQ(records[0].x(), 1.5);

    // A large output alike: the same status, the same words or none.
    ASSERT_TRUE(testjob::writePointDb("db.001", largeDatabase()));
    for (const bool readerGone : {true, false}) {
        testjob::RunOptions options;
        options.args = {"points"};
        options.tmpDir = dir.path();
        if (readerGone) {
            options.outputReaderGone = true;
        } else {
            options.closedDescriptors = {STDOUT_FILENO};
        }
        testjob::ProgramResult result = testjob::runProgram("svjob", "", dir.path(), options);
        ASSERT_TRUE(result.exited) << readerGone << ": " << result.describe();
        EXPECT_EQ(result.exitStatus, 2) << readerGone << ": " << result.describe();
        EXPECT_EQ(result.errors, readerGone ? "" : "svjob: standard output: Bad file descriptor\n");
    }
}

// A file size limit (`ulimit -f`) fails the import's write: svjob says so,
// writes nothing and leaves no temporary file, instead of being killed.
TEST_F(SvjobProgram, AFileSizeLimitFailsTheImportWithAMessage) {
    std::string points = "point,x,y\n";
    for (int i = 1; i <= 2000; ++i) points += std::to_string(i) + ",1,2\n";
    ASSERT_TRUE(testjob::writeFile("points.csv", points));
    const std::string database = testjob::readFile("db.001");
    const std::vector<std::string> before = testjob::filesIn(dir.path());
    testjob::RunOptions options;
    options.args = {"import-points", "points.csv", "--force"};
    options.tmpDir = dir.path();
    options.fileSizeLimit = 64 * 1024;  // the new database takes 154,000 bytes
    const testjob::ProgramResult result = testjob::runProgram("svjob", "", dir.path(), options);
    ASSERT_TRUE(result.exited) << result.describe();
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_EQ(result.errors, "svjob: db.001: File too large; nothing written\n");
    EXPECT_EQ(testjob::readFile("db.001"), database);
    EXPECT_EQ(testjob::filesIn(dir.path()), before);
}

// The text of a large database is made on several cores at once: it is the
// same, byte for byte, whatever number of threads SURVEY_THREADS gives, for
// values of every kind (the bits of random doubles and floats: NaN,
// infinities, subnormals) and survey-like ones, with a fragment at the end.
TEST_F(SvjobProgram, PointsAreTheSameWhateverTheNumberOfThreads) {
    std::mt19937_64 rng(7);
    std::vector<testjob::PointSpec> specs(40000);
    for (testjob::PointSpec& spec : specs) {
        spec.pointNo = static_cast<std::uint16_t>(rng());
        spec.roadNo = static_cast<std::int16_t>(rng() % 5);
        if (rng() % 2 != 0) {
            spec.x = std::bit_cast<double>(rng());
            spec.y = std::bit_cast<double>(rng());
            spec.chainage = std::bit_cast<float>(static_cast<std::uint32_t>(rng()));
            spec.offset = std::bit_cast<float>(static_cast<std::uint32_t>(rng()));
        } else {
            spec.x = 500000.0 + static_cast<double>(rng() % (1ULL << 40)) / 1048576.0;
            spec.y = -static_cast<double>(rng() % 100000000) / 1000.0;
            spec.chainage = static_cast<float>(rng() % 1000000) / 100.0f;
            spec.offset = static_cast<float>(rng() % 3000) / 100.0f - 15.0f;
        }
    }
    ASSERT_TRUE(
        testjob::writeFile("db.001", testjob::pointDbBytes(testjob::makePoints(specs)) + "tail"));
    for (const std::string& args : {std::string("points"), std::string("points --format geojson"),
                                    std::string("points --format geojson --road 3")}) {
        std::string once;
        for (const char* threads : {"1", "3", "16"}) {
            const std::string command = "SURVEY_THREADS=" + std::string(threads) + " " +
                                        testjob::programShellCommand("svjob") + " " + args +
                                        " > out.txt 2> errors.txt";
            const int status = std::system(("sh -c \"" + command + "\"").c_str());
            ASSERT_TRUE(WIFEXITED(status)) << args;
            EXPECT_EQ(WEXITSTATUS(status), 0) << args;
            EXPECT_TRUE(testjob::readFile("errors.txt")
                            .ends_with("svjob: db.001: the last 4 bytes are a fragment of a record "
                                       "and are left out\n"))
                << args;
            const std::string text = testjob::readFile("out.txt");
            if (once.empty()) {
                once = text;
                EXPECT_GT(once.size(), 1'000'000u) << args;
            }
            EXPECT_TRUE(text == once) << args << " with " << threads << " threads";
        }
    }
}

}  // namespace
