// The lot file as a stream: the reads of any chunking of the file are those
// of the whole text in memory (the plain splitter below is the oracle), a
// file of any size is parsed in bounded memory, and what is no regular file
// or fails a read part way is told, without waiting.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "jobdata/lot_file_import.h"
#include "jobdata/lot_parse.h"
#include "tests/support/job_fixture.h"
#include "tests/support/memory_file_system.h"

namespace {

using Rng = std::mt19937;

// The reads as the line buffer gives them, from the whole text at once.
std::vector<std::string> plainReads(const std::string& fileText) {
    std::string text;
    for (std::size_t i = 0; i < fileText.size(); ++i) {
        if (fileText[i] == '\r' && i + 1 < fileText.size() && fileText[i + 1] == '\n') continue;
        text += fileText[i];
    }
    std::vector<std::string> reads;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t len = 0;
        while (pos + len < text.size() && len < LOT_LINE_MAX - 1) {
            if (text[pos + len++] == '\n') break;
        }
        std::string read = text.substr(pos, len);
        const std::size_t nul = read.find('\0');
        if (nul != std::string::npos) read.resize(nul);
        reads.push_back(read);
        pos += len;
    }
    return reads;
}

// A text given in chunks of random sizes, as reads of a pipe or of a file
// system may give it.
class ChunkedBytes : public LotByteSource {
public:
    ChunkedBytes(std::string text, Rng& rng) : text_(std::move(text)), rng_(rng) {}
    long long read(char* into, std::size_t count) override {
        const std::size_t most = std::uniform_int_distribution<std::size_t>(1, 300)(rng_);
        const std::size_t n = std::min({count, most, text_.size() - at_});
        std::copy_n(text_.data() + at_, n, into);
        at_ += n;
        return static_cast<long long>(n);
    }

private:
    std::string text_;
    std::size_t at_ = 0;
    Rng& rng_;
};

// Texts heavy in what the splitter must get right at a chunk's edge: CR,
// LF, CR LF, NUL and lines about the buffer's length.
std::string edgyText(Rng& rng) {
    static const std::string pieces[] = {"\r",
                                         "\n",
                                         "\r\n",
                                         std::string(1, '\0'),
                                         "LOT*1,2,3",
                                         "e",
                                         std::string(253, 'a'),
                                         std::string(254, 'b')};
    std::string text;
    const int count = std::uniform_int_distribution<int>(0, 30)(rng);
    for (int i = 0; i < count; ++i) {
        text += pieces[std::uniform_int_distribution<std::size_t>(0, std::size(pieces) - 1)(rng)];
    }
    return text;
}

TEST(LotStream, AnyChunkingGivesTheReadsOfTheWholeText) {
    Rng rng(7101);
    for (int i = 0; i < 3000; ++i) {
        const std::string text = edgyText(rng);
        ChunkedBytes bytes(text, rng);
        LotReads reads(bytes);
        std::vector<std::string> streamed;
        std::string read;
        while (reads.next(read)) streamed.push_back(read);
        ASSERT_EQ(streamed, plainReads(text)) << i;
        ASSERT_EQ(splitLotReads(text), plainReads(text)) << i;
        EXPECT_FALSE(reads.failed());
    }
}

// Bytes made as they are asked for: `records` copies of one record.
class RepeatedRecord : public LotByteSource {
public:
    RepeatedRecord(std::string record, long long records)
        : record_(std::move(record)), left_(records * static_cast<long long>(record_.size())) {}
    long long read(char* into, std::size_t count) override {
        std::size_t n = 0;
        while (n < count && left_ > 0) {
            into[n++] = record_[at_];
            at_ = (at_ + 1) % record_.size();
            --left_;
        }
        return static_cast<long long>(n);
    }

private:
    std::string record_;
    long long left_;
    std::size_t at_ = 0;
};

// The table the cells of an import make: the last value of each cell.
std::map<std::pair<int, int>, LotCell> tableOf(const LotImport& import) {
    std::map<std::pair<int, int>, LotCell> table;
    for (const LotCell& cell : import.cells) table[{cell.row, cell.col}] = cell;
    return table;
}

// However long the file and however many items a record holds, the import
// holds at most four cells a record and a bounded tail of the messages;
// the table and every message are those of the file parsed in memory.
TEST(LotStream, MemoryIsBoundedByTheTableNotByTheFile) {
    const struct {
        const char* what;
        std::string record;
        long long copies;
        std::int32_t maxRecords;
        std::int32_t wantRecords;
    } cases[] = {
        // One record going on over every line: chainages again and again,
        // and points past the third, each with its message.
        {"one endless record", "LOT*1.5,7,8,9,10,-11,\n", 100000, 32767, 1},
        // A line far longer than the line buffer: a record every read.
        {"one long line", "LOT*2,4,5,6,7,", 100000, 32767, 5512},
        // Far more records than the table takes: the import stops at its
        // capacity, reading no further.
        {"more records than the table", "LOT*2,4,5,6\n", 400000, 100, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text;
        for (long long i = 0; i < c.copies; ++i) text += c.record;
        const LotImport inMemory = parseLot(splitLotReads(text), c.maxRecords);

        RepeatedRecord bytes(c.record, c.copies);
        LotReads reads(bytes);
        std::string told;
        std::size_t mostHeld = 0;
        LotImport import = parseLot(reads, c.maxRecords, [&](const std::string& messages) {
            told += messages;
            mostHeld = std::max(mostHeld, messages.size());
        });
        EXPECT_EQ(import.records, c.wantRecords);
        EXPECT_EQ(import.records, inMemory.records);
        EXPECT_EQ(import.overflow, inMemory.overflow);
        EXPECT_LE(import.cells.size(), 4u * static_cast<std::size_t>(import.records));
        EXPECT_TRUE(tableOf(import) == tableOf(inMemory));
        // A read holds at most one message an item.
        const std::size_t bound = LOT_MESSAGES_HELD + LOT_LINE_MAX * 32;
        EXPECT_LE(mostHeld, bound);
        EXPECT_LE(import.messages.size(), bound);
        EXPECT_TRUE(told + import.messages == inMemory.messages);
        EXPECT_FALSE(reads.failed());
    }
}

TEST(LotFileImport, OnlyARegularFileIsReadAndNothingWaits) {
    testjob::TempDir dir;
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0644), 0);
    ASSERT_EQ(mkdir(dir.file("folder").c_str(), 0755), 0);
    ASSERT_EQ(symlink("/dev/zero", dir.file("zero").c_str()), 0);
    ASSERT_TRUE(testjob::writeFile(dir.file("skew.001"), "LOT*1250,4,5,6\nLOT*1300,7,8,9e"));
    const struct {
        const char* name;
        LotFileStatus want;
        std::int32_t records;
    } cases[] = {
        {"missing", LotFileStatus::CannotOpen, 0}, {"fifo", LotFileStatus::CannotOpen, 0},
        {"folder", LotFileStatus::CannotOpen, 0},  {"zero", LotFileStatus::CannotOpen, 0},
        {"skew.001", LotFileStatus::Read, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LotImport import;
        EXPECT_EQ(importLotFile(dir.file(c.name), 32767, {}, import), c.want);
        EXPECT_EQ(import.records, c.records);
    }
}

// A read that fails part way is told, so that the caller keeps its table.
TEST(LotFileImport, AReadFailingPartWayIsTold) {
    testjob::MemoryFileSystem disk;
    std::string text;
    for (int i = 0; i < 5000; ++i) text += "LOT*" + std::to_string(i) + ",1,2,3\n";
    disk.setFile("skew.001", text);
    testjob::ScopedFileSystem onDisk(disk);
    for (int nth : {1, 2}) {
        SCOPED_TRACE(nth);
        disk.shortenCall(testjob::FsCall::Read, 1000);
        disk.failCall(testjob::FsCall::Read, EIO, nth);
        LotImport import;
        EXPECT_EQ(importLotFile("skew.001", 32767, {}, import), LotFileStatus::ReadFailed);
        EXPECT_EQ(disk.openDescriptors(), 0);
    }
    LotImport import;
    EXPECT_EQ(importLotFile("skew.001", 32767, {}, import), LotFileStatus::Read);
    EXPECT_EQ(import.records, 5000);
}

}  // namespace
