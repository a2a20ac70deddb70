// Which snap chainage of a table row holds a point's chainage: single rows,
// range rows walked both ways, the inclusive band, and the walk in extended
// precision.
#include "snap/snap_row.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <limits>
#include <string>

#include "tests/snap/extended_text.h"

namespace {

struct SnapCase {
    const char* name;
    SnapRow row;
    double chainage;
    bool held;
    bool single;
    Extended expected;  // the holder, when held
};

constexpr double TWO_64 = 18446744073709551616.0;  // 2^64: there a step of 1 is lost

// clang-format off
const SnapCase CASES[] = {
    // Single-chainage rows: only From can hold.
    {"zero interval holds near From", {100, 200, 0, 2}, 101.5, true, true, ext(100)},
    {"zero interval ignores the range", {100, 200, 0, 2}, 150, false, true, ext(0)},
    {"equal From and To", {50, 50, 10, 1}, 50.5, true, true, ext(50)},
    {"range shorter than a step", {100, 110, 20, 2}, 101, true, true, ext(100)},
    {"range shorter than a step has no To", {100, 110, 20, 2}, 110, false, true, ext(0)},
    {"interval 0.09 is a single row", {0, 1, 0.09, 0.01}, 0.09, false, true, ext(0)},
    {"interval 0.09 still holds at From", {0, 1, 0.09, 0.01}, 0.005, true, true, ext(0)},
    {"single row, negative band", {5, 5, 0, -0.5}, 5, false, true, ext(0)},
    // Range rows.
    {"interval 0.1 walks", {0, 1, 0.1, 0.01}, 0.5, true, false, ext(0.5) + ext(0x1p-55)},
    {"interval -0.1 walks", {0, 1, -0.1, 0.01}, 0.5, true, false, ext(0.5) + ext(0x1p-55)},
    {"negative interval walks upwards", {0, 100, -20, 1}, 60.5, true, false, ext(60)},
    {"negative interval reaches To", {0, 100, -20, 1}, 100, true, false, ext(100)},
    {"downwards", {100, 0, 20, 3}, 41.5, true, false, ext(40)},
    {"downwards, upper bound included", {100, 0, 20, 3}, 43, true, false, ext(40)},
    {"downwards, beyond the band", {100, 0, 20, 3}, 43.5, false, false, ext(0)},
    {"downwards reaches To", {100, 0, 20, 3}, -3, true, false, ext(0)},
    {"upper bound included", {0, 100, 20, 2}, 42, true, false, ext(40)},
    {"lower bound included", {0, 100, 20, 2}, 38, true, false, ext(40)},
    {"inside the band", {0, 100, 20, 2}, 39, true, false, ext(40)},
    {"between two bands", {0, 100, 20, 2}, 37.5, false, false, ext(0)},
    {"past To", {0, 100, 20, 2}, 103, false, false, ext(0)},
    {"before From", {0, 100, 20, 2}, -2.5, false, false, ext(0)},
    {"first holder upwards, not the nearest", {0, 100, 10, 6}, 16, true, false, ext(10)},
    {"first holder downwards, not the nearest", {100, 0, 10, 6}, 16, true, false, ext(20)},
    {"negative band holds nothing", {0, 100, 20, -1}, 40, false, false, ext(0)},
    // The walk accumulated in extended precision decides what is reached.
    {"0 to 1 by 0.1 stops at 0.9", {0, 1, 0.1, 0.01}, 1, false, false, ext(0)},
    {"0 to 1 by 0.1 holds its ninth step", {0, 1, 0.1, 0.01}, 0.9, true, false,
     ext(0xe.666666666666p-4) + ext(0xap-56)},
    {"0 to 7 by 0.7 ends just below 7", {0, 7, 0.7, 1e-15}, 7, true, false, ext(7) - ext(0x1p-51)},
    {"0 to 7 by 0.7 has nothing at 7 itself", {0, 7, 0.7, 0}, 7, false, false, ext(0)},
    {"1 to 0 by 0.1 stops just below 0.1", {1, 0, 0.1, 0.01}, 0, false, false, ext(0)},
    {"1 to 0 by 0.1 holds its last step", {1, 0, 0.1, 1e-15}, 0.1, true, false,
     ext(0xc.cccccccccccbp-7)},
    // Where the step no longer changes the walk value the walk ends there.
    {"lost step reaches its last value", {TWO_64 - 2048, 1e30, 1, 0.25}, TWO_64, true, false,
     ext(0x1p64)},
    {"lost step ends the walk", {TWO_64 - 2048, 1e30, 1, 0.25}, TWO_64 + 4096, false, false,
     ext(0)},
    {"far To still holds", {0, 1e300, 0.5, 0.1}, 100, true, false, ext(100)},
    {"far To ends once the band is passed", {0, 1e300, 0.5, 0.1}, 100.25, false, false, ext(0)},
    {"far To downwards ends once the band is passed", {0, -1e300, 0.5, 0.1}, -100.25, false,
     false, ext(0)},
    {"lost at once", {TWO_64, 2 * TWO_64, 0.5, 0.25}, TWO_64 + 4096, false, false, ext(0)},
};
// clang-format on

class FindSnapChainage : public testing::TestWithParam<SnapCase> {};

TEST_P(FindSnapChainage, GivesTheFirstHolder) {
    const SnapCase& test = GetParam();
    const SnapMatch match = findSnapChainage(test.row, test.chainage);
    EXPECT_EQ(match.held, test.held);
    EXPECT_EQ(match.singleChainage, test.single);
    if (test.held && match.held) {
        EXPECT_EQ(match.chainage, test.expected)
            << "got " << static_cast<double>(match.chainage) << " off by "
            << static_cast<double>(match.chainage - test.expected);
    }
}

std::string caseName(const testing::TestParamInfo<SnapCase>& info) {
    std::string name;
    for (const char* p = info.param.name; *p != '\0'; ++p) {
        const char ch = *p;
        name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Rows, FindSnapChainage, testing::ValuesIn(CASES), caseName);

// Cells that are not finite numbers end the walk at once or at the band.
TEST(FindSnapChainage, EndsOnValuesThatAreNotFinite) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const SnapRow rows[] = {
        {nan, 100, 10, 1}, {0, nan, 10, 1}, {0, 100, nan, 1}, {0, inf, 10, 1}, {0, 100, inf, 1},
    };
    for (const SnapRow& row : rows) {
        EXPECT_FALSE(findSnapChainage(row, 55).held);
    }
}

TEST(StoredSnapChainage, RoundsToDoubleThenToFloat) {
    // The walk's last value below 7 rounds to the float 7, and 1000.1 keeps
    // only what single precision can hold.
    EXPECT_EQ(storedSnapChainage(ext(7) - ext(0x1p-51)), 7.0f);
    EXPECT_EQ(static_cast<double>(storedSnapChainage(ext(1000.1))), 1000.0999755859375);
    // Rounding straight from extended precision to float would give the
    // float above; through double it is the tie rounded to even.
    const Extended justAboveTie = ext(1) + ext(0x1p-24) + ext(0x1p-60);
    EXPECT_EQ(storedSnapChainage(justAboveTie), 1.0f);
}

}  // namespace
