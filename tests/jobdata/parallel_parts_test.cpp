// Parts of a computation run at once: every item lies in exactly one part,
// in order, whatever the part count; a part's exception reaches the caller
// only after every part has ended.
#include "jobdata/parallel_parts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <stdexcept>
#include <vector>

namespace {

TEST(ParallelParts, EveryItemIsInExactlyOnePartInOrder) {
    for (const std::size_t items : {0u, 1u, 7u, 15u, 16u, 17u, 1000u, 65535u}) {
        for (const std::size_t parts : {1u, 2u, 3u, 8u, 16u}) {
            SCOPED_TRACE(testing::Message() << items << " items in " << parts << " parts");
            std::vector<int> seen(items, 0);
            std::vector<std::size_t> begins(parts), ends(parts);
            runParts(items, parts, [&](std::size_t part, std::size_t begin, std::size_t end) {
                begins[part] = begin;
                ends[part] = end;
                for (std::size_t i = begin; i < end; ++i) ++seen[i];
            });
            EXPECT_EQ(std::vector<int>(items, 1), seen);
            EXPECT_EQ(0u, begins.front());
            EXPECT_EQ(items, ends.back());
            for (std::size_t part = 1; part < parts; ++part) {
                EXPECT_EQ(ends[part - 1], begins[part]);
                // As even as they go: no part two items longer than another.
                EXPECT_LE(ends[part - 1] - begins[part - 1], ends[part] - begins[part] + 1);
            }
        }
    }
}

TEST(ParallelParts, PartsAreFewWhenItemsAreFew) {
    EXPECT_EQ(1u, partsFor(0, 1000));
    EXPECT_EQ(1u, partsFor(1999, 1000));
    EXPECT_LE(partsFor(3000, 1000), 3u);
    EXPECT_LE(partsFor(1u << 30, 1), 16u);
    EXPECT_GE(partsFor(1u << 30, 1), 1u);
}

TEST(ParallelParts, AFailingPartIsToldAfterEveryPartEnded) {
    std::atomic<int> ended{0};
    try {
        runParts(800, 8, [&](std::size_t part, std::size_t, std::size_t) {
            if (part == 3 || part == 5) {
                ++ended;
                throw std::runtime_error(part == 3 ? "part 3" : "part 5");
            }
            ++ended;
        });
        FAIL() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ("part 3", error.what());  // the first part's, whatever the timing
    }
    EXPECT_EQ(8, ended.load());
}

TEST(ParallelParts, EveryBlockIsTakenOnceWhicheverPartTakesIt) {
    for (const std::size_t parts : {1u, 2u, 8u}) {
        std::vector<std::atomic<int>> taken(1000);
        runBlocksInTurn(taken.size(), parts, [&](std::size_t block) { ++taken[block]; });
        for (const std::atomic<int>& count : taken) EXPECT_EQ(1, count.load()) << parts;
    }
}

}  // namespace
