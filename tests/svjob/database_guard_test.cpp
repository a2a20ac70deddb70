// The lock svjob takes on the job's point database, and on the making of
// one that does not exist yet.
#include "svjob/database_guard.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "tests/support/memory_file_system.h"

namespace {

constexpr const char* DB = "db.001";
constexpr const char* MAKING = "db.001.lock";

// While no database exists, a writer holds the lock file beside it, so
// that a second import is refused; readers find nothing to share.
TEST(DatabaseLock, AWriterOfADatabaseNotMadeYetHoldsTheLockFileBesideIt) {
    const struct {
        LockKind kind;
        bool lockFileHeld;
    } cases[] = {{LockKind::Exclusive, true}, {LockKind::Shared, false}};
    for (const auto& c : cases) {
        testjob::MemoryFileSystem disk;
        testjob::ScopedFileSystem onDisk(disk);
        {
            svjob::DatabaseLock lock(c.kind);
            ASSERT_TRUE(lock.acquire(DB));
            EXPECT_EQ(disk.hasFile(MAKING), c.lockFileHeld);
            svjob::DatabaseLock second(LockKind::Exclusive);
            EXPECT_EQ(second.acquire(DB), !c.lockFileHeld);
            EXPECT_EQ(second.problem(), c.lockFileHeld ? svjob::DATABASE_IN_USE : "");
        }
        EXPECT_FALSE(disk.hasFile(MAKING));
        EXPECT_EQ(disk.openDescriptors(), 0);
    }
}

// Another import made the database and let go of the lock file just before
// this one took it: the database is there now, and its own lock is taken.
class MadeWhileLocking : public testjob::MemoryFileSystem {
public:
    FsResult lock(int fd, bool exclusive) override {
        if (!made_) {
            made_ = true;
            setFile(DB, std::string(40, 'r'));
        }
        return MemoryFileSystem::lock(fd, exclusive);
    }

private:
    bool made_ = false;
};

TEST(DatabaseLock, ADatabaseMadeWhileItsLockFileWasTakenIsLockedItself) {
    MadeWhileLocking disk;
    testjob::ScopedFileSystem onDisk(disk);
    svjob::DatabaseLock lock(LockKind::Exclusive);
    ASSERT_TRUE(lock.acquire(DB));
    EXPECT_FALSE(disk.hasFile(MAKING));
    FileLock reader;
    EXPECT_EQ(reader.lockFile(DB, LockKind::Shared), LockOutcome::Busy);
}

// A lock file that cannot be made leaves the database unmade, not unlocked.
TEST(DatabaseLock, ALockFileThatCannotBeMadeRefusesTheWriter) {
    testjob::MemoryFileSystem disk;
    testjob::ScopedFileSystem onDisk(disk);
    disk.failCall(testjob::FsCall::Open, EROFS, 2);
    svjob::DatabaseLock lock(LockKind::Exclusive);
    EXPECT_FALSE(lock.acquire(DB));
    EXPECT_EQ(lock.problem(),
              "Database cannot be locked: db.001.lock cannot be made (Read-only file system)");
    EXPECT_EQ(disk.openDescriptors(), 0);
}

// A database that cannot be looked at once the lock file is held is told
// as what it is, not as "in use" by another program.
class UnreadableFolder : public testjob::MemoryFileSystem {
public:
    FsResult stat(const std::string& path, FileInfo& info) override {
        if (path == DB && hasFile(MAKING)) return FsResult::failure(EACCES);
        return MemoryFileSystem::stat(path, info);
    }
};

TEST(DatabaseLock, ADatabaseThatCannotBeLookedAtIsToldAsSuch) {
    UnreadableFolder disk;
    testjob::ScopedFileSystem onDisk(disk);
    svjob::DatabaseLock lock(LockKind::Exclusive);
    EXPECT_FALSE(lock.acquire(DB));
    EXPECT_EQ(lock.problem(), "Database cannot be locked (Permission denied)");
    EXPECT_FALSE(disk.hasFile(MAKING));
    EXPECT_EQ(disk.openDescriptors(), 0);
}

}  // namespace
