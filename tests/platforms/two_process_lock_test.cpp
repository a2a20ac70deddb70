// Locks between two processes, as two programs working on one job take
// them: the other process is a lock holder (lock_holder.cpp) or svjob
// itself, so that the platform's own locks (flock, or LockFileEx under
// Windows) are what keeps them apart.
#include <gtest/gtest.h>

#include <cerrno>
#include <ostream>
#include <string>
#include <vector>

#include "jobdata/file_lock.h"
#include "jobdata/file_system.h"
#include "tests/platforms/child_process.h"
#include "tests/platforms/lock_words.h"
#include "tests/support/job_fixture.h"

namespace {

const char* kindName(LockKind kind) {
    return kind == LockKind::Exclusive ? "exclusive" : "shared";
}

class TwoProcessLocks : public ::testing::Test {
protected:
    testjob::TempDir dir;
    const std::string db = dir.file("db.001");
    const std::string temp = dir.file("db.001.tmp");
    testjob::ChildProcess other;

    void SetUp() override {
        ASSERT_TRUE(testjob::writeFile(db, "old records"));
        ASSERT_TRUE(other.start(LOCK_HOLDER, {}));
    }

    std::string otherLocks(const std::string& path, LockKind kind) {
        return other.ask("lock " + path + " " + kindName(kind));
    }
};

struct KindCase {
    const char* name;
    LockKind held, asked;
    LockOutcome outcome;
};

// A failure names the case, not the bytes of the parameter.
void PrintTo(const KindCase& c, std::ostream* out) {
    *out << c.name;
}

class LockKindsBetweenProcesses : public TwoProcessLocks,
                                  public ::testing::WithParamInterface<KindCase> {};

// Readers share the database, a writer has it alone, whichever of the two
// processes came first; once the holder lets go, the other has it.
TEST_P(LockKindsBetweenProcesses, AreSharedOrRefusedAsTheirKindsSay) {
    const KindCase& c = GetParam();
    ASSERT_EQ(otherLocks(db, c.held), "held");
    FileLock mine;
    EXPECT_EQ(testjob::lockOutcomeWord(mine.lockFile(db, c.asked)),
              std::string(testjob::lockOutcomeWord(c.outcome)));
    mine.release();
    ASSERT_EQ(other.ask("release"), "released");

    ASSERT_EQ(testjob::lockOutcomeWord(mine.lockFile(db, c.held)), std::string("held"));
    EXPECT_EQ(otherLocks(db, c.asked), testjob::lockOutcomeWord(c.outcome));
    ASSERT_EQ(other.ask("release"), "released");
    mine.release();
    EXPECT_EQ(otherLocks(db, c.asked), "held");
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, LockKindsBetweenProcesses,
    ::testing::Values(
        KindCase{"ReaderBesideReader", LockKind::Shared, LockKind::Shared, LockOutcome::Held},
        KindCase{"WriterBesideReader", LockKind::Shared, LockKind::Exclusive, LockOutcome::Busy},
        KindCase{"ReaderBesideWriter", LockKind::Exclusive, LockKind::Shared, LockOutcome::Busy},
        KindCase{"WriterBesideWriter", LockKind::Exclusive, LockKind::Exclusive,
                 LockOutcome::Busy}),
    [](const ::testing::TestParamInfo<KindCase>& param) { return param.param.name; });

// A writer replaces the database by renaming a new file over it. No other
// program reads either file meanwhile; once the writer lets go, the new
// file is the database, and its lock is the next program's.
TEST_F(TwoProcessLocks, AReplacedDatabaseStaysAwayFromOthersUntilItsWriterLetsGo) {
    FileLock writer;
    ASSERT_EQ(writer.lockFile(db, LockKind::Exclusive), LockOutcome::Held);
    EXPECT_EQ(otherLocks(db, LockKind::Shared), "busy");
    ASSERT_TRUE(testjob::writeFile(temp, "new records"));
    ASSERT_TRUE(fileSystem().rename(temp, db).ok());
#ifdef _WIN32
    // The lock went over to the new file before it took the name.
    EXPECT_EQ(otherLocks(db, LockKind::Shared), "busy");
#else
    // The lock stays with the file replaced; the new one is nobody's.
    EXPECT_EQ(otherLocks(db, LockKind::Shared), "held");
    ASSERT_EQ(other.ask("release"), "released");
#endif
    writer.release();
    EXPECT_EQ(otherLocks(db, LockKind::Exclusive), "held");
    EXPECT_EQ(testjob::readFile(db), "new records");
    FileLock late;
    EXPECT_EQ(late.lockFile(db, LockKind::Shared), LockOutcome::Busy);
}

#ifdef _WIN32
// Windows replaces no open file, so the rename lets go of the old file's
// handle. Another program that holds the new file's lock stands for one
// that would take it in that instant: the rename is refused before
// anything is let go, and the writer still has the database alone.
TEST_F(TwoProcessLocks, ARenameNeverHandsTheDatabaseToAnotherProgram) {
    FileLock writer;
    ASSERT_EQ(writer.lockFile(db, LockKind::Exclusive), LockOutcome::Held);
    ASSERT_TRUE(testjob::writeFile(temp, "new records"));
    ASSERT_EQ(otherLocks(temp, LockKind::Shared), "held");
    EXPECT_EQ(fileSystem().rename(temp, db).error, EWOULDBLOCK);
    EXPECT_EQ(testjob::readFile(db), "old records");
    EXPECT_EQ(testjob::readFile(temp), "new records");
    ASSERT_EQ(other.ask("release"), "released");
    EXPECT_EQ(otherLocks(db, LockKind::Shared), "busy");

    ASSERT_TRUE(fileSystem().rename(temp, db).ok());
    EXPECT_EQ(otherLocks(db, LockKind::Shared), "busy");
    EXPECT_EQ(testjob::readFile(db), "new records");
}

// A program that has the database open, without a lock, keeps it from
// being replaced; the writer has its lock again after the refusal.
TEST_F(TwoProcessLocks, AnOpenFileIsNotReplacedAndItsLockStaysTheWriters) {
    FileLock writer;
    ASSERT_EQ(writer.lockFile(db, LockKind::Exclusive), LockOutcome::Held);
    ASSERT_TRUE(testjob::writeFile(temp, "new records"));
    ASSERT_EQ(other.ask("open " + db), "opened");
    EXPECT_EQ(fileSystem().rename(temp, db).error, EACCES);
    EXPECT_EQ(testjob::readFile(db), "old records");
    ASSERT_EQ(other.ask("close"), "closed");
    EXPECT_EQ(otherLocks(db, LockKind::Shared), "busy");
}
#endif

}  // namespace
