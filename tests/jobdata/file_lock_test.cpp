// Locks between programs: a lock file beside a table, a lock on the point
// database itself, shared and exclusive holders, files that are no regular
// file, a file renamed over the locked one, and a holder that dies; lock
// files removed by their holder, made with their folder's sharing, and
// refused with the reason when they cannot be used.
#include "jobdata/file_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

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
    // A lock file lives while its lock is held: letting go removes it.
    first.release();
    EXPECT_FALSE(testjob::fileExists(lockPath));
    EXPECT_EQ(second.lockBeside(lockPath), LockOutcome::Held);
    EXPECT_TRUE(testjob::fileExists(lockPath));
    second.release();
    EXPECT_FALSE(testjob::fileExists(lockPath));
}

// A lock file left by a program that was killed holds no lock: the next
// program takes it and removes it when it lets go. One another program
// holds is never removed.
TEST(FileLock, ALockFileLeftBehindIsTakenAndRemovedByTheNext) {
    TempDir dir;
    const std::string lockPath = dir.file("skew1.lock");
    ASSERT_TRUE(testjob::writeFile(lockPath, ""));
    FileLock next, other;
    ASSERT_EQ(next.lockBeside(lockPath), LockOutcome::Held);
    EXPECT_EQ(other.lockBeside(lockPath), LockOutcome::Busy);
    other.release();
    EXPECT_TRUE(testjob::fileExists(lockPath));
    next.release();
    EXPECT_EQ(testjob::filesIn(dir.path()), std::vector<std::string>{});
}

// What no lock can be had on, and what the user is told of it. The table
// is then refused: edited unlocked, another program's save could win.
TEST(FileLock, ALockFileThatCannotBeUsedIsRefusedWithItsReason) {
    TempDir dir;
    ASSERT_EQ(symlink(dir.file("nowhere").c_str(), dir.file("dangling.lock").c_str()), 0);
    ASSERT_TRUE(testjob::writeFile(dir.file("target"), ""));
    ASSERT_EQ(symlink(dir.file("target").c_str(), dir.file("link.lock").c_str()), 0);
    ASSERT_EQ(mkdir(dir.file("folder.lock").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo(dir.file("fifo.lock").c_str(), 0644), 0);
    ASSERT_EQ(mkdir(dir.file("gone").c_str(), 0755), 0);
    ASSERT_EQ(rmdir(dir.file("gone").c_str()), 0);
    const struct {
        const char* name;
        const char* problem;
    } cases[] = {
        {"dangling.lock", "is a symbolic link"},
        {"link.lock", "is a symbolic link"},
        {"folder.lock", "is not a regular file"},
        {"fifo.lock", "is not a regular file"},
        {"gone/x.lock", "cannot be made (No such file or directory)"},
    };
    const std::vector<std::string> before = testjob::filesIn(dir.path());
    for (const auto& c : cases) {
        FileLock lock;
        EXPECT_EQ(lock.lockBeside(dir.file(c.name)), LockOutcome::Unavailable) << c.name;
        EXPECT_EQ(lock.problem(), c.problem) << c.name;
        EXPECT_FALSE(lock.held());
    }
    EXPECT_EQ(testjob::filesIn(dir.path()), before);
    EXPECT_EQ(testjob::readFile(dir.file("target")), "");
}

// Faults that a root test cannot make on a real disk: another user's lock
// file, a folder that takes no file, a file system without locks.
TEST(FileLock, ALockFileOfAnotherUserOrWithoutLocksIsRefused) {
    const struct {
        const char* what;
        void (*arrange)(testjob::MemoryFileSystem& disk);
        LockOutcome outcome;
        const char* problem;
    } cases[] = {
        {"another user's lock file, 0600",
         [](testjob::MemoryFileSystem& disk) { disk.setFile("skew1.lock", "", 0000); },
         LockOutcome::Unavailable, "cannot be opened (Permission denied)"},
        {"a read-only folder",
         [](testjob::MemoryFileSystem& disk) { disk.failCall(testjob::FsCall::Open, EROFS, 2); },
         LockOutcome::Unavailable, "cannot be made (Read-only file system)"},
        {"no locks on this file system",
         [](testjob::MemoryFileSystem& disk) { disk.failCall(testjob::FsCall::Lock, ENOLCK); },
         LockOutcome::Refused, "cannot be locked (No locks available)"},
    };
    for (const auto& c : cases) {
        testjob::MemoryFileSystem disk;
        c.arrange(disk);
        testjob::ScopedFileSystem onDisk(disk);
        FileLock lock;
        EXPECT_EQ(lock.lockBeside("skew1.lock"), c.outcome) << c.what;
        EXPECT_EQ(lock.problem(), c.problem) << c.what;
        EXPECT_EQ(disk.openDescriptors(), 0) << c.what;
    }
}

// A new lock file gets the sharing of its folder, whatever the umask: in a
// folder its group may write, the group's programs can lock it too.
TEST(FileLock, ANewLockFileIsSharedAsItsFolderIs) {
    const struct {
        mode_t folder;
        mode_t lockFile;
    } cases[] = {
        {0700, 0600}, {0755, 0644}, {0770, 0660}, {02775, 0664}, {01777, 0666},
    };
    const mode_t oldMask = umask(077);
    for (const auto& c : cases) {
        TempDir dir;
        ASSERT_EQ(chmod(dir.path().c_str(), c.folder), 0);
        FileLock lock;
        ASSERT_EQ(lock.lockBeside(dir.file("snap2.lock")), LockOutcome::Held);
        struct stat made;
        ASSERT_EQ(stat(dir.file("snap2.lock").c_str(), &made), 0);
        EXPECT_EQ(made.st_mode & 07777, c.lockFile) << std::oct << c.folder;
        EXPECT_EQ(lockFileMode(c.folder), c.lockFile) << std::oct << c.folder;
    }
    umask(oldMask);
    // A lock file that is there keeps its mode.
    TempDir dir;
    ASSERT_TRUE(testjob::writeFile(dir.file("snap2.lock"), ""));
    ASSERT_EQ(chmod(dir.file("snap2.lock").c_str(), 0640), 0);
    FileLock lock;
    ASSERT_EQ(lock.lockBeside(dir.file("snap2.lock")), LockOutcome::Held);
    struct stat kept;
    ASSERT_EQ(stat(dir.file("snap2.lock").c_str(), &kept), 0);
    EXPECT_EQ(kept.st_mode & 07777, 0640u);
}

// A file system where another program puts a new file at `name` just as
// the lock on the old one is taken: a database renamed over the old one, a
// lock file removed by its holder and made anew by a third program.
class ReplacedWhileLocking : public testjob::MemoryFileSystem {
public:
    explicit ReplacedWhileLocking(std::string name) : name_(std::move(name)) {}
    int replacementsLeft = 1;
    FsResult lock(int fd, bool exclusive) override {
        if (replacementsLeft > 0) {
            --replacementsLeft;
            setFile(name_, "new file");
        }
        return MemoryFileSystem::lock(fd, exclusive);
    }

private:
    std::string name_;
};

// The holder before us lets go (removing the lock file) between our open
// and our lock, and a third program makes the file anew: our lock on the
// removed file must not count, or the third program would hold the table
// at the same time.
TEST(FileLock, ALockFileRemovedWhileItIsLockedIsLockedAnew) {
    ReplacedWhileLocking disk("skew1.lock");
    disk.setFile("skew1.lock", "");
    testjob::ScopedFileSystem onDisk(disk);
    FileLock mine;
    ASSERT_EQ(mine.lockBeside("skew1.lock"), LockOutcome::Held);
    EXPECT_EQ(disk.openDescriptors(), 1);
    FileLock third;
    EXPECT_EQ(third.lockBeside("skew1.lock"), LockOutcome::Busy);
    // Letting go removes the file the name leads to, the one held.
    mine.release();
    EXPECT_FALSE(disk.hasFile("skew1.lock"));

    // Removed and made anew at every attempt: given up, holding nothing.
    disk.replacementsLeft = 100;
    EXPECT_EQ(mine.lockBeside("skew1.lock"), LockOutcome::Refused);
    EXPECT_EQ(mine.problem(), "is replaced by another program at every attempt");
    EXPECT_EQ(disk.openDescriptors(), 0);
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

// The lock must be on the file the name now leads to, or a program that
// opens the new file would find it free.
TEST(FileLock, AFileRenamedOverTheLockedOneIsLockedAnew) {
    ReplacedWhileLocking disk("db.001");
    disk.setFile("db.001", "old database");
    testjob::ScopedFileSystem onDisk(disk);
    FileLock first;
    ASSERT_EQ(first.lockFile("db.001", LockKind::Exclusive), LockOutcome::Held);
    EXPECT_EQ(disk.openDescriptors(), 1);
    FileLock second;
    EXPECT_EQ(second.lockFile("db.001", LockKind::Exclusive), LockOutcome::Busy);

    // A name replaced at every attempt is given up, holding nothing; the
    // command is refused rather than run unlocked.
    first.release();
    disk.replacementsLeft = 100;
    FileLock third;
    EXPECT_EQ(third.lockFile("db.001", LockKind::Shared), LockOutcome::Refused);
    EXPECT_EQ(disk.openDescriptors(), 0);
}

}  // namespace
