// A job's file replaced as a step of its history where there was none:
// another program that makes the file meanwhile keeps it.
#include "jobdata/database_replace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jobdata/crc32.h"
#include "jobdata/history_undo.h"
#include "tests/support/memory_file_system.h"

namespace {

constexpr const char* DB = "db.001";

// Another program makes the database while the new one is flushed to disk.
class MadeMeanwhile : public testjob::MemoryFileSystem {
public:
    FsResult fsync(int fd) override {
        if (!made_) {
            made_ = true;
            setFile(DB, "made by another");
        }
        return MemoryFileSystem::fsync(fd);
    }

private:
    bool made_ = false;
};

TEST(DatabaseReplace, AFileMadeWhereThereWasNoneNeverReplacesOneMadeMeanwhile) {
    MadeMeanwhile disk;
    testjob::ScopedFileSystem onDisk(disk);
    std::string error;
    EXPECT_EQ(replaceFileAsStep(DB, std::string(40, 'p'), "svjob import-points", error),
              Replacement::Failed);
    EXPECT_EQ(error, "made by another program meanwhile");
    EXPECT_EQ(disk.fileBytes(DB), "made by another");
    EXPECT_TRUE(readHistory(DB).empty());
    std::vector<std::string> left;
    for (const std::string& path : disk.filePaths()) {
        if (path.find(".tmp") != std::string::npos) left.push_back(path);
    }
    EXPECT_TRUE(left.empty()) << left.front();
}

// The old file is read a piece at a time against the new bytes: only the
// very same bytes leave it alone, and the step keeps the size and CRC of
// all of it, however the two differ past the first piece.
TEST(DatabaseReplace, OnlyTheVeryBytesOfTheOldFileLeaveItAlone) {
    std::string old(200000, 'o');
    for (std::size_t i = 0; i < old.size(); ++i) old[i] = static_cast<char>('a' + i % 23);
    std::string lastChanged = old;
    lastChanged.back() = '#';
    std::string secondPieceChanged = old;
    secondPieceChanged[65536] = '#';
    const std::vector<std::string> others = {old + "x",
                                             old.substr(0, old.size() - 1),
                                             old.substr(0, 65536),
                                             lastChanged,
                                             secondPieceChanged,
                                             ""};
    for (const std::string& bytes : others) {
        testjob::MemoryFileSystem disk;
        testjob::ScopedFileSystem onDisk(disk);
        disk.setFile(DB, old);
        std::string error;
        ASSERT_EQ(replaceFileAsStep(DB, bytes, "svjob import-points", error), Replacement::Written)
            << bytes.size() << " " << error;
        EXPECT_EQ(disk.fileBytes(DB), bytes);
        const std::vector<HistoryEntry> steps = readHistory(DB);
        ASSERT_EQ(steps.size(), 1u);
        const StepHeader& header = steps[0].step.header;
        EXPECT_EQ(header.sizeBefore, old.size());
        EXPECT_EQ(header.crcBefore, kyt::crc32(old));
        EXPECT_EQ(header.sizeAfter, bytes.size());
        EXPECT_EQ(header.crcAfter, kyt::crc32(bytes));
    }
    testjob::MemoryFileSystem disk;
    testjob::ScopedFileSystem onDisk(disk);
    disk.setFile(DB, old);
    std::string error;
    EXPECT_EQ(replaceFileAsStep(DB, old, "svjob import-points", error), Replacement::Unchanged);
    EXPECT_TRUE(readHistory(DB).empty());
}

}  // namespace
