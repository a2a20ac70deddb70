// The disk side of the table files on the in-memory file system: the order
// of the calls of an atomic save, every failure of a save leaving the old
// file as it was, and the outcomes of a load, which never renames anything.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "jobdata/file_system.h"
#include "jobdata/jobparams.h"
#include "jobdata/table_format_disk.h"
#include "jobdata/table_store.h"
#include "tests/support/memory_file_system.h"

namespace {

using testjob::FsCall;
using testjob::MemoryFileSystem;
using testjob::ScopedFileSystem;

const std::vector<int> TYPES = {COL_DOUBLE, COL_UNSIGNED};
// A cell holds a double and an unsigned count, and the column's type picks the half that counts:
// the first row stands for 1.5 and 7, the second for -2 and 65535.
const std::vector<kyt::TableRow> ROWS = {{{1.5, 0}, {0.0, 7}}, {{-2.0, 0}, {0.0, 65535}}};

// A log line with the six characters of a temporary name as XXXXXX.
std::string withoutUniqueName(std::string line) {
    // The search goes on one past each find, because ".tmp" stays in the line after the
    // replacement and looking again from the same place would never end.
    for (std::size_t at = line.find(".tmp"); at != std::string::npos;
         at = line.find(".tmp", at + 1)) {
        // The four characters of ".tmp" and six of the unique part need ten from here; a shorter
        // ending is left as it is and so fails the comparison with the expected line.
        if (line.size() >= at + 10) line.replace(at + 4, 6, "XXXXXX");
    }
    return line;
}

std::vector<std::string> logWithoutUniqueNames(const MemoryFileSystem& disk) {
    std::vector<std::string> lines;
    for (const std::string& line : disk.log()) lines.push_back(withoutUniqueName(line));
    return lines;
}

// The data reaches the disk before the rename, the rename before the
// folder's flush; the old file is never removed, only replaced. The new
// file has no name until it is complete; without such files it is written
// under the temporary name.
TEST(ReplaceFile, WritesSyncsRenamesThenSyncsTheFolder) {
    // In the first case the link comes before the close, since a file without a name can be
    // reached only through its descriptor and is gone once that is closed.
    const struct {
        bool unnamedFiles;
        std::vector<std::string> want;
    } cases[] = {
        {true,
         {
             "unnamed job",
             "chmod job/(unnamed)",
             "write job/(unnamed)",
             "fsync job/(unnamed)",
             "link job/skew1.tmpXXXXXX",
             "close job/(unnamed)",
             "rename job/skew1.tmpXXXXXX job/skew1",
             "fsync-dir job",
             "close job",
         }},
        {false,
         {
             "create job/skew1.tmpXXXXXX",
             "chmod job/skew1.tmpXXXXXX",
             "write job/skew1.tmpXXXXXX",
             "fsync job/skew1.tmpXXXXXX",
             "close job/skew1.tmpXXXXXX",
             "rename job/skew1.tmpXXXXXX job/skew1",
             "fsync-dir job",
             "close job",
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unnamedFiles ? "files without a name" : "named temporary file");
        MemoryFileSystem disk;
        disk.setUnnamedFiles(c.unnamedFiles);
        disk.addDirectory("job");
        // Mode 0640 differs from common defaults such as 0600 and 0644, so the mode check below
        // cannot pass by chance.
        disk.setFile("job/skew1", "old", 0640);
        // replaceFile takes no file system, so this object is what brings its calls to disk. It is
        // declared after disk and therefore destroyed before it.
        ScopedFileSystem onDisk(disk);
        std::string error;
        ASSERT_TRUE(kyt::replaceFile("job/skew1", "new bytes", error)) << error;
        EXPECT_EQ(disk.fileBytes("job/skew1"), "new bytes");
        EXPECT_EQ(disk.fileMode("job/skew1"), 0640u);  // the mode of the file it replaced
        EXPECT_EQ(disk.filePaths(), std::vector<std::string>{"job/skew1"});
        // The log holds the calls of the save alone: setting up the folder and the old file must
        // add no line to it.
        EXPECT_EQ(logWithoutUniqueNames(disk), c.want);
    }
}

TEST(ReplaceFile, AShortWriteIsCarriedOn) {
    MemoryFileSystem disk;
    disk.shortenCall(FsCall::Write, 3);
    ScopedFileSystem onDisk(disk);
    std::string error;
    ASSERT_TRUE(kyt::replaceFile("snap2", "0123456789", error)) << error;
    EXPECT_EQ(disk.fileBytes("snap2"), "0123456789");
    // Two writes, 3 bytes and then 7: only one call is shortened, or 3, 3, 3 and 1 would make
    // four.
    EXPECT_EQ(disk.logOf({"write"}).size(), 2u);
}

TEST(ReplaceFile, EveryFailureLeavesTheOldFileAndNoTemporary) {
    struct Case {
        const char* name;
        bool unnamedFiles;
        FsCall call;
        int error;
        int nth;
    } cases[] = {
        {"no temporary file", false, FsCall::CreateTemporary, EACCES, 1},
        {"no file at all", true, FsCall::CreateTemporary, EACCES, 1},
        {"disk full at once", true, FsCall::Write, ENOSPC, 1},
        {"disk full after a short write", true, FsCall::Write, ENOSPC, 2},
        {"named: disk full after a short write", false, FsCall::Write, ENOSPC, 2},
        {"file too large", true, FsCall::Write, EFBIG, 1},
        {"sync fails", true, FsCall::Fsync, EIO, 1},
        {"named: sync fails", false, FsCall::Fsync, EIO, 1},
        {"no name for the file: disk full", true, FsCall::LinkUnnamed, ENOSPC, 1},
        {"close fails", true, FsCall::Close, EIO, 1},
        {"named: close fails", false, FsCall::Close, EIO, 1},
        {"rename fails", true, FsCall::Rename, EXDEV, 1},
        {"named: rename fails", false, FsCall::Rename, EXDEV, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryFileSystem disk;
        disk.setUnnamedFiles(c.unnamedFiles);
        disk.setFile("lsext007", "old table");
        // "the new table" has 13 bytes: 4 go out first and 9 are left, so failing the second write
        // breaks the save with part of the data already written.
        disk.shortenCall(FsCall::Write, 4);  // the second write is the rest
        disk.failCall(c.call, c.error, c.nth);
        // Without the file without a name, the named one fails as well.
        if (c.call == FsCall::CreateTemporary) disk.failCall(FsCall::CreateUnnamed, c.error);
        ScopedFileSystem onDisk(disk);
        std::string error;
        EXPECT_FALSE(kyt::replaceFile("lsext007", "the new table", error));
        // The reason given must be that of the call that failed, so tidying up afterwards must not
        // put another error in its place.
        EXPECT_EQ(error, errorText(c.error));
        EXPECT_EQ(disk.fileBytes("lsext007"), "old table");
        EXPECT_EQ(disk.filePaths(), std::vector<std::string>{"lsext007"});
        EXPECT_EQ(disk.openDescriptors(), 0);
        // A failure before the rename must end the save there, with neither a rename nor a flush
        // of the folder. In the rename cases the log may hold the attempt itself.
        EXPECT_TRUE(disk.logOf({"rename", "fsync-dir"}).empty() || c.call == FsCall::Rename);
    }
}

// The names tried are skew1.bad, then skew1.bad.1, then skew1.bad.2; with the first two taken the
// third is used.
TEST(MoveAside, TakesTheFirstFreeNameAndNeverReplaces) {
    MemoryFileSystem disk;
    disk.setFile("skew1", "damaged");
    disk.setFile("skew1.bad", "earlier");
    disk.setFile("skew1.bad.1", "earlier still");
    ScopedFileSystem onDisk(disk);
    std::string aside, error;
    ASSERT_TRUE(kyt::moveAside("skew1", aside, error)) << error;
    EXPECT_EQ(aside, "skew1.bad.2");
    EXPECT_EQ(disk.fileBytes("skew1.bad.2"), "damaged");
    EXPECT_EQ(disk.fileBytes("skew1.bad"), "earlier");
    EXPECT_FALSE(disk.hasFile("skew1"));

    disk.setFile("skew2", "damaged");
    // EROFS does not mean that the name is taken, so the move reports it and leaves the file under
    // its own name.
    disk.failCall(FsCall::RenameNoReplace, EROFS);
    EXPECT_FALSE(kyt::moveAside("skew2", aside, error));
    EXPECT_EQ(error, errorText(EROFS));
    EXPECT_TRUE(disk.hasFile("skew2"));
}

TEST(LoadTableFile, TellsWhatItFoundAndChangesNothing) {
    const std::string good = encodeTable(TableStorage::Binary, TYPES, ROWS);
    struct Case {
        const char* name;
        bool exists;
        std::string bytes;
        // Counts only when error is not 0; the cases that inject nothing carry Stat as a filler.
        FsCall failing;
        int error;
        // Damaged means that the bytes were read but are no such table, Unreadable that they could
        // not be read; in these cases the reason tells of the content for the one and of the errno
        // for the other.
        TableLoadStatus want;
        std::string reason;
    } cases[] = {
        {"a table", true, good, FsCall::Stat, 0, TableLoadStatus::Loaded, ""},
        {"no file", false, "", FsCall::Stat, 0, TableLoadStatus::Missing, ""},
        {"not a table", true, "KYTABLES ascii 1\n", FsCall::Stat, 0, TableLoadStatus::Damaged,
         "not a binary table"},
        {"cannot be opened", true, "x", FsCall::Open, EACCES, TableLoadStatus::Unreadable,
         errorText(EACCES)},
        {"read error", true, "x", FsCall::Read, EIO, TableLoadStatus::Unreadable, errorText(EIO)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryFileSystem disk;
        if (c.exists) disk.setFile("snap2", c.bytes);
        if (c.error != 0) disk.failCall(c.failing, c.error);
        ScopedFileSystem onDisk(disk);
        const TableLoad load = loadTableFile("snap2", TableStorage::Binary, TYPES);
        EXPECT_EQ(load.status, c.want);
        EXPECT_EQ(load.reason, c.reason);
        EXPECT_EQ(load.rows.size(), c.want == TableLoadStatus::Loaded ? ROWS.size() : 0u);
        // Even the damaged file stays where it is: putting it aside is a step of its own, done by
        // moveAside.
        EXPECT_EQ(disk.logOf({"rename", "unlink", "write", "create"}), std::vector<std::string>{});
        EXPECT_EQ(disk.openDescriptors(), 0);
    }
}

// A folder can be opened for reading on POSIX systems, so its kind has to be looked at; the reason
// is a text of its own, not that of an errno.
TEST(LoadTableFile, AFolderIsNotATable) {
    MemoryFileSystem disk;
    disk.addDirectory("skew1");
    ScopedFileSystem onDisk(disk);
    const TableLoad load = loadTableFile("skew1", TableStorage::Ascii, TYPES);
    EXPECT_EQ(load.status, TableLoadStatus::Unreadable);
    EXPECT_EQ(load.reason, "not a regular file");
}

TEST(LoadJobParams, GivesTheErrnoOfAFailure) {
    struct Case {
        const char* name;
        FsCall failing;
        int error;
        JobParamsStatus want;
    } cases[] = {
        {"cannot open", FsCall::Open, EACCES, JobParamsStatus::OpenFailed},
        {"cannot read", FsCall::Read, EIO, JobParamsStatus::ReadFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryFileSystem disk;
        disk.setFile(JOB_PARAMS_FILE, std::string(JOB_PARAMS_SIZE, 'x'));
        disk.failCall(c.failing, c.error);
        ScopedFileSystem onDisk(disk);
        JobParams params;
        // Starts at 0, so the check below passes only if the load stored the errno.
        int error = 0;
        EXPECT_EQ(loadJobParams(JOB_PARAMS_FILE, params, &error), c.want);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(disk.openDescriptors(), 0);
    }
}

// A file looked through is read and told as one read whole, its size that
// of all its pieces.
TEST(ReadWholeFile, AFileLookedThroughIsReadAndToldAsOneReadWhole) {
    struct Case {
        const char* name;
        FsCall failing;
        int error;
    } cases[] = {{"a file of several pieces", FsCall::Open, 0},
                 {"cannot open", FsCall::Open, EACCES},
                 {"cannot read", FsCall::Read, EIO},
                 {"missing", FsCall::Open, 0},
                 {"a folder", FsCall::Open, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each read on a disk of its own: a failure comes once.
        const auto prepared = [&](MemoryFileSystem& disk) {
            const std::string name = c.name;
            // The case's name picks the setup, so renaming "missing" or "a folder" in the table
            // would change what is tested.
            if (name == "a folder") {
                disk.addDirectory("db.001");
            } else if (name != "missing") {
                disk.setFile("db.001", std::string(200000, 'r'));
            }
            if (c.error != 0) disk.failCall(c.failing, c.error);
        };
        MemoryFileSystem wholeDisk, disk;
        prepared(wholeDisk);
        prepared(disk);
        std::string bytes, wholeError, throughError;
        kyt::FileRead whole;
        {
            // The inner scope ends the first replacement before the second is made, so the two are
            // never in force together.
            ScopedFileSystem onDisk(wholeDisk);
            whole = kyt::readWholeFile("db.001", bytes, wholeError);
        }
        ScopedFileSystem onDisk(disk);
        // Starts at a wrong size, so a successful read must set it to 200000.
        std::size_t size = 1;
        const kyt::FileRead through = kyt::readWholeFileThrough("db.001", size, throughError);
        // The plain read is the reference: the cases name no expected outcome, only that both
        // functions agree on it.
        EXPECT_EQ(through, whole);
        EXPECT_EQ(throughError, wholeError);
        if (whole == kyt::FileRead::OK) {
            EXPECT_EQ(size, bytes.size());
        }
        EXPECT_EQ(disk.openDescriptors(), 0);
    }
}

}  // namespace
