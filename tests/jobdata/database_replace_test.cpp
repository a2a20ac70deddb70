// A job's file replaced as a step of its history where there was none:
// another program that makes the file meanwhile keeps it.
#include "jobdata/database_replace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

}  // namespace
