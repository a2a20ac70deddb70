// The snap table's rows as a command uses them against testing every row
// for every point: the same moves, in the same order, with the same stored
// chainages, and the same answer to whether any row holds a chainage, on
// thousands of random tables of overlapping rows.
#include "snap/snap_plan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <vector>

#include "jobdata/parallel_parts.h"
#include "tests/snap/snap_test_rows.h"
#include "tests/support/test_random.h"

namespace {

const double NAN_VALUE = std::numeric_limits<double>::quiet_NaN();
const double INF = std::numeric_limits<double>::infinity();

using Random = testjob::TestRandom;

// Rows that overlap along one stretch of road, some single-chainage, some
// long, some with cells that are no finite numbers.
SnapRow randomRow(Random& random, double scale) {
    static const double STEPS[] = {0.1, 0.25, 0.5, 1, 2.5, 10, 20, 0.09, 0};
    SnapRow row;
    row.fromChainage = std::floor(random.uniform(0, 1000)) * scale / 100;
    row.interval = random.chance(0.7) ? STEPS[random.pick(9)] : random.uniform(0.05, 30);
    const double span = random.chance(0.9) ? random.uniform(0, 300) : 1e30;
    row.toChainage = row.fromChainage + (random.chance(0.8) ? span : -span);
    row.bandWidth = random.chance(0.1) ? -1 : random.uniform(0, std::fabs(row.interval) * 1.5);
    if (random.chance(0.03)) {
        const double bad = random.chance(0.5) ? NAN_VALUE : (random.chance(0.5) ? INF : -INF);
        setSnapCell(row, random.pick(4), bad);
    }
    return row;
}

float randomChainage(Random& random, const std::vector<SnapRow>& rows, double scale) {
    if (random.chance(0.01)) return static_cast<float>(random.chance(0.5) ? NAN_VALUE : INF);
    if (!rows.empty() && random.chance(0.8)) {
        const SnapRow& row =
            rows[static_cast<std::size_t>(random.pick(static_cast<int>(rows.size())))];
        const double k = std::floor(random.uniform(0, 40));
        const double direction = row.toChainage >= row.fromChainage ? 1 : -1;
        const double c = row.fromChainage + direction * k * std::fabs(row.interval) +
                         random.uniform(-1.5, 1.5) * std::fabs(row.bandWidth);
        return static_cast<float>(c);
    }
    return static_cast<float>(random.uniform(-10, 1300) * scale / 100);
}

// Every row tested in order, as the command did it row by row.
std::vector<float> movesRowByRow(const std::vector<SnapRow>& rows, float chainage) {
    std::vector<float> moves;
    float c = chainage;
    for (const SnapRow& row : rows) {
        const SnapMatch match = findSnapChainage(row, static_cast<double>(c));
        if (!match.held) continue;
        c = storedSnapChainage(match.chainage);
        moves.push_back(c);
        if (match.singleChainage) break;
    }
    return moves;
}

bool sameFloats(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

std::string describe(const std::vector<SnapRow>& rows, float c) {
    std::ostringstream text;
    text << std::hexfloat << "chainage " << c << " rows";
    for (const SnapRow& row : rows) {
        text << " {" << row.fromChainage << ", " << row.toChainage << ", " << row.interval << ", "
             << row.bandWidth << "}";
    }
    return text.str();
}

TEST(SnapTablePlan, MovesAPointAsTestingEveryRowDoes) {
    Random random(31);
    int moved = 0;
    int repeated = 0;
    for (int table = 0; table < testjob::randomCases(1000); ++table) {
        const double scale = random.chance(0.8) ? 100 : 1e6;
        std::vector<SnapRow> rows;
        for (int n = random.pick(40); n > 0; --n) rows.push_back(randomRow(random, scale));
        SnapTablePlan plan(rows);
        for (int point = 0; point < 100; ++point) {
            const float c = randomChainage(random, rows, scale);
            std::vector<float> moves;
            plan.snap(c, [&](float stored) { moves.push_back(stored); });
            const std::vector<float> expected = movesRowByRow(rows, c);
            ASSERT_TRUE(sameFloats(moves, expected)) << describe(rows, c);
            bool anyRow = false;
            for (const SnapRow& row : rows) {
                anyRow = anyRow || findSnapChainage(row, static_cast<double>(c)).held;
            }
            ASSERT_EQ(plan.anyHolds(static_cast<double>(c)), anyRow) << describe(rows, c);
            moved += moves.empty() ? 0 : 1;
            repeated += moves.size() > 1 ? 1 : 0;
        }
    }
    // The tables move many points, and many of them more than once.
    EXPECT_GT(moved, testjob::randomCases(30000));
    EXPECT_GT(repeated, testjob::randomCases(3000));
}

// A plan used from several threads at once, as a command works out its
// points in parts: each thread makes the walks it needs first (none are made
// before), and every point is moved as by the plan in one thread, with
// SnapMoves given for at most two moves and refused for more.
TEST(SnapTablePlan, MovesPointsInPartsAsInOneThread) {
    Random random(77);
    int refused = 0;
    for (int table = 0; table < testjob::randomCases(100); ++table) {
        const double scale = random.chance(0.8) ? 100 : 1e6;
        std::vector<SnapRow> rows;
        for (int n = 1 + random.pick(60); n > 0; --n) rows.push_back(randomRow(random, scale));
        std::vector<float> chainages(400);
        for (float& c : chainages) c = randomChainage(random, rows, scale);
        const SnapTablePlan alone(rows);
        std::vector<std::vector<float>> expected;
        std::vector<bool> expectedHeld;
        for (const float c : chainages) {
            expected.emplace_back();
            alone.snap(c, [&](float stored) { expected.back().push_back(stored); });
            expectedHeld.push_back(alone.anyHolds(static_cast<double>(c)));
        }
        for (const std::size_t parts : {std::size_t{1}, std::size_t{7}}) {
            const SnapTablePlan shared(rows);
            std::vector<SnapMoves> moves(chainages.size());
            std::vector<char> given(chainages.size());
            std::vector<char> held(chainages.size());
            runParts(chainages.size(), parts, [&](std::size_t, std::size_t begin, std::size_t end) {
                for (std::size_t i = begin; i < end; ++i) {
                    given[i] = shared.movesOf(chainages[i], moves[i]) ? 1 : 0;
                    held[i] = shared.anyHolds(static_cast<double>(chainages[i])) ? 1 : 0;
                }
            });
            for (std::size_t i = 0; i < chainages.size(); ++i) {
                const std::string where = describe(rows, chainages[i]);
                ASSERT_EQ(held[i] != 0, expectedHeld[i]) << where;
                if (expected[i].size() > SnapMoves::MOST_MOVES) {
                    ASSERT_EQ(given[i], 0) << where;
                    ++refused;
                    continue;
                }
                ASSERT_EQ(given[i], 1) << where;
                const std::vector<float> got(moves[i].stored, moves[i].stored + moves[i].count);
                ASSERT_TRUE(sameFloats(got, expected[i])) << where;
            }
        }
    }
    EXPECT_GT(refused, 0);
}

// A row's range holds every chainage the row holds, also next to the band's
// edges and at the ends of long walks.
TEST(SnapTablePlan, RangeOfARowHoldsEveryChainageItHolds) {
    Random random(5);
    int held = 0;
    for (int n = 0; n < testjob::randomCases(200000); ++n) {
        const SnapRow row = randomRow(random, random.chance(0.5) ? 100 : 1e6);
        const ChainageRange range = SnapTablePlan::rangeOf(row);
        const std::vector<SnapRow> one = {row};
        for (int k = 0; k < 4; ++k) {
            double c = static_cast<double>(randomChainage(random, one, 100));
            if (random.chance(0.3)) {
                // Just at a band's edge around From.
                c = std::nextafter(row.fromChainage + (random.chance(0.5) ? 1 : -1) * row.bandWidth,
                                   random.chance(0.5) ? INF : -INF);
            }
            if (!findSnapChainage(row, c).held) continue;
            ++held;
            ASSERT_TRUE(range.holds(c))
                << describe(one, static_cast<float>(c)) << " at " << std::hexfloat << c;
        }
    }
    EXPECT_GT(held, testjob::randomCases(100000));
}

// Sums rounded in extended precision hold chainages beyond From - band and
// To + band: far out the band test's x - c loses the chainage's last units.
// The plan must test such a row for them all the same.
TEST(SnapTablePlan, TestsARowForWhatItsRoundedSumsHold) {
    const SnapRow row{0x1p65, 0x1p65, 0, 0x1p65};  // From 2^65 alone, band 2^65
    const double c = -1;                           // 2^65 - (-1) rounds to 2^65
    ASSERT_TRUE(findSnapChainage(row, c).held);
    EXPECT_TRUE(SnapTablePlan::rangeOf(row).holds(c));
    SnapTablePlan plan({row});
    EXPECT_TRUE(plan.anyHolds(c));
    std::vector<float> moves;
    plan.snap(static_cast<float>(c), [&](float stored) { moves.push_back(stored); });
    EXPECT_EQ(moves, std::vector<float>{0x1p65f});
}

}  // namespace
