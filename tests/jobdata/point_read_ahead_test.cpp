// The point database read ahead of a walk: its whole records and no more,
// in order, only from a file of enough records, and no further than the
// reader asks.
#include "jobdata/point_read_ahead.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "jobdata/pointdb.h"
#include "tests/support/job_fixture.h"

namespace {

constexpr std::size_t PIECE = POINT_READ_RECORDS;

// A file of `records` records of distinct bytes, and `tail` bytes more.
std::string fileBytes(std::size_t records, std::size_t tail) {
    // The tail comes after the last whole record; while it is shorter than POINT_RECORD_SIZE it
    // adds bytes but no record.
    std::string bytes(records * POINT_RECORD_SIZE + tail, '\0');
    // i * 7 alone repeats every 256 bytes; i / 251 shifts each repeat by one or two, so bytes
    // taken from a wrong offset do not match by chance of the pattern.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
    return bytes;
}

TEST(PointReadAhead, HandsOutTheWholeRecordsOfAFileOfEnough) {
    const struct {
        const char* name;
        std::size_t records;
        std::size_t tail;
        // The `least` argument: 99 records against 100 are refused, exactly 100 are read.
        std::size_t least;
        bool read;
    } cases[] = {
        {"fewer than asked for", 99, 0, 100, false},
        {"as many as asked for", 100, 0, 100, true},
        {"a trailing fragment left out", 100, POINT_RECORD_SIZE - 1, 100, true},
        {"several pieces, the last one short", 2 * PIECE + 3, 10, 1, true},
        {"an empty file", 0, 0, 0, true},
    };
    testjob::TempDir dir;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const std::string bytes = fileBytes(test.records, test.tail);
        ASSERT_TRUE(testjob::writeFile(dir.file("db.001"), bytes));
        std::string got;
        const bool read = readRecordsAhead(dir.file("db.001"), test.least,
                                           [&](std::size_t records, std::size_t first,
                                               const unsigned char* from, std::size_t count) {
                                               EXPECT_EQ(records, test.records);
                                               // `got` holds all the pieces so far, so a gap, an
                                               // overlap or a piece out of order shows up here as a
                                               // wrong start.
                                               EXPECT_EQ(first * POINT_RECORD_SIZE, got.size());
                                               // With this limit, 2 * PIECE + 3 records take at
                                               // least three calls.
                                               EXPECT_LE(count, PIECE);
                                               got.append(reinterpret_cast<const char*>(from),
                                                          count * POINT_RECORD_SIZE);
                                               return true;
                                           });
        EXPECT_EQ(read, test.read);
        // A refused file must leave `got` empty: the refusal comes before any piece is handed out.
        EXPECT_EQ(got, test.read ? bytes.substr(0, test.records * POINT_RECORD_SIZE) : "");
    }
}

TEST(PointReadAhead, StopsWhereTheReaderAsksForNoMore) {
    testjob::TempDir dir;
    ASSERT_TRUE(testjob::writeFile(dir.file("db.001"), fileBytes(3 * PIECE, 0)));
    std::vector<std::size_t> firsts;
    const bool read =
        readRecordsAhead(dir.file("db.001"), 1,
                         [&](std::size_t, std::size_t first, const unsigned char*, std::size_t) {
                             firsts.push_back(first);
                             // True for the piece at 0, false for the one at PIECE; the third
                             // piece, at 2 * PIECE, must never arrive.
                             return first == 0;
                         });
    // False also means stopped early, even though the file had enough records.
    EXPECT_FALSE(read);
    EXPECT_EQ(firsts, (std::vector<std::size_t>{0, PIECE}));
}

TEST(PointReadAhead, ReadsNothingButARegularFile) {
    testjob::TempDir dir;
    ASSERT_EQ(mkdir(dir.file("db.001").c_str(), 0755), 0);
    int pieces = 0;
    const auto take = [&](std::size_t, std::size_t, const unsigned char*, std::size_t) {
        ++pieces;
        return true;
    };
    // A minimum of 0 rules out too few records as the reason: an empty regular file passes with
    // it.
    EXPECT_FALSE(readRecordsAhead(dir.file("db.001"), 0, take));
    EXPECT_FALSE(readRecordsAhead(dir.file("missing"), 0, take));
    EXPECT_EQ(pieces, 0);
}

}  // namespace
