// The real programs' write-back of the point database: a command run again
// that changes no byte leaves the database, its modification time and the
// job's undo journal as the first run left them (and undo still takes the
// first run back); a command that wrote nothing says so instead of
// promising an undo; and a database cut short or extended by another
// program at random moments of a command is never grown back.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "jobdata/single_store.h"
#include "tests/support/job_fixture.h"
#include "tests/support/program_runner.h"

namespace {

const std::string F5 = "\x1b[15~", F6 = "\x1b[17~";

struct Command {
    const char* name;
    const char* program;
    std::string keys;
};

// Road 7's tables: the lot file's one section for skew, and the row From 0,
// To 100, Interval 20, Band Width 2 for snap (typed again by a second run:
// the same row twice snaps as once).
const Command COMMANDS[] = {
    {"skew_sections Run Snap", "skew_sections", "7\r" + F6 + F5 + "\x1b"},
    {"snap_chainages Run Snap", "snap_chainages", "7\r0\r100\r20\r2\r" + F5 + "\x1b"},
    {"snap_chainages Change RD", "snap_chainages", "7\r0\r100\r20\r2\r" + F6 + "9\r\x1b"},
};

class WriteBackTest : public ::testing::Test {
protected:
    testjob::TempDir dir;
    std::string db = dir.file("db.001");
    std::string original;

    void writeJob(int count) {
        ASSERT_TRUE(testjob::writeJobParams(dir.file("kyprm.dat"), "", "", "001"));
        ASSERT_TRUE(testjob::writeFile(dir.file("skew.001"), "LOT*1250,4,5,6\n"));
        ASSERT_TRUE(testjob::writeFile(
            db, testjob::pointDbBytes(testjob::roadJobPoints(count)) + "fragment"));
        original = testjob::readFile(db);
    }
    // The job as it was: no journal, no tables of an earlier run.
    void resetJob() {
        ASSERT_TRUE(testjob::writeFile(db, original));
        for (const std::string& name : testjob::filesIn(dir.path())) {
            if (name != "kyprm.dat" && name != "skew.001" && name != "db.001") {
                std::filesystem::remove_all(dir.file(name));
            }
        }
    }
    testjob::ProgramResult run(const Command& command, const testjob::RunOptions& options = {}) {
        return testjob::runProgram(command.program, command.keys, dir.path(), options);
    }
    // Every file of the job, in its folders too, but the tables and their
    // locks, which each run saves: the database and whatever keeps its
    // history.
    std::map<std::string, std::string> databaseFiles() {
        std::map<std::string, std::string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
            const std::string name = entry.path().filename().string();
            if (!entry.is_regular_file() || name == "skew7" || name == "snap7" ||
                name.ends_with(".lock")) {
                continue;
            }
            files[entry.path().string()] = testjob::readFile(entry.path().string());
        }
        return files;
    }
};

long long modificationTime(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    return static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
}

TEST_F(WriteBackTest, ARunThatChangesNothingLeavesTheDatabaseAndItsHistory) {
    writeJob(10000);
    for (const Command& command : COMMANDS) {
        SCOPED_TRACE(command.name);
        resetJob();
        auto first = run(command);
        ASSERT_TRUE(first.exited) << first.describe();
        const std::map<std::string, std::string> afterFirst = databaseFiles();
        ASSERT_TRUE(afterFirst.at(db) != original);
        const long long firstTime = modificationTime(db);
        // A later modification would show in the time, however coarse its
        // clock.
        ::usleep(20000);

        auto second = run(command);
        ASSERT_TRUE(second.exited) << second.describe();
        EXPECT_EQ(second.exitStatus, first.exitStatus);
        EXPECT_TRUE(databaseFiles() == afterFirst);
        EXPECT_EQ(modificationTime(db), firstTime);

        // Undo still takes back the first run (its command and its table's
        // save, one step each), to the bytes before it.
        testjob::RunOptions undo;
        undo.args = {"undo"};
        int undone = 0;
        for (; undone < 5; ++undone) {
            const auto result = testjob::runProgram("svjob", "", dir.path(), undo);
            if (result.exitStatus != 0) {
                EXPECT_EQ(result.exitStatus, 1) << result.describe();  // nothing to undo
                break;
            }
        }
        EXPECT_EQ(undone, 2);
        EXPECT_TRUE(testjob::readFile(db) == original);
    }
}

// A journal that cannot be written (a file size limit below its size)
// stops the command before any record is written: the message says so, and
// undo is not offered.
TEST_F(WriteBackTest, ACommandThatWroteNothingSaysSo) {
    writeJob(10000);
    for (const Command& command : COMMANDS) {
        SCOPED_TRACE(command.name);
        resetJob();
        testjob::RunOptions options;
        options.fileSizeLimit = 1024;
        const auto result = run(command, options);
        ASSERT_TRUE(result.exited) << result.describe();
        EXPECT_NE(result.output.find("Error writing database"), std::string::npos) << result.output;
        EXPECT_NE(result.output.find("nothing was written"), std::string::npos) << result.output;
        EXPECT_EQ(result.output.find("svjob undo can take back"), std::string::npos)
            << result.output;
        EXPECT_TRUE(testjob::readFile(db) == original);
    }
}

// Another program cuts the database short or extends it at a random moment
// of a command (half of them in the second half of a run, so that enough
// fall among the write-back at its end): the database keeps the
// size it was given, and each record it had is as that left it or as the
// command makes it.
TEST_F(WriteBackTest, ADatabaseResizedDuringACommandIsNeverGrownBack) {
    // Where some records go by positioned writes (no single store, or one
    // that must not cross a page), a cut in the instant between the size
    // check and the write grows the file: the moments here cannot be aimed
    // clear of that (the file-system test covers every other moment).
    if (!SINGLE_STORE_AVAILABLE || !SINGLE_STORE_CROSSES_PAGES) {
        GTEST_SKIP() << "records across a page go by positioned writes on this processor";
    }
    constexpr int RUNS = 100;
    writeJob(30000);
    std::mt19937 rng(1842);
    int runs = 0, cut = 0, grown = 0, ranOn = 0, written = 0;
    for (const Command& command : COMMANDS) {
        SCOPED_TRACE(command.name);
        resetJob();
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(run(command).exited);
        const auto since = [](std::chrono::steady_clock::time_point from) {
            return static_cast<long>(std::chrono::duration_cast<std::chrono::microseconds>(
                                         std::chrono::steady_clock::now() - from)
                                         .count());
        };
        // A run's time, taken again from every run that ends by itself, so
        // that the moments follow the machine's load as it changes.
        long whole = since(start);
        const std::string done = testjob::readFile(db);
        for (int r = 0; r < RUNS; ++r, ++runs) {
            resetJob();
            const bool shorter = rng() % 3 != 0;
            const std::size_t size = shorter ? rng() % original.size()
                                             : original.size() + rng() % (100 * POINT_RECORD_SIZE);
            const bool aimed = r % 2 == 1;
            const long moment =
                std::uniform_int_distribution<long>(aimed ? whole / 2 : 0, whole)(rng);
            const std::string path = db;
            const auto begun = std::chrono::steady_clock::now();
            const auto result = testjob::runProgramActingAfter(
                command.program, command.keys, dir.path(), std::chrono::microseconds(moment),
                std::string(), [&path, size] {
                    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(size)), 0);
                });
            ASSERT_TRUE(result.exited) << result.describe();
            const std::string now = testjob::readFile(db);
            if (!result.timedOut) {
                // Ended before the moment came.
                ++ranOn;
                whole = since(begun);
                ASSERT_TRUE(now == done);
                continue;
            }
            cut += shorter;
            grown += !shorter;
            ASSERT_EQ(now.size(), size) << "run " << r;
            std::string base = original;
            base.resize(size, '\0');
            std::string madeAfter = done;
            madeAfter.resize(size, '\0');
            // The records the database had (those past them are the other
            // program's, which the command may have read and changed too).
            const std::size_t had = std::min(now.size(), original.size());
            for (std::size_t at = 0; at + POINT_RECORD_SIZE <= had; at += POINT_RECORD_SIZE) {
                ASSERT_TRUE(now.compare(at, POINT_RECORD_SIZE, base, at, POINT_RECORD_SIZE) == 0 ||
                            now.compare(at, POINT_RECORD_SIZE, madeAfter, at, POINT_RECORD_SIZE) ==
                                0)
                    << "run " << r << ", record " << at / POINT_RECORD_SIZE;
            }
            written += now.compare(0, had, base, 0, had) != 0;
        }
    }
    EXPECT_GT(cut + grown, runs / 2);
    std::printf(
        "%d runs: %d cut short, %d extended during the command (%d with records written), %d "
        "ended before\n",
        runs, cut, grown, written, ranOn);
}

}  // namespace
