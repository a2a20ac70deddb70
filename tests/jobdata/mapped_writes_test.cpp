// Runs of records put into the point database by the write-back's store
// (record_store.h), on every path it can take: the platform's (mapped where
// it can be) and positioned writes alone, on the real file system and on
// the in-memory one. The file ends up as pwrite calls would leave it for
// the runs inside it, a run past the end is never written (the file never
// grows), exactly the records whose changes do not fit one store go by
// pwrite, and a page the file does not reach stops the mapped copy there
// instead of ending the process with SIGBUS.
#include "jobdata/mapped_writes.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstddef>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "jobdata/file_system.h"
#include "jobdata/record_store.h"
#include "tests/support/job_fixture.h"
#include "tests/support/memory_file_system.h"

namespace {

class MappedWrites : public testjob::JobDirTest {};

// Stores the runs into the file "f" through `fs` on `path`, with the size
// taken just before, as the write-back does.
StoreOutcome storeRuns(FileSystem& fs, const std::vector<WriteRun>& runs,
                       StorePath path = StorePath::Platform) {
    const FsResult opened = fs.open("f", O_RDWR);
    EXPECT_TRUE(opened.ok());
    const int fd = static_cast<int>(opened.value);
    FileInfo info;
    EXPECT_TRUE(fs.fstat(fd, info).ok());
    const StoreOutcome outcome = storeRecordRuns(fs, fd, runs, info.size, path);
    fs.close(fd);
    return outcome;
}

// Every run must be stored.
void writeEveryRun(FileSystem& fs, const std::vector<WriteRun>& runs,
                   StorePath path = StorePath::Platform) {
    const StoreOutcome outcome = storeRuns(fs, runs, path);
    EXPECT_EQ(outcome.error, 0);
    EXPECT_FALSE(outcome.pastEnd);
}

// The paths a store can take: the file system it goes through and whether
// the platform's mapped stores may be used.
struct StoreCase {
    const char* name;
    bool inMemory;
    StorePath path;
};
const StoreCase STORE_CASES[] = {
    {"real, platform", false, StorePath::Platform},
    {"real, positioned", false, StorePath::Positioned},
    {"memory, platform", true, StorePath::Platform},
    {"memory, positioned", true, StorePath::Positioned},
};

// Random runs of records over a file and a little past its end, their
// bytes kept in `store`: each record is the file's bytes with a stretch
// changed, mostly narrower than one store, sometimes wider, sometimes none;
// some records are shorter than a store. Sorted by offset when `sorted`,
// else in random order.
std::vector<WriteRun> randomRuns(std::mt19937& rng, const std::string& file, bool sorted,
                                 std::vector<std::string>& store) {
    const int count = 16 + static_cast<int>(rng() % 300);
    const auto fileSize = static_cast<long long>(file.size());
    store.assign(static_cast<std::size_t>(count), "");
    std::vector<WriteRun> runs;
    long long at = static_cast<long long>(rng() % 200);
    for (int i = 0; i < count; ++i) {
        const std::size_t unit = rng() % 8 == 0 ? 1 + rng() % 15 : 16 + rng() % 100;
        const std::size_t records = 1 + rng() % 4;
        const long long offset =
            sorted ? at : static_cast<long long>(rng() % static_cast<unsigned>(fileSize + 600));
        std::string& bytes = store[static_cast<std::size_t>(i)];
        for (std::size_t b = 0; b < unit * records; ++b) {
            const auto place = static_cast<std::size_t>(offset) + b;
            bytes += place < file.size() ? file[place] : '\0';
        }
        for (std::size_t r = 0; r < records; ++r) {
            const std::size_t width = rng() % 4 == 0 ? rng() % unit : rng() % 17;
            const std::size_t first = rng() % (unit - std::min(width, unit) + 1);
            for (std::size_t b = first; b < first + width && b < unit; ++b) {
                bytes[r * unit + b] = static_cast<char>(rng() & 0xFFu);
            }
        }
        runs.push_back({bytes.data(), bytes.size(), offset, unit});
        at += static_cast<long long>(bytes.size() + rng() % 300);
    }
    return runs;
}

TEST_F(MappedWrites, TheFileEndsAsPwriteCallsWouldLeaveItAndNeverGrows) {
    for (const StoreCase& path : STORE_CASES) {
        SCOPED_TRACE(path.name);
        std::mt19937 rng(4401);
        PosixFileSystem posix;
        testjob::MemoryFileSystem memory;
        FileSystem& fs = path.inMemory ? static_cast<FileSystem&>(memory) : posix;
        int pastEnd = 0;
        for (int c = 0; c < 200; ++c) {
            std::string original(static_cast<std::size_t>(1 + rng() % 40000), '\0');
            for (char& b : original) b = static_cast<char>(rng() & 0xFFu);
            std::vector<std::string> store;
            const std::vector<WriteRun> runs = randomRuns(rng, original, c % 2 == 0, store);

            // The runs before the first one past the end, as pwrite puts them.
            std::string expected = original;
            bool reachesPast = false;
            for (const WriteRun& run : runs) {
                const auto offset = static_cast<std::size_t>(run.offset);
                if (offset + run.count > original.size()) {
                    reachesPast = true;
                    break;
                }
                expected.replace(offset, run.count, static_cast<const char*>(run.from), run.count);
            }

            if (path.inMemory) {
                memory.setFile("f", original);
            } else {
                ASSERT_TRUE(testjob::writeFile("f", original));
            }
            SCOPED_TRACE(c);
            const StoreOutcome outcome = storeRuns(fs, runs, path.path);
            EXPECT_EQ(outcome.error, 0);
            EXPECT_EQ(outcome.pastEnd, reachesPast);
            pastEnd += outcome.pastEnd;
            const std::string now = path.inMemory ? memory.fileBytes("f") : testjob::readFile("f");
            ASSERT_EQ(now, expected) << "case " << c;
        }
        EXPECT_GT(pastEnd, 20);
        EXPECT_EQ(memory.writesPastEnd(), 0);
    }
}

TEST_F(MappedWrites, ALongFileIsMappedAStretchAtATimeAndLongRunsAreWritten) {
    // Dense short runs over three mappings' worth of file, with one run
    // longer than a mapping in the middle.
    const auto size = static_cast<std::size_t>(3 * MAPPED_STRETCH + 5000);
    const std::string original(size, 'o');
    ASSERT_TRUE(testjob::writeFile("f", original));
    const std::string shortRun = "oooossssssssoooooooo";
    const std::string longRun(static_cast<std::size_t>(MAPPED_STRETCH + 3), 'L');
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
    for (const StorePath path : {StorePath::Platform, StorePath::Positioned}) {
        ASSERT_TRUE(testjob::writeFile("f", original));
        writeEveryRun(posix, runs, path);
        EXPECT_TRUE(testjob::readFile("f") == expected);
    }
}

// A file "f" of `pages` pages of 'o', and records of 77 bytes every
// `step` bytes from `first` on, each with bytes 62 to 71 changed to 'n'
// (a road, a chainage and an offset), some of them across a page boundary.
struct RecordsOverPages {
    static constexpr std::size_t RECORD = 77;
    std::string bytes;
    std::vector<WriteRun> runs;
    std::string expected;
    std::size_t crossing = 0;

    RecordsOverPages(long long pages, long long first, long long step) {
        const long long page = ::sysconf(_SC_PAGESIZE);
        expected.assign(static_cast<std::size_t>(pages * page), 'o');
        EXPECT_TRUE(testjob::writeFile("f", expected));
        std::string record(RECORD, 'o');
        record.replace(62, 10, 10, 'n');
        bytes.reserve(static_cast<std::size_t>(pages * page));  // runs point into it
        const auto size = static_cast<long long>(RECORD);
        for (long long at = first; at + size <= pages * page; at += step) {
            if (at / page != (at + size - 1) / page) ++crossing;
            addToRuns(runs, bytes.data() + bytes.size(), RECORD, at);
            bytes += record;
            expected.replace(static_cast<std::size_t>(at), RECORD, record);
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

// The offsets of the records of `job` that this processor cannot store
// whole with one instruction, each record's changes from byte `first[r]`
// to byte 72: exactly those go by pwrite.
std::vector<long long> leftToPwrite(const RecordsOverPages& job,
                                    const std::vector<std::size_t>& first) {
    std::vector<long long> left;
    for (std::size_t r = 0; r < job.runs.size(); ++r) {
        std::size_t window = 0;
        if (!SINGLE_STORE_AVAILABLE || !oneStoreWindow(job.runs[r].offset, 77, first[r], 72,
                                                       SINGLE_STORE_CROSSES_PAGES, window)) {
            left.push_back(job.runs[r].offset);
        }
    }
    return left;
}

TEST_F(MappedWrites, RecordsWithNarrowChangesAreAllStoredEvenAcrossPagesAndStretches) {
    // Two mapped stretches and a little more: records cross page
    // boundaries and the boundaries of the stretches.
    const long long pages = 2 * MAPPED_STRETCH / ::sysconf(_SC_PAGESIZE) + 3;
    const RecordsOverPages job(pages, 100, 77 * 2);
    ASSERT_GT(job.crossing, 0u);
    ASSERT_TRUE(std::any_of(job.runs.begin(), job.runs.end(), [](const WriteRun& run) {
        return run.offset < MAPPED_STRETCH && run.offset + 77 > MAPPED_STRETCH;
    }));
    CountedPwrites fs;
    writeEveryRun(fs, job.runs);
    // None on x86-64; on a processor whose store must not cross a page, the
    // records whose changes lie across one (the journal covers a kill that
    // cuts them); all where there is no single store.
    const std::vector<long long> left =
        leftToPwrite(job, std::vector<std::size_t>(job.runs.size(), 62));
    EXPECT_EQ(fs.pwrites, left);
    if (SINGLE_STORE_AVAILABLE && SINGLE_STORE_CROSSES_PAGES) {
        EXPECT_TRUE(left.empty());
    }
    EXPECT_TRUE(testjob::readFile("f") == job.expected);
}

TEST_F(MappedWrites, OnlyARecordWithChangesWiderThanAStoreGoesByPwrite) {
    // A process killed during the copy must leave each record whole, so
    // such a record is left to pwrite; the stores go on after it.
    RecordsOverPages job(8, 5, 77 * 3);
    const std::size_t wide = job.runs.size() / 2;
    auto* record = const_cast<char*>(static_cast<const char*>(job.runs[wide].from));
    record[40] = 'w';
    job.expected[static_cast<std::size_t>(job.runs[wide].offset) + 40] = 'w';
    CountedPwrites fs;
    writeEveryRun(fs, job.runs);
    std::vector<std::size_t> first(job.runs.size(), 62);
    first[wide] = 40;
    const std::vector<long long> left = leftToPwrite(job, first);
    EXPECT_EQ(fs.pwrites, left);
    EXPECT_NE(std::find(left.begin(), left.end(), job.runs[wide].offset), left.end());
    EXPECT_TRUE(testjob::readFile("f") == job.expected);
}

TEST_F(MappedWrites, APageTheFileDoesNotReachStopsTheCopyAtThatRun) {
    if (!SINGLE_STORE_AVAILABLE) GTEST_SKIP() << "no single store: nothing is mapped";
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
    struct sigaction before {};
    ASSERT_EQ(::sigaction(SIGBUS, nullptr, &before), 0);
    const int fd = ::open("f", O_RDWR);
    ASSERT_GE(fd, 0);
    PosixFileSystem posix;
    const MappedCopy copy = copyRunsThroughMapping(posix, fd, runs, 5 * page);
    EXPECT_EQ(copy.passed, 2u);
    EXPECT_TRUE(copy.left.empty());
    EXPECT_EQ(copy.error, EFAULT);
    ::close(fd);
    // The process's own SIGBUS action is back.
    struct sigaction after {};
    ASSERT_EQ(::sigaction(SIGBUS, nullptr, &after), 0);
    EXPECT_EQ(after.sa_handler, before.sa_handler);

    std::string expected = original;
    expected.replace(100, 16, bytes);
    expected.replace(static_cast<std::size_t>(page + 100), 16, bytes);
    EXPECT_EQ(testjob::readFile("f"), expected);
}

TEST_F(MappedWrites, RunsPastTheGivenSizeAreNeverCopied) {
    if (!SINGLE_STORE_AVAILABLE) GTEST_SKIP() << "no single store: nothing is mapped";
    const std::string original(1000, 'o');
    ASSERT_TRUE(testjob::writeFile("f", original));
    const std::string bytes(16, 'n');
    // The second run lies in the file's last page but past its end: a store
    // there would be lost; the write-back's store does not write it at all.
    const std::vector<WriteRun> runs = {{bytes.data(), 16, 0}, {bytes.data(), 16, 990}};
    const int fd = ::open("f", O_RDWR);
    ASSERT_GE(fd, 0);
    PosixFileSystem posix;
    EXPECT_EQ(copyRunsThroughMapping(posix, fd, runs, 1000).passed, 1u);
    ::close(fd);
    EXPECT_EQ(testjob::readFile("f"), bytes + original.substr(16));
    ASSERT_TRUE(testjob::writeFile("f", original));
    const StoreOutcome outcome = storeRuns(posix, runs);
    EXPECT_TRUE(outcome.pastEnd);
    EXPECT_EQ(testjob::readFile("f"), bytes + original.substr(16));
}

// The real file system, keeping the dense stretches each mapping was given.
class SeenStretches : public PosixFileSystem {
public:
    FsResult storeMapped(int fd, long long offset, std::size_t length,
                         MappedStores& stores) override {
        for (const MappedStores::Stretch& stretch : stores.denseStretches()) {
            EXPECT_LE(stretch.from + stretch.count, length);
            stretches.push_back({offset + static_cast<long long>(stretch.from), stretch.count});
        }
        return PosixFileSystem::storeMapped(fd, offset, length, stores);
    }
    std::vector<std::pair<long long, std::size_t>> stretches;  // file offset, bytes
};

TEST_F(MappedWrites, OnlyPagesDenseWithRecordsAreMadeWritableAhead) {
    if (!SINGLE_STORE_AVAILABLE) GTEST_SKIP() << "no single store: nothing is mapped";
    constexpr long long PAGE = SMALLEST_PAGE;
    // Records on pages 0 to 9 and 20 to 22 close together, and one on each
    // of pages 12, 14 and 16.
    const long long pages = 24;
    std::string original(static_cast<std::size_t>(pages * PAGE), 'o');
    ASSERT_TRUE(testjob::writeFile("f", original));
    std::string record(77, 'o');
    record.replace(62, 10, 10, 'n');
    std::vector<WriteRun> runs;
    std::string expected = original;
    const auto put = [&](long long at) {
        runs.push_back({record.data(), record.size(), at, 77});
        expected.replace(static_cast<std::size_t>(at), record.size(), record);
    };
    for (long long at = 30; at + 77 <= 10 * PAGE; at += 1000) put(at);
    for (const long long page : {12, 14, 16}) put(page * PAGE + 500);
    for (long long at = 20 * PAGE + 10; at + 77 <= 23 * PAGE; at += 1000) put(at);
    SeenStretches fs;
    writeEveryRun(fs, runs);
    EXPECT_TRUE(testjob::readFile("f") == expected);
    // Pages 0 to 9 at once; the three pages 20 to 22 and the scattered ones
    // fault one at a time.
    const std::vector<std::pair<long long, std::size_t>> dense = {
        {0, static_cast<std::size_t>(10 * PAGE)}};
    EXPECT_EQ(fs.stretches, dense);
}

TEST_F(MappedWrites, DensePagesTheFileNoLongerReachesStopTheStoresWithoutGrowingIt) {
    if (!SINGLE_STORE_AVAILABLE) GTEST_SKIP() << "no single store: nothing is mapped";
    const long long page = ::sysconf(_SC_PAGESIZE);
    const std::string original(static_cast<std::size_t>(2 * page), 'o');
    ASSERT_TRUE(testjob::writeFile("f", original));
    // Records close together over eight pages, the file's size taken as
    // eight pages; another program has cut it to two since.
    std::string record(77, 'o');
    record.replace(62, 10, 10, 'n');
    std::vector<WriteRun> runs;
    std::string expected = original;
    for (long long at = 0; at + 77 <= 8 * page; at += 200) {
        runs.push_back({record.data(), record.size(), at, 77});
        if (at + 77 <= 2 * page) expected.replace(static_cast<std::size_t>(at), 77, record);
    }
    const int fd = ::open("f", O_RDWR);
    ASSERT_GE(fd, 0);
    SeenStretches fs;
    const MappedCopy copy = copyRunsThroughMapping(fs, fd, runs, 8 * page);
    ::close(fd);
    ASSERT_FALSE(fs.stretches.empty());
    EXPECT_EQ(copy.error, EFAULT);
    EXPECT_TRUE(copy.left.empty());
    // Every record wholly inside the file is stored, and no more; a record
    // across its end is cut where the file ends.
    std::size_t inside = 0;
    while (runs[inside].offset + 77 <= 2 * page) ++inside;
    EXPECT_GE(copy.passed, inside);
    EXPECT_LE(copy.passed, inside + 1);
    const std::string now = testjob::readFile("f");
    EXPECT_EQ(now.size(), original.size());
    EXPECT_EQ(now.substr(0, static_cast<std::size_t>(runs[inside].offset)),
              expected.substr(0, static_cast<std::size_t>(runs[inside].offset)));
}

// Where a record is stored whole by one instruction, on each kind of
// processor: inside the unit always; inside one page where the store must
// not cross one (AArch64), so that a record whose changed bytes straddle a
// page boundary goes by pwrite there, and the journal covers a kill that
// cuts it.
TEST(OneStoreWindow, InsideTheUnitAndWhereTheProcessorNeedsItInsideOnePage) {
    struct Case {
        long long unitAt;
        std::size_t first, end;
        bool crossesPages;
        bool fits;
        std::size_t window;
    } cases[] = {
        {0, 62, 72, true, true, 61},           // road, chainage, offset: to the unit's end
        {0, 10, 20, true, true, 10},           // from the first changed byte
        {0, 10, 27, true, false, 0},           // 17 bytes: wider than a store
        {0, 10, 26, true, true, 10},           // exactly 16
        {4096 - 70, 62, 72, true, true, 61},   // across a page: the store may cross it
        {4096 - 70, 62, 72, false, false, 0},  // and may not: to pwrite
        {4096 - 80, 62, 72, false, true, 61},  // all on the next page
        {4096 - 77, 62, 72, false, true, 61},  // the unit's window on one page
        {4096 - 66, 50, 60, false, true, 50},  // changes and window on the first page
        {4096 - 66, 58, 66, false, true, 50},  // ending at the boundary: window moved back
        {8192 - 70, 60, 70, false, true, 54},  // the same on the next page boundary
        {4096 - 10, 0, 10, false, false, 0},   // no 16 bytes of the unit before the boundary
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.unitAt << " [" << c.first << ", " << c.end << ")"
                                        << (c.crossesPages ? " crossing" : ""));
        std::size_t window = 999;
        EXPECT_EQ(oneStoreWindow(c.unitAt, 77, c.first, c.end, c.crossesPages, window), c.fits);
        if (!c.fits) continue;
        EXPECT_EQ(window, c.window);
        EXPECT_LE(window, c.first);
        EXPECT_GE(window + STORE_BYTES, c.end);
        EXPECT_LE(window + STORE_BYTES, 77u);
        if (!c.crossesPages) {
            const long long from = c.unitAt + static_cast<long long>(window);
            EXPECT_EQ(from / SMALLEST_PAGE,
                      (from + static_cast<long long>(STORE_BYTES) - 1) / SMALLEST_PAGE);
        }
    }
}

}  // namespace
