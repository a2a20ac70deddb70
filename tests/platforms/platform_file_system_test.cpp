// The real file system of the platform the suite is built for (POSIX, or
// the Win32 calls under Wine): what the saves and locks of the job's files
// rely on, seen through the FileSystem seam.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "jobdata/file_system.h"
#include "tests/support/job_fixture.h"

namespace {


class PlatformFileSystemTest : public ::testing::Test {
protected:
    PlatformFileSystem fs;
    testjob::TempDir dir;

    int create(const std::string& path, const std::string& bytes) {
        const FsResult opened = fs.open(path, O_RDWR | O_CREAT | O_TRUNC, 0644);
        EXPECT_TRUE(opened.ok()) << opened.error;
        const int fd = static_cast<int>(opened.value);
        EXPECT_EQ(fs.write(fd, bytes.data(), bytes.size()).value,
                  static_cast<long long>(bytes.size()));
        return fd;
    }

    std::string contents(const std::string& path) {
        const FsResult opened = fs.open(path, O_RDONLY);
        if (!opened.ok()) return "<no file>";
        const int fd = static_cast<int>(opened.value);
        std::string bytes(256, '\0');
        const FsResult got = fs.pread(fd, bytes.data(), bytes.size(), 0);
        fs.close(fd);
        bytes.resize(got.ok() ? static_cast<std::size_t>(got.value) : 0);
        return bytes;
    }
};

// A save: written, synced, renamed over the old table, which is then gone.
TEST_F(PlatformFileSystemTest, ASyncedFileRenamedOverAnotherReplacesIt) {
    const std::string table = dir.file("lsext1"), temporary = dir.file("lsext1.tmp");
    fs.close(create(table, "old rows"));
    const int fd = create(temporary, "new rows");
    EXPECT_TRUE(fs.fsync(fd).ok());
    EXPECT_TRUE(fs.close(fd).ok());
    ASSERT_TRUE(fs.rename(temporary, table).ok());
    EXPECT_EQ(contents(table), "new rows");
    FileInfo info;
    EXPECT_EQ(fs.stat(temporary, info).error, ENOENT);
    // A rename that must not replace refuses, and leaves both files.
    fs.close(create(temporary, "other"));
    EXPECT_EQ(fs.renameNoReplace(temporary, table).error, EEXIST);
    EXPECT_EQ(contents(table), "new rows");
    EXPECT_EQ(contents(temporary), "other");
}

// Two opens of one file: shared locks go together, an exclusive one keeps
// out every other, and closing the holder frees the file.
TEST_F(PlatformFileSystemTest, LocksOfTwoOpensOfOneFile) {
    const std::string path = dir.file("pointdb");
    const int first = create(path, "records");
    const FsResult opened = fs.open(path, O_RDWR);
    ASSERT_TRUE(opened.ok());
    const int second = static_cast<int>(opened.value);

    EXPECT_TRUE(fs.lock(first, false).ok());
    EXPECT_TRUE(fs.lock(second, false).ok());
    fs.close(second);

    const FsResult again = fs.open(path, O_RDWR);
    ASSERT_TRUE(again.ok());
    const int third = static_cast<int>(again.value);
    EXPECT_EQ(fs.lock(third, true).error, EWOULDBLOCK);
    fs.close(first);
    EXPECT_TRUE(fs.lock(third, true).ok());

    const FsResult last = fs.open(path, O_RDONLY);
    ASSERT_TRUE(last.ok());
    const int fourth = static_cast<int>(last.value);
    EXPECT_EQ(fs.lock(fourth, false).error, EWOULDBLOCK);
    EXPECT_EQ(fs.lock(fourth, true).error, EWOULDBLOCK);
    fs.close(fourth);
    fs.close(third);
}

// Reads stop at the end of the file; a positioned write goes where it is
// told and nowhere past it; a cut file is as short as asked.
TEST_F(PlatformFileSystemTest, PositionedWritesAndTheEndOfTheFile) {
    const std::string path = dir.file("table");
    const int fd = create(path, "0123456789");
    EXPECT_EQ(fs.pwrite(fd, "ab", 2, 4).value, 2);
    char byte = 0;
    EXPECT_EQ(fs.pread(fd, &byte, 1, 10).value, 0);
    FileInfo info;
    ASSERT_TRUE(fs.fstat(fd, info).ok());
    EXPECT_EQ(info.size, 10);
    EXPECT_TRUE(info.regular);
    EXPECT_TRUE(fs.ftruncate(fd, 6).ok());
    fs.close(fd);
    EXPECT_EQ(contents(path), "0123ab");
}

}  // namespace
