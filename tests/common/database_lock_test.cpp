// The point database's lock for a command: held, in use by another program,
// or there but refusing any lock; in the two last cases the command is told
// in a box and runs no further.
#include "common/database_lock.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "tests/support/memory_file_system.h"
#include "tests/support/scripted_io.h"

namespace {

using kyt::testing::ScopedUi;
using testjob::FsCall;
using testjob::MemoryFileSystem;
using testjob::ScopedFileSystem;

// A folder whose name would colour the terminal: the box shows it.
constexpr const char* FOLDER = "jobs\x1b[31m/";
const std::string DB = std::string(FOLDER) + "db.001";

JobParams jobOf(const char* folder) {
    JobParams params;
    std::memset(params.bytes, 0, sizeof params.bytes);
    std::strcpy(reinterpret_cast<char*>(params.bytes) + 27, folder);
    std::strcpy(reinterpret_cast<char*>(params.bytes) + 57, "001");
    return params;
}

TEST(DatabaseLock, ACommandRunsOnlyUnderTheLock) {
    const struct {
        const char* what;
        void (*arrange)(MemoryFileSystem& disk, FileLock& other);
        bool runs;
        std::string told;  // the box's lines in stream mode
    } cases[] = {
        {"free", [](MemoryFileSystem&, FileLock&) {}, true, ""},
        {"missing: the command's open tells",
         [](MemoryFileSystem& disk, FileLock&) { disk.unlink(DB); }, true, ""},
        {"in use",
         [](MemoryFileSystem&, FileLock& other) {
             ASSERT_EQ(other.lockFile(DB, LockKind::Shared), LockOutcome::Held);
         },
         false, "Database is in use by another program\nHit a key to continue\n"},
        {"no locks on this file system",
         [](MemoryFileSystem& disk, FileLock&) { disk.failCall(FsCall::Lock, ENOLCK); }, false,
         "Database jobs\\e[31m/db.001\ncannot be locked (No locks available)\nHit a key to "
         "continue\n"},
    };
    for (const auto& c : cases) {
        MemoryFileSystem disk;
        disk.addDirectory("jobs\x1b[31m");
        disk.setFile(DB, std::string(77, 'x'));
        ScopedFileSystem onDisk(disk);
        FileLock other;
        c.arrange(disk, other);
        ScopedUi term("x");
        FileLock lock;
        EXPECT_EQ(lockDatabaseForCommand(jobOf(FOLDER), LockKind::Exclusive, lock), c.runs)
            << c.what;
        EXPECT_EQ(term.output(), c.told) << c.what;
        EXPECT_EQ(lock.held(), c.runs && disk.hasFile(DB)) << c.what;
    }
}

}  // namespace
