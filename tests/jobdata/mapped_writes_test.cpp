// Runs of bytes written through a mapping of the file: the file ends up as
// pwrite calls would leave it, runs past the end go by pwrite and grow the
// file as pwrite does, and a page the file does not reach stops the copy
// there instead of raising SIGBUS.
#include "jobdata/mapped_writes.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "jobdata/file_system.h"
#include "tests/support/job_fixture.h"

namespace {

class MappedWrites : public testjob::JobDirTest {};

// Writes the runs into the file "f" through `fs`; every run must be written.
void writeEveryRun(FileSystem& fs, const std::vector<WriteRun>& runs) {
    const int fd = ::open("f", O_RDWR);
    ASSERT_GE(fd, 0);
    const FsResult written = fs.pwriteRuns(fd, runs);
    ::close(fd);
    ASSERT_TRUE(written.ok());
    EXPECT_EQ(written.value, static_cast<long long>(runs.size()));
}

// Random runs over a file and a little past its end, each run's bytes kept
// in `store`; sorted by offset when `sorted`, else in random order.
std::vector<WriteRun> randomRuns(std::mt19937& rng, long long fileSize, bool sorted,
                                 std::vector<std::string>& store) {
    const int count = 16 + static_cast<int>(rng() % 300);
    store.assign(static_cast<std::size_t>(count), "");
    std::vector<WriteRun> runs;
    long long at = static_cast<long long>(rng() % 200);
    for (int i = 0; i < count; ++i) {
        const std::size_t length = 1 + rng() % 400;
        std::string& bytes = store[static_cast<std::size_t>(i)];
        for (std::size_t b = 0; b < length; ++b) bytes += static_cast<char>(rng() & 0xFFu);
        const long long offset =
            sorted ? at : static_cast<long long>(rng() % static_cast<unsigned>(fileSize + 600));
        runs.push_back({bytes.data(), length, offset});
        at += static_cast<long long>(length + rng() % 300);
    }
    return runs;
}

TEST_F(MappedWrites, TheFileEndsAsPwriteCallsWouldLeaveIt) {
    std::mt19937 rng(4401);
    PosixFileSystem posix;
    for (int c = 0; c < 200; ++c) {
        std::string original(static_cast<std::size_t>(1 + rng() % 40000), '\0');
        for (char& b : original) b = static_cast<char>(rng() & 0xFFu);
        std::vector<std::string> store;
        const std::vector<WriteRun> runs =
            randomRuns(rng, static_cast<long long>(original.size()), c % 2 == 0, store);

        std::string expected = original;
        for (const WriteRun& run : runs) {
            const auto offset = static_cast<std::size_t>(run.offset);
            if (expected.size() < offset + run.count) expected.resize(offset + run.count, '\0');
            expected.replace(offset, run.count, static_cast<const char*>(run.from), run.count);
        }

        ASSERT_TRUE(testjob::writeFile("f", original));
        SCOPED_TRACE(c);
        writeEveryRun(posix, runs);
        ASSERT_EQ(testjob::readFile("f"), expected) << "case " << c;
    }
}

TEST_F(MappedWrites, ALongFileIsMappedAStretchAtATimeAndLongRunsAreWritten) {
    // Dense short runs over three mappings' worth of file, with one run
    // longer than a mapping in the middle.
    const auto size = static_cast<std::size_t>(3 * LARGEST_MAPPED_STRETCH + 5000);
    const std::string original(size, 'o');
    ASSERT_TRUE(testjob::writeFile("f", original));
    const std::string shortRun(20, 's');
    const std::string longRun(static_cast<std::size_t>(LARGEST_MAPPED_STRETCH + 3), 'L');
    std::vector<WriteRun> runs;
    std::string expected = original;
    const auto put = [&](const std::string& bytes, std::size_t at) {
        runs.push_back({bytes.data(), bytes.size(), static_cast<long long>(at)});
        expected.replace(at, bytes.size(), bytes);
    };
    const std::size_t middle = size / 3;
    for (std::size_t at = 7; at + 20 <= middle; at += 50) put(shortRun, at);
    put(longRun, middle);
    for (std::size_t at = middle + longRun.size() + 1; at + 20 <= size; at += 50) {
        put(shortRun, at);
    }
    PosixFileSystem posix;
    writeEveryRun(posix, runs);
    EXPECT_TRUE(testjob::readFile("f") == expected);
}

// A file "f" of `pages` pages of 'o', and runs of `length` bytes of 'n'
// every `step` bytes from `first` on (those across a page boundary left out
// unless `crossing` is wanted): the runs, the file they make and the
// offsets of the runs that cross a page boundary.
struct RunsOverPages {
    std::string bytes;
    std::vector<WriteRun> runs;
    std::string expected;
    std::vector<long long> crossing;

    RunsOverPages(long long pages, std::size_t length, long long first, long long step,
                  bool keepCrossing)
        : bytes(length, 'n') {
        const long long page = ::sysconf(_SC_PAGESIZE);
        expected.assign(static_cast<std::size_t>(pages * page), 'o');
        EXPECT_TRUE(testjob::writeFile("f", expected));
        const auto size = static_cast<long long>(length);
        for (long long at = first; at + size <= pages * page; at += step) {
            const bool crosses = at / page != (at + size - 1) / page;
            if (crosses && !keepCrossing) continue;
            if (crosses) crossing.push_back(at);
            runs.push_back({bytes.data(), length, at});
            expected.replace(static_cast<std::size_t>(at), length, bytes);
        }
    }
};

// The real file system, counting the runs that go by pwrite.
class CountedPwrites : public PosixFileSystem {
public:
    FsResult pwrite(int fd, const void* from, std::size_t count, long long offset) override {
        pwrites.push_back(offset);
        return PosixFileSystem::pwrite(fd, from, count, offset);
    }
    std::vector<long long> pwrites;
};

TEST_F(MappedWrites, OnlyRunsWithinOnePageAreCopiedThroughTheMapping) {
    // A process killed during the copy must leave each record whole: a run
    // across a page boundary goes by pwrite.
    const RunsOverPages job(8, 77, 0, 77 * 2, true);
    ASSERT_FALSE(job.crossing.empty());
    CountedPwrites fs;
    writeEveryRun(fs, job.runs);
    EXPECT_EQ(fs.pwrites, job.crossing);
    EXPECT_TRUE(testjob::readFile("f") == job.expected);
}

// Makes process_vm_writev fail with EPERM in this process from now on, as a
// sandbox may.
bool forbidTheKernelsCopy() {
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_process_vm_writev, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

TEST_F(MappedWrites, WhereTheKernelRefusesTheCopyEveryRunIsWritten) {
    const RunsOverPages job(4, 20, 3, 40, false);
    const std::vector<WriteRun>& runs = job.runs;
    // In a child, so that the filter stays out of the other tests.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (!forbidTheKernelsCopy()) ::_exit(3);
        PosixFileSystem posix;
        for (int round = 0; round < 2; ++round) {
            const int fd = ::open("f", O_RDWR);
            const FsResult written = posix.pwriteRuns(fd, runs);
            ::close(fd);
            if (!written.ok() || written.value != static_cast<long long>(runs.size())) ::_exit(1);
        }
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), 3) << "no seccomp filter here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(testjob::readFile("f") == job.expected);
}

TEST_F(MappedWrites, APageTheFileDoesNotReachStopsTheCopyAtThatRun) {
    const long long page = ::sysconf(_SC_PAGESIZE);
    const std::string original(static_cast<std::size_t>(2 * page), 'o');
    ASSERT_TRUE(testjob::writeFile("f", original));
    const std::string bytes(16, 'n');
    // Two runs inside the file, then runs on pages the file does not reach,
    // as when another program has cut the file short since its size was
    // taken.
    const std::vector<WriteRun> runs = {{bytes.data(), 16, 100},
                                        {bytes.data(), 16, page + 100},
                                        {bytes.data(), 16, 3 * page + 100},
                                        {bytes.data(), 16, 4 * page}};
    const int fd = ::open("f", O_RDWR);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(copyRunsThroughMapping(fd, runs, 5 * page), 2u);
    ::close(fd);

    std::string expected = original;
    expected.replace(100, 16, bytes);
    expected.replace(static_cast<std::size_t>(page + 100), 16, bytes);
    EXPECT_EQ(testjob::readFile("f"), expected);
}

TEST_F(MappedWrites, RunsPastTheGivenSizeAreNeverCopied) {
    const std::string original(1000, 'o');
    ASSERT_TRUE(testjob::writeFile("f", original));
    const std::string bytes(10, 'n');
    // The second run lies in the file's last page but past its end: a copy
    // there would be lost, so it is left to the caller's pwrite.
    const std::vector<WriteRun> runs = {{bytes.data(), 10, 0}, {bytes.data(), 10, 995}};
    const int fd = ::open("f", O_RDWR);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(copyRunsThroughMapping(fd, runs, 1000), 1u);
    ::close(fd);
    EXPECT_EQ(testjob::readFile("f"), bytes + original.substr(10));
}

}  // namespace
