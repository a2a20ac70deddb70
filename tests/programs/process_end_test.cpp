// The real programs in stream mode, ended or hindered from outside: a
// signal while the editor waits or while Run Snap walks the database, a
// signal ignored at start, standard descriptors closed at start, an output
// whose reader has gone, and a file size limit under the save.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/job_fixture.h"
#include "tests/support/program_runner.h"

namespace {

using testjob::PointSpec;
using testjob::ProgramResult;
using testjob::RunOptions;

const std::string F3 = "\x1bOR", F5 = "\x1b[15~", F6 = "\x1b[17~";
const std::string ESC = "\x1b";
// The editor's answer to F3, which has no use: once it is written, every
// key before it has been handled and the editor waits for the next one.
const std::string F3_ANSWER = "F3 has no command here";
const std::string EXTRA_HEADER = "KYTABLES ascii 1\ncolumns 3 double double double\n";

// A job in `dir` whose files lie in the job folder itself (extension 001).
void writeJob(const testjob::TempDir& dir, const std::vector<PointRecord>& records) {
    ASSERT_TRUE(testjob::writeJobParams(dir.file("kyprm.dat"), "", "", "001"));
    ASSERT_TRUE(testjob::writePointDb(dir.file("db.001"), records));
    // skew_sections' lot: one section from point 4 at (0, 0) over 5 to 6.
    ASSERT_TRUE(testjob::writeFile(dir.file("skew.001"), "LOT*1250,4,5,6\n"));
}

// The section's three points, then `count` points of which every tenth
// lies on the section line, on road 2, with a chainage that snap_chainages'
// row 0..1000 by 20 (band 0.5) moves onto 100; the others lie off the line
// on road 3, so that no command rewrites them.
std::vector<PointRecord> manyPoints(int count) {
    std::vector<PointSpec> specs = {{4, 0, 0, 2, 0, 0}, {6, 10, 0, 2, 0, 0}, {5, 5, 0, 2, 0, 0}};
    for (int i = 0; i < count; ++i) {
        const bool taken = i % 10 == 0;
        specs.push_back({static_cast<std::uint16_t>(100 + i % 60000), (i % 1000) / 100.0,
                         taken ? 0.0 : 50.0, static_cast<std::int16_t>(taken ? 2 : 3), 99.75f, 0});
    }
    return testjob::makePoints(specs);
}

struct Command {
    const char* what;
    const char* program;
    std::string keys;  // from the road prompt to the running command
    std::string table;
    int status;  // when it runs to its end and the editor is left
};

const Command COMMANDS[] = {
    {"skew Run Snap", "skew_sections", "1\r" + F6 + F5, "skew1", 1},
    {"snap Run Snap", "snap_chainages", "2\r0\r1000\r20\r0.5\r" + F5, "snap2", 0},
    {"snap Change RD", "snap_chainages", "2\r0\r1000\r20\r0.01\r" + F6 + "9\r", "snap2", 0},
};

// The job's files after the command ran to its end and the editor was left.
struct Reference {
    std::string db, table;
};

Reference referenceRun(const Command& c, const std::vector<PointRecord>& records) {
    testjob::TempDir dir;
    writeJob(dir, records);
    ProgramResult result = testjob::runProgram(c.program, c.keys + ESC, dir.path());
    EXPECT_TRUE(result.exited && result.exitStatus == c.status) << result.describe();
    return {testjob::readFile(dir.file("db.001")), testjob::readFile(dir.file(c.table))};
}

std::string extraTable(const std::string& rows, int count) {
    return EXTRA_HEADER + "rows " + std::to_string(count) + "\n" + rows;
}

// A request to end (a signal whose default ends the process without a
// fault) saves the table through the end routine, then the program ends as
// the signal would; a signal of a fault or a core dump ends it as it is.
TEST(ProcessEnd, ARequestToEndSavesTheTableThenEndsAsTheSignalWould) {
    struct Case {
        int signal;
        bool saves;
    } cases[] = {
        {SIGHUP, true},   {SIGINT, true},    {SIGTERM, true}, {SIGUSR1, true}, {SIGUSR2, true},
        {SIGALRM, true},  {SIGVTALRM, true}, {SIGPROF, true}, {SIGXCPU, true}, {SIGPWR, true},
        {SIGQUIT, false}, {SIGTRAP, false},  {SIGSYS, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(strsignal(c.signal));
        testjob::TempDir dir;
        RunOptions options;
        options.keepInputOpen = true;
        options.signal = c.signal;
        options.signalAfter = F3_ANSWER;
        ProgramResult result =
            testjob::runProgram("extra_chainages", "6\r12\r34\r5\r" + F3, dir.path(), options);
        EXPECT_FALSE(result.exited) << result.describe();
        EXPECT_EQ(result.signal, c.signal) << result.describe();
        EXPECT_EQ(testjob::readFile(dir.file("lsext006")),
                  c.saves ? extraTable("12 34 5\n", 1) : "");
        EXPECT_EQ(testjob::filesIn(dir.path()),
                  // A fault ends the program where it stands: its lock file
                  // stays, for the next program to take and remove.
                  (c.saves ? std::vector<std::string>{"job.history", "lsext006"}
                           : std::vector<std::string>{"lsext006.lock"}));
    }
}

// A command that walks the database stops between two records: the output
// is held so that the program waits in a write of its progress marks when
// SIGTERM comes. Every record is then either as it was or as the whole run
// leaves it, the run ended before the last record, and the table is saved.
// The program writes its marks 8192 at a time: a mark every 20 records
// needs more than 163,840 records for a write before the walk's end.
TEST(ProcessEnd, ACommandStopsBetweenRecordsAndTheTableIsSaved) {
    const std::vector<PointRecord> records = manyPoints(200000);
    const std::string before = testjob::pointDbBytes(records);
    for (const Command& c : COMMANDS) {
        SCOPED_TRACE(c.what);
        const Reference reference = referenceRun(c, records);
        ASSERT_EQ(reference.db.size(), before.size());
        testjob::TempDir dir;
        writeJob(dir, records);
        RunOptions options;
        options.keepInputOpen = true;
        options.signal = SIGTERM;
        options.signalAfter = c.program == std::string("skew_sections")
                                  ? "Enter road number [A for all] ?\n"
                                  : "Enter road number for correction\n";
        options.holdOutputForSignal = true;
        options.outputPipeSize = 4096;
        ProgramResult result = testjob::runProgram(c.program, c.keys, dir.path(), options);
        EXPECT_EQ(result.signal, SIGTERM) << result.describe();
        EXPECT_EQ(testjob::readFile(dir.file(c.table)), reference.table);
        const std::string after = testjob::readFile(dir.file("db.001"));
        ASSERT_EQ(after.size(), before.size());
        std::size_t left = 0;
        for (std::size_t at = 0; at < after.size(); at += POINT_RECORD_SIZE) {
            const std::string got = after.substr(at, POINT_RECORD_SIZE);
            const std::string old = before.substr(at, POINT_RECORD_SIZE);
            const std::string done = reference.db.substr(at, POINT_RECORD_SIZE);
            ASSERT_TRUE(got == old || got == done) << "record " << at / POINT_RECORD_SIZE;
            if (got != done) ++left;
        }
        EXPECT_GT(left, 0u) << "the command ran to its end";
        std::vector<std::string> files = {"db.001", "job.history", "kyprm.dat", "skew.001",
                                          c.table};
        std::sort(files.begin(), files.end());
        EXPECT_EQ(testjob::filesIn(dir.path()), files);
    }
}

// Under nohup SIGHUP stays ignored: the program goes on, and ends when its
// input does, as it would without the signal.
TEST(ProcessEnd, ASignalIgnoredAtStartStaysIgnored) {
    testjob::TempDir dir;
    RunOptions options;
    options.keepInputOpen = true;
    options.ignoredSignals = {SIGHUP};
    options.signal = SIGHUP;
    options.signalAfter = F3_ANSWER;
    ProgramResult result =
        testjob::runProgram("extra_chainages", "6\r12\r34\r5\r" + F3, dir.path(), options);
    EXPECT_TRUE(result.exited && result.exitStatus == 0) << result.describe();
    EXPECT_EQ(testjob::readFile(dir.file("lsext006")), extraTable("12 34 5\n", 1));
}

// Started with standard output (and error) closed, the programs still
// rewrite the database exactly as with them open: their progress marks
// go nowhere, never into a file of the job.
TEST(ProcessEnd, ClosedStandardDescriptorsAreNeverTheJobsFiles) {
    const std::vector<PointRecord> records = manyPoints(300);
    for (const Command& c : COMMANDS) {
        const Reference reference = referenceRun(c, records);
        for (const std::vector<int>& closed : {std::vector<int>{1}, std::vector<int>{1, 2}}) {
            SCOPED_TRACE(std::string(c.what) + ", closed: " + std::to_string(closed.size()));
            testjob::TempDir dir;
            writeJob(dir, records);
            RunOptions options;
            options.closedDescriptors = closed;
            ProgramResult result =
                testjob::runProgram(c.program, c.keys + ESC, dir.path(), options);
            EXPECT_TRUE(result.exited && result.exitStatus == c.status) << result.describe();
            EXPECT_TRUE(testjob::readFile(dir.file("db.001")) == reference.db);
            EXPECT_EQ(testjob::readFile(dir.file(c.table)), reference.table);
            EXPECT_EQ(testjob::readFile(dir.file("kyprm.dat")),
                      testjob::jobParamsBytes("", "", "001"));
        }
    }
}

// Output into a pipe whose reader has gone (`| head -c N`): the writes fail
// and nothing else does; the command runs to its end and the table is saved.
TEST(ProcessEnd, AnOutputWhoseReaderHasGoneStopsNeitherTheCommandNorTheSave) {
    const std::vector<PointRecord> records = manyPoints(3000);
    for (const Command& c : COMMANDS) {
        SCOPED_TRACE(c.what);
        const Reference reference = referenceRun(c, records);
        testjob::TempDir dir;
        writeJob(dir, records);
        RunOptions options;
        options.outputReaderGone = true;
        ProgramResult result = testjob::runProgram(c.program, c.keys + ESC, dir.path(), options);
        EXPECT_TRUE(result.exited && result.exitStatus == c.status) << result.describe();
        EXPECT_TRUE(testjob::readFile(dir.file("db.001")) == reference.db);
        EXPECT_EQ(testjob::readFile(dir.file(c.table)), reference.table);
    }
}

// A save over the file size limit (`ulimit -f`) fails with EFBIG instead of
// ending the program: the user is told, the old file stays as it was, and
// no file of the save is left behind, in the job or in TMPDIR. (The
// intervals are written 10.0, so that the save, which writes 10, has bytes
// to write.)
TEST(ProcessEnd, AFileSizeLimitFailsTheSaveInsteadOfEndingTheProgram) {
    testjob::TempDir dir, tmp;
    std::string rows;
    for (int i = 0; i < 2000; ++i)
        rows += std::to_string(i) + " " + std::to_string(i + 1) + " 10.0\n";
    const std::string old = extraTable(rows, 2000);
    ASSERT_TRUE(testjob::writeFile(dir.file("lsext001"), old));
    RunOptions options;
    options.fileSizeLimit = 8 * 512;
    options.tmpDir = tmp.path();
    ProgramResult result = testjob::runProgram("extra_chainages", "1\r" + ESC, dir.path(), options);
    EXPECT_TRUE(result.exited && result.exitStatus == 0) << result.describe();
    EXPECT_NE(result.output.find("Table not saved to 'lsext001' (File too large)"),
              std::string::npos)
        << result.output;
    EXPECT_TRUE(testjob::readFile(dir.file("lsext001")) == old);
    EXPECT_EQ(testjob::filesIn(dir.path()), std::vector<std::string>{"lsext001"});
    EXPECT_TRUE(testjob::filesIn(tmp.path()).empty());
    // The reason stays after the program: one line on standard error.
    const std::string table = std::filesystem::canonical(dir.path()).string() + "/lsext001";
    EXPECT_EQ(result.errors,
              "extra_chainages: table " + table + " not saved (File too large), program ended\n");
}

}  // namespace
