// The threads of runParts do the snap walk's extended arithmetic as the
// calling thread does. On x86-64 the walk works in the x87's own format
// with its 64-bit significand (snap/extended_x86_64.h); Windows starts a
// thread of its own with the x87 set to 53 bits, and the threads library
// the programs are built with sets it back to 64 in each thread it starts.
#include <gtest/gtest.h>

#include <vector>

#include "jobdata/parallel_parts.h"

#if defined(__x86_64__) && !defined(SURVEY_PORTABLE_EXTENDED)
#include "snap/extended_x86_64.h"

namespace {

// Whether 1 + 2^-60 is more than 1: from values read at run time, so that
// no compiler works it out itself.
bool holdsTheSixtiethBit() {
    volatile double one = 1.0;
    volatile double tiny = 0x1p-60;
    return X87Extended(one) + X87Extended(tiny) > X87Extended(one);
}

TEST(ParallelParts, PartsKeepTheX87sFullPrecision) {
    ASSERT_TRUE(holdsTheSixtiethBit());
    std::vector<char> kept(4, 0);
    runParts(kept.size(), kept.size(), [&](std::size_t part, std::size_t, std::size_t) {
        kept[part] = holdsTheSixtiethBit() ? 1 : 0;
    });
    EXPECT_EQ(kept, std::vector<char>(4, 1));
}

}  // namespace
#endif
