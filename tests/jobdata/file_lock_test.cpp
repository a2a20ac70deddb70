// Locks between programs: a lock file beside a table, a lock on the point
// database itself, shared and exclusive holders, files that are no regular
// file, a file renamed over the locked one, and a holder that dies.
#include "jobdata/file_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "tests/support/job_fixture.h"
#include "tests/support/memory_file_system.h"

namespace {

using testjob::TempDir;

// Two FileLock objects of one process behave as two programs do: flock
// locks belong to the open file, not to the process.
TEST(FileLock, ALockFileIsHeldByOneProgramAtATime) {
    TempDir dir;
    const std::string lockPath = tableLockPath(dir.file("lsext001"));
    EXPECT_EQ(lockPath, dir.file("lsext001.lock"));
    FileLock first, second;
    ASSERT_EQ(first.lockBeside(lockPath), LockOutcome::Held);
    EXPECT_TRUE(testjob::fileExists(lockPath));
    EXPECT_EQ(second.lockBeside(lockPath), LockOutcome::Busy);
    EXPECT_FALSE(second.held());
    first.release();
    EXPECT_EQ(second.lockBeside(lockPath), LockOutcome::Held);
    // The lock file stays: it is harmless, and removing it would let two
    // programs lock two different files of one name.
    second.release();
    EXPECT_TRUE(testjob::fileExists(lockPath));
}

TEST(FileLock, ReadersShareTheDatabaseAWriterHoldsItAlone) {
    TempDir dir;
    const std::string db = dir.file("db.001");
    ASSERT_TRUE(testjob::writeFile(db, std::string(77, 'x')));
    const struct {
        LockKind first, second;
        LockOutcome want;
    } cases[] = {
        {LockKind::Shared, LockKind::Shared, LockOutcome::Held},
        {LockKind::Shared, LockKind::Exclusive, LockOutcome::Busy},
        {LockKind::Exclusive, LockKind::Shared, LockOutcome::Busy},
        {LockKind::Exclusive, LockKind::Exclusive, LockOutcome::Busy},
    };
    for (const auto& c : cases) {
        FileLock first, second;
        ASSERT_EQ(first.lockFile(db, c.first), LockOutcome::Held);
        EXPECT_EQ(second.lockFile(db, c.second), c.want)
            << static_cast<int>(c.first) << " then " << static_cast<int>(c.second);
    }
    EXPECT_EQ(testjob::readFile(db), std::string(77, 'x'));
}

// Nothing that is no regular file is locked, and nothing waits: the command
// then meets the file in its own open and says it cannot use it.
TEST(FileLock, NoLockIsTakenOnWhatIsNoRegularFile) {
    TempDir dir;
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0644), 0);
    ASSERT_EQ(mkdir(dir.file("folder").c_str(), 0755), 0);
    ASSERT_EQ(symlink("/dev/zero", dir.file("zero").c_str()), 0);
    for (const std::string name : {"missing", "fifo", "folder", "zero"}) {
        SCOPED_TRACE(name);
        for (LockKind kind : {LockKind::Shared, LockKind::Exclusive}) {
            FileLock lock;
            EXPECT_EQ(lock.lockFile(dir.file(name), kind), LockOutcome::Unavailable);
            EXPECT_FALSE(lock.held());
            EXPECT_NE(lock.error(), 0);
        }
    }
    EXPECT_FALSE(testjob::fileExists(dir.file("missing")));
}

// A lock file that is a link is not followed: nothing is made where it
// leads, and no lock is taken.
TEST(FileLock, ALockFileIsNeverMadeThroughALink) {
    TempDir dir;
    ASSERT_EQ(symlink(dir.file("elsewhere").c_str(), dir.file("skew1.lock").c_str()), 0);
    FileLock lock;
    EXPECT_EQ(lock.lockBeside(dir.file("skew1.lock")), LockOutcome::Unavailable);
    EXPECT_EQ(lock.error(), ELOOP);
    EXPECT_FALSE(testjob::fileExists(dir.file("elsewhere")));
}

// The system drops the lock of a program that dies, even by SIGKILL.
TEST(FileLock, TheLockOfAProgramThatDiedIsFree) {
    TempDir dir;
    const std::string lockPath = dir.file("snap2.lock");
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        FileLock held;
        const char told = held.lockBeside(lockPath) == LockOutcome::Held ? 'y' : 'n';
        if (write(ready[1], &told, 1) != 1) _exit(1);
        pause();
        _exit(0);
    }
    close(ready[1]);
    char told = 0;
    ASSERT_EQ(read(ready[0], &told, 1), 1);
    close(ready[0]);
    ASSERT_EQ(told, 'y');
    FileLock mine;
    EXPECT_EQ(mine.lockBeside(lockPath), LockOutcome::Busy);
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(mine.lockBeside(lockPath), LockOutcome::Held);
}

// A file system where another program renames a new database over the old
// one just as the lock on the old one is taken.
class RenamedWhileLocking : public testjob::MemoryFileSystem {
public:
    int renamesLeft = 1;
    FsResult lock(int fd, bool exclusive) override {
        if (renamesLeft > 0) {
            --renamesLeft;
            setFile("db.001", "new database");
        }
        return MemoryFileSystem::lock(fd, exclusive);
    }
};

// The lock must be on the file the name now leads to, or a program that
// opens the new file would find it free.
TEST(FileLock, AFileRenamedOverTheLockedOneIsLockedAnew) {
    RenamedWhileLocking disk;
    disk.setFile("db.001", "old database");
    testjob::ScopedFileSystem onDisk(disk);
    FileLock first;
    ASSERT_EQ(first.lockFile("db.001", LockKind::Exclusive), LockOutcome::Held);
    EXPECT_EQ(disk.openDescriptors(), 1);
    FileLock second;
    EXPECT_EQ(second.lockFile("db.001", LockKind::Exclusive), LockOutcome::Busy);

    // A name replaced at every attempt is given up, holding nothing.
    first.release();
    disk.renamesLeft = 100;
    FileLock third;
    EXPECT_EQ(third.lockFile("db.001", LockKind::Shared), LockOutcome::Unavailable);
    EXPECT_EQ(disk.openDescriptors(), 0);
}

}  // namespace
