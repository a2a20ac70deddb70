// The walk over the point database: one 16-bit count of read attempts over
// all passes, the marks at each pass's step, the end and the read error,
// and rewrites of the record just handed out.
#include "jobdata/point_walk.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/job_fixture.h"
#include "tests/support/memory_record_source.h"

namespace {

using testjob::MemoryRecordSource;

// Records numbered 0 to count-1.
std::vector<PointRecord> numbered(std::size_t count) {
    std::vector<PointRecord> records;
    for (std::size_t i = 0; i < count; ++i) {
        records.push_back(testjob::makePoint({static_cast<std::uint16_t>(i)}, 1));
    }
    return records;
}

TEST(PointWalk, MarksCountEveryReadAttemptTheEndIncluded) {
    struct Case {
        std::size_t records;
        int marks;
    } cases[] = {
        {0, 0},   // one attempt, the end
        {18, 0},  // 19 attempts
        {19, 1},  // the 20th attempt meets the end
        {20, 1},
        {39, 2},
        // 65536 attempts: the 16-bit count wraps to 0, a multiple of 20, so
        // the last attempt shows a mark that a wider count would not.
        {65535, 3277},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.records);
        MemoryRecordSource source(numbered(c.records));
        int marks = 0;
        PointWalk walk(source, [&] { ++marks; });
        std::size_t visited = 0;
        EXPECT_EQ(walk.pass(PROGRESS_EVERY, [&](PointRecord&) { ++visited; }), PassEnd::End);
        EXPECT_EQ(visited, c.records);
        EXPECT_EQ(marks, c.marks);
    }
}

TEST(PointWalk, PassesShareTheCountEachWithItsStep) {
    MemoryRecordSource source(numbered(12));
    int marks = 0;
    PointWalk walk(source, [&] { ++marks; });
    ASSERT_EQ(walk.pass(PROGRESS_EVERY, [](PointRecord&) {}), PassEnd::End);
    EXPECT_EQ(marks, 0);  // 13 attempts
    walk.rewind();
    ASSERT_EQ(walk.pass(5, [](PointRecord&) {}), PassEnd::End);
    EXPECT_EQ(walk.readCount(), 26);
    EXPECT_EQ(marks, 3);  // attempts 15, 20 and 25
}

TEST(PointWalk, AReadErrorEndsThePassAfterTheRecordsBefore) {
    MemoryRecordSource source(numbered(5), 3);
    int marks = 0;
    PointWalk walk(source, [&] { ++marks; });
    std::vector<std::uint16_t> seen;
    EXPECT_EQ(walk.pass(1, [&](PointRecord& r) { seen.push_back(r.pointNo()); }),
              PassEnd::ReadError);
    EXPECT_EQ(seen, (std::vector<std::uint16_t>{0, 1}));
    EXPECT_EQ(marks, 3);  // the failed attempt counts too
}

TEST(PointWalk, RewriteReplacesTheRecordJustHandedOut) {
    MemoryRecordSource source(numbered(4));
    PointWalk walk(source, [] {});
    walk.pass(PROGRESS_EVERY, [&](PointRecord& record) {
        if (record.pointNo() % 2 == 0) return;
        record.setChainage(100.0f + record.pointNo());
        walk.rewrite(record);
    });
    EXPECT_EQ(source.rewrites_, 2);
    EXPECT_EQ(source.records_[1].chainage(), 101.0f);
    EXPECT_EQ(source.records_[3].chainage(), 103.0f);
    EXPECT_EQ(source.records_[2].chainage(), 0.0f);
}

TEST(PointWalk, AFailedWriteBackEndsThePass) {
    {
        SCOPED_TRACE("found by a read: the pass ends there");
        MemoryRecordSource source(numbered(10), 4, ReadOutcome::WriteError);
        PointWalk walk(source, [] {});
        int visited = 0;
        EXPECT_EQ(walk.pass(1, [&](PointRecord&) { ++visited; }), PassEnd::WriteError);
        EXPECT_EQ(visited, 3);
    }
    {
        SCOPED_TRACE("asked for by the command: no read after it");
        MemoryRecordSource source(numbered(10));
        source.writeBackFails_ = true;
        PointWalk walk(source, [] {});
        int visited = 0;
        EXPECT_EQ(walk.pass(1,
                            [&](PointRecord&) {
                                if (++visited == 2) {
                                    EXPECT_FALSE(walk.writeBack());
                                }
                            }),
                  PassEnd::WriteError);
        EXPECT_EQ(visited, 2);
        EXPECT_EQ(walk.readCount(), 2);
        // Once failed, the walk asks no more.
        EXPECT_FALSE(walk.writeBack());
        EXPECT_EQ(source.writeBacks_, 1);
    }
}

// A record rewritten more than once in a pass (several snap rows, several
// sections) is one record changed; passes add up.
TEST(PointWalk, CountsEachRecordRewrittenOnce) {
    MemoryRecordSource source(numbered(6));
    PointWalk walk(source, [] {});
    walk.pass(PROGRESS_EVERY, [&](PointRecord& record) {
        for (int i = 0; i < record.pointNo() % 3; ++i) walk.rewrite(record);
    });
    EXPECT_EQ(source.rewrites_, 6);         // 0+1+2+0+1+2 writes
    EXPECT_EQ(walk.recordsRewritten(), 4);  // of records 1, 2, 4 and 5
    walk.rewind();
    walk.pass(PROGRESS_EVERY, [&](PointRecord& record) {
        if (record.pointNo() == 0) walk.rewrite(record);
    });
    EXPECT_EQ(walk.recordsRewritten(), 5);
}

// The stop check of the next test: true once two records were visited.
int visitedBeforeStop = 0;
bool stopAfterTwo() {
    return visitedBeforeStop >= 2;
}

TEST(PointWalk, AStopEndsThePassBetweenRecordsWithoutAReadAttempt) {
    MemoryRecordSource source(numbered(40));
    int marks = 0;
    visitedBeforeStop = 0;
    PointWalk walk(
        source, [&] { ++marks; }, stopAfterTwo);
    EXPECT_EQ(walk.pass(1, [](PointRecord&) { ++visitedBeforeStop; }), PassEnd::Stopped);
    EXPECT_EQ(visitedBeforeStop, 2);
    EXPECT_EQ(walk.readCount(), 2);
    EXPECT_EQ(marks, 2);
}

}  // namespace
