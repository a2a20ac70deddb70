// Every call of a table save failing in turn, and every read of a load: the
// table file on disk is always the old or the new one, never a part, no
// file of the save is left, no descriptor stays open, and a save that
// reports success put the new table in place. The order of a save: the
// data reaches the disk before the rename, the folder after it, and the old
// file is only ever replaced, never removed first.
#include <gtest/gtest.h>

#include <cerrno>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "jobdata/file_system.h"
#include "jobdata/table_format_disk.h"
#include "jobdata/table_store.h"
#include "tests/support/memory_file_system.h"

namespace {

using testjob::FsCall;
using testjob::MemoryFileSystem;
using testjob::ScopedFileSystem;

const std::vector<int> TYPES = {COL_DOUBLE, COL_UNSIGNED, COL_DOUBLE};

std::vector<kyt::TableRow> rowsOf(int count, double base) {
    std::vector<kyt::TableRow> rows;
    for (int i = 0; i < count; ++i) {
        kyt::TableRow row(3);
        row[0].d = base + i / 3.0;
        row[1].u = static_cast<std::uint16_t>(i);
        row[2].d = -base * i;
        rows.push_back(row);
    }
    return rows;
}

// The calls a save makes, each of which may fail.
const FsCall SAVE_CALLS[] = {
    FsCall::Stat,   FsCall::Access, FsCall::CreateUnnamed, FsCall::CreateTemporary,
    FsCall::Fchmod, FsCall::Write,  FsCall::Fsync,         FsCall::LinkUnnamed,
    FsCall::Close,  FsCall::Rename, FsCall::OpenDirectory,
};

// A disk holding the old table, writes cut to 100 bytes so that a save
// makes many of them.
void prepare(MemoryFileSystem& disk, bool unnamedFiles, const std::string& oldBytes) {
    disk.setUnnamedFiles(unnamedFiles);
    disk.addDirectory("job");
    disk.setFile("job/skew4", oldBytes, 0640);
    for (int nth = 1; nth <= 64; ++nth) disk.shortenCall(FsCall::Write, 100, nth);
}

TEST(SaveFaults, EveryCallOfASaveFailingInTurnLeavesTheOldOrTheNewTable) {
    const std::string oldBytes = encodeTable(TableStorage::Ascii, TYPES, rowsOf(40, 1.0));
    const std::string newBytes = encodeTable(TableStorage::Ascii, TYPES, rowsOf(45, 2.0));
    int injected = 0;
    for (bool unnamedFiles : {true, false}) {
        // How often a clean save makes each call.
        std::map<FsCall, int> counts;
        {
            MemoryFileSystem disk;
            prepare(disk, unnamedFiles, oldBytes);
            ScopedFileSystem onDisk(disk);
            std::string error;
            ASSERT_TRUE(kyt::replaceFile("job/skew4", newBytes, error)) << error;
            for (FsCall call : SAVE_CALLS) counts[call] = disk.calls(call);
        }
        ASSERT_GE(counts[FsCall::Write], 10);
        for (FsCall call : SAVE_CALLS) {
            for (int nth = 1; nth <= counts[call]; ++nth) {
                for (int error : {EIO, ENOSPC, EDQUOT}) {
                    SCOPED_TRACE(testing::Message()
                                 << (unnamedFiles ? "unnamed " : "named ") << static_cast<int>(call)
                                 << " #" << nth << " " << errorText(error));
                    MemoryFileSystem disk;
                    prepare(disk, unnamedFiles, oldBytes);
                    disk.failCall(call, error, nth);
                    ScopedFileSystem onDisk(disk);
                    std::string told;
                    const bool saved = kyt::replaceFile("job/skew4", newBytes, told);
                    ++injected;
                    const std::string now = disk.fileBytes("job/skew4");
                    ASSERT_TRUE(now == oldBytes || now == newBytes);
                    if (saved) {
                        EXPECT_EQ(now, newBytes);
                    } else {
                        EXPECT_FALSE(told.empty());
                    }
                    // Only the folder's flush comes after the rename.
                    if (!saved && call != FsCall::OpenDirectory &&
                        disk.logOf({"fsync-dir"}).empty()) {
                        EXPECT_EQ(now, oldBytes);
                    }
                    EXPECT_EQ(disk.filePaths(), std::vector<std::string>{"job/skew4"});
                    EXPECT_EQ(disk.openDescriptors(), 0);
                    EXPECT_EQ(disk.fileMode("job/skew4"), 0640u);
                }
            }
        }
    }
    std::cout << "faults injected into saves: " << injected << "\n";
}

// A line of the log names the table itself.
bool namesTable(const std::string& line) {
    return line.size() >= 9 && line.compare(line.size() - 9, 9, "job/skew4") == 0;
}

TEST(SaveFaults, TheDataIsOnDiskBeforeTheRenameAndTheFolderAfterIt) {
    const std::string newBytes = encodeTable(TableStorage::Binary, TYPES, rowsOf(45, 2.0));
    for (bool unnamedFiles : {true, false}) {
        SCOPED_TRACE(unnamedFiles ? "unnamed" : "named");
        MemoryFileSystem disk;
        prepare(disk, unnamedFiles, "old");
        ScopedFileSystem onDisk(disk);
        std::string error;
        ASSERT_TRUE(kyt::replaceFile("job/skew4", newBytes, error)) << error;
        const std::vector<std::string> log = disk.log();
        int lastWrite = -1, dataSync = -1, rename = -1, folderSync = -1;
        for (int i = 0; i < static_cast<int>(log.size()); ++i) {
            const std::string& line = log[static_cast<std::size_t>(i)];
            if (line.rfind("write ", 0) == 0) lastWrite = i;
            if (line.rfind("fsync job/", 0) == 0) dataSync = i;
            if (line.rfind("rename ", 0) == 0) rename = i;
            if (line == "fsync-dir job") folderSync = i;
            // The old file is never removed nor written: only replaced.
            EXPECT_FALSE(line.rfind("unlink ", 0) == 0 && namesTable(line)) << line;
            EXPECT_FALSE(line.rfind("write ", 0) == 0 && namesTable(line)) << line;
            EXPECT_FALSE(line.rfind("open ", 0) == 0 && namesTable(line)) << line;
        }
        EXPECT_LT(lastWrite, dataSync);
        EXPECT_LT(dataSync, rename);
        EXPECT_LT(rename, folderSync);
        EXPECT_TRUE(namesTable(log[static_cast<std::size_t>(rename)]));
    }
}

// Every read of a load failing in turn: the load is told as unreadable and
// gives no rows, never a part of the table; a short read is carried on.
TEST(LoadFaults, EveryReadOfALoadFailingInTurnGivesNoPartOfTheTable) {
    const std::vector<kyt::TableRow> rows = rowsOf(300, 3.0);
    for (TableStorage storage : {TableStorage::Ascii, TableStorage::Binary}) {
        const std::string bytes = encodeTable(storage, TYPES, rows);
        int reads = 0;
        {
            MemoryFileSystem disk;
            disk.setFile("snap4", bytes);
            for (int nth = 1; nth <= 64; ++nth) disk.shortenCall(FsCall::Read, 500, nth);
            ScopedFileSystem onDisk(disk);
            const TableLoad clean = loadTableFile("snap4", storage, TYPES);
            ASSERT_EQ(clean.status, TableLoadStatus::Loaded);
            ASSERT_EQ(clean.rows.size(), rows.size());
            reads = disk.calls(FsCall::Read);
        }
        ASSERT_GT(reads, 5);
        for (int nth = 1; nth <= reads; ++nth) {
            SCOPED_TRACE(nth);
            MemoryFileSystem disk;
            disk.setFile("snap4", bytes);
            for (int n = 1; n <= 64; ++n) disk.shortenCall(FsCall::Read, 500, n);
            disk.failCall(FsCall::Read, EIO, nth);
            ScopedFileSystem onDisk(disk);
            const TableLoad load = loadTableFile("snap4", storage, TYPES);
            EXPECT_EQ(load.status, TableLoadStatus::Unreadable);
            EXPECT_EQ(load.error, EIO);
            EXPECT_TRUE(load.rows.empty());
            EXPECT_EQ(disk.fileBytes("snap4"), bytes);
            EXPECT_EQ(disk.openDescriptors(), 0);
        }
    }
}

}  // namespace
