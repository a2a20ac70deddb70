// Saves killed at random moments: a child process saves a table again and
// again, alternating two versions, and is killed by SIGKILL after a random
// time. Every time, the table file loads as one of the two versions, its
// lock is free again, and the next save leaves no file of the killed one.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "jobdata/table_store.h"
#include "kytables/table_file.h"
#include "tests/support/job_fixture.h"
#include "tests/support/scripted_io.h"

namespace {

// The table snap3 of the current folder.
TableFile snapTable() {
    TableFile t;
    t.setStorage("binary");
    for (std::int16_t col = 0; col < 4; ++col) t.setColumnType(COL_DOUBLE, col);
    t.setNamePattern("snap%d");
    t.setNumber(3);
    return t;
}

// Version `v` of the table: 3000 rows whose values tell the version.
void fill(TableFile& t, int v) {
    for (std::int16_t row = 0; row < 3000; ++row) {
        for (std::int16_t col = 0; col < 4; ++col) {
            const double value = v * 1e6 + row * 4 + col;
            t.setCell(&value, col, row);
        }
    }
}

std::string versionBytes(int v) {
    TableFile t = snapTable();
    fill(t, v);
    std::vector<kyt::TableRow> rows;
    for (int row = 0; row < 3000; ++row) {
        kyt::TableRow cells(4);
        for (int col = 0; col < 4; ++col)
            cells[static_cast<std::size_t>(col)].d = t.cellAsDouble(col, row);
        rows.push_back(cells);
    }
    return encodeTable(TableStorage::Binary, std::vector<int>(4, COL_DOUBLE), rows);
}

[[noreturn]] void saveForever() {
    kyt::testing::ScopedUi term;
    for (int v = 0;; v = 1 - v) {
        TableFile t = snapTable();
        if (t.load() != 0) _exit(3);
        fill(t, v);
        if (t.save() != 0) _exit(4);
    }
}

void sleepMicroseconds(long us) {
    timespec pause{us / 1000000, (us % 1000000) * 1000};
    nanosleep(&pause, nullptr);
}

TEST(TableCrash, ASaveKilledAtAnyMomentLeavesTheOldOrTheNewTable) {
    testjob::TempDir dir;
    testjob::ScopedChdir inDir(dir.path());
    const std::string table = dir.file("snap3");
    const std::string versions[] = {versionBytes(0), versionBytes(1)};
    std::mt19937 rng(8101);
    std::set<std::string> leftovers;
    int runs = 0;
    for (; runs < 200; ++runs) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) saveForever();
        sleepMicroseconds(std::uniform_int_distribution<long>(200, 6000)(rng));
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the saving child ended by itself: " << status;
        const std::string now = testjob::readFile(table);
        if (testjob::fileExists(table)) {
            ASSERT_TRUE(now == versions[0] || now == versions[1]) << "run " << runs;
        }
        // The files beside it: the table, its lock, the history of its
        // saves, and at most the temporary file of a save killed between
        // its naming and its rename.
        std::vector<std::string> files = testjob::filesIn(dir.path());
        for (const std::string& name : files) {
            ASSERT_TRUE(name == "snap3" || name == "snap3.lock" || name == "job.history" ||
                        (name.rfind("snap3.tmp", 0) == 0 && name.size() == 15))
                << name;
        }
        for (const std::string& name : files) {
            if (name.rfind("snap3.tmp", 0) == 0) leftovers.insert(name);
        }
    }
    // The next save, once the killed program's lock is gone, tidies up:
    // its temporary files and its lock file go; the history of the saves
    // stays.
    kyt::testing::ScopedUi term;
    TableFile t = snapTable();
    ASSERT_EQ(t.load(), 0);
    ASSERT_EQ(t.save(), 0);
    EXPECT_EQ(testjob::filesIn(dir.path()), (std::vector<std::string>{"job.history", "snap3"}));
    std::cout << runs << " saves killed, " << leftovers.size() << " temporary files left by them\n";
}

}  // namespace
