// The snap chainage walk found by arithmetic against the walk stepped
// through value by value: the same first holder, bit for bit, on millions
// of random rows and chainages made to hit the walk's hard places, and an
// end in bounded time for rows whose step-by-step walk never ends.
#include "snap/snap_walk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>

#include "snap/snap_row.h"
#include "tests/snap/extended_text.h"
#include "tests/snap/snap_test_rows.h"
#include "tests/snap/step_walk_reference.h"
#include "tests/support/test_random.h"

namespace {

const double NAN_VALUE = std::numeric_limits<double>::quiet_NaN();
const double INF = std::numeric_limits<double>::infinity();

// The step-by-step walk is given this many steps; random cases are made to
// need fewer.
constexpr std::uint64_t REFERENCE_STEPS = 20000;

const int RANDOM_CASES = testjob::randomCases(2000000);

std::string describe(const SnapRow& row, double c) {
    std::ostringstream text;
    text << std::hexfloat << "row {" << row.fromChainage << ", " << row.toChainage << ", "
         << row.interval << ", " << row.bandWidth << "}, chainage " << c;
    return text.str();
}

bool sameBits(Extended a, Extended b) {
    return a.signAndExponent() == b.signAndExponent() && a.significand() == b.significand();
}

// Random rows and chainages aimed at what can go wrong in the walk.
class CaseMaker : private testjob::TestRandom {
public:
    explicit CaseMaker(std::uint64_t seed) : TestRandom(seed) {}

    void make(SnapRow& row, double& c) {
        switch (pick(8)) {
            case 0:
                ordinary(row);
                break;
            case 1:
                acrossZero(row);
                break;
            case 2:
                nearLostStep(row);
                break;
            case 3:
                acrossPowerOfTwo(row);
                break;
            case 4:
                tiedRemainder(row);
                break;
            case 5:
                equalEnds(row);
                break;
            case 6:
                landsOnPowerOfTwo(row);
                break;
            default:
                ordinary(row);
                break;
        }
        if (chance(0.5)) row.interval = -row.interval;
        row.bandWidth = band(std::fabs(row.interval));
        c = chainage(row);
        if (target_ != 0 && chance(0.7)) {
            // Just past the power of two that the walk lands on.
            c = target_ - std::copysign(std::floor(uniform(0, 4)) * row.interval, target_) +
                uniform(-1, 1) * row.bandWidth;
        }
        target_ = 0;
        spoil(row, c);
    }

private:
    double target_ = 0;  // a chainage the row is made for, or 0

    // Mostly short walks, now and then a long one.
    double steps() {
        const double longest = chance(0.8) ? 64 : (chance(0.97) ? 2000 : 15000);
        return std::floor(std::exp(uniform(0, std::log(longest + 1)))) - 1;
    }

    double step() {
        static const double COMMON[] = {0.1, 0.2, 0.25, 0.3, 0.5, 0.7,
                                        1,   2.5, 5,    10,  20,  0.1000001};
        switch (pick(3)) {
            case 0:
                return COMMON[pick(sizeof COMMON / sizeof COMMON[0])];
            case 1:
                return uniform(0.1, 60);
            default:
                return std::ldexp(std::floor(uniform(1, 4096)), -pick(8)) + 0.0625;
        }
    }

    double start() {
        switch (pick(4)) {
            case 0:
                return std::floor(uniform(-1e4, 1e4));
            case 1:
                return std::round(uniform(-1e4, 1e4) * 1000) / 1000;
            case 2:
                return uniform(-1e6, 1e6);
            default:
                return 0;
        }
    }

    // To lies some steps from From, in either direction, give or take a
    // little; sometimes nowhere near.
    double end(double from, double s) {
        if (chance(0.03)) return chance(0.5) ? INF : 1e30;
        const double direction = chance(0.5) ? 1 : -1;
        double to = from + direction * steps() * s;
        switch (pick(4)) {
            case 0:
                return to;
            case 1:
                return to + uniform(-s, s);
            case 2:
                return std::nextafter(to, chance(0.5) ? INF : -INF);
            default:
                return to + direction * s * 1e-12;
        }
    }

    void ordinary(SnapRow& row) {
        row.fromChainage = start();
        row.interval = step();
        row.toChainage = end(row.fromChainage, row.interval);
    }

    void acrossZero(SnapRow& row) {
        row.interval = step();
        row.fromChainage = -steps() * row.interval * uniform(0.5, 1.5);
        row.toChainage = -row.fromChainage * uniform(0.5, 2) + row.interval;
        if (chance(0.5)) std::swap(row.fromChainage, row.toChainage);
    }

    // Where the step is a few spacings of the value or lost in it.
    void nearLostStep(SnapRow& row) {
        row.interval = step();
        const int exponent = std::ilogb(row.interval) + 60 + pick(8);
        row.fromChainage = std::ldexp(uniform(1, 2), exponent) * (chance(0.5) ? 1 : -1);
        row.toChainage =
            chance(0.3) ? (chance(0.5) ? INF : -INF) : end(row.fromChainage, row.interval);
    }

    // A walk that crosses the binade bound 2^e, outwards or inwards.
    void acrossPowerOfTwo(SnapRow& row) {
        row.interval = step();
        const double bound = std::ldexp(1.0, pick(24) - 2) * (chance(0.5) ? 1 : -1);
        row.fromChainage =
            bound - (chance(0.5) ? 1 : -1) * std::floor(steps() / 4 + 1) * row.interval;
        if (chance(0.3)) row.fromChainage = std::nextafter(row.fromChainage, INF);
        row.toChainage = end(row.fromChainage, row.interval);
    }

    // A step whose remainder is half the spacing of a binade: the sums are
    // ties there, rounded to even. The walk starts in that binade or enters
    // it from the one below, where the sums are exact and the first value in
    // the binade may be odd.
    void tiedRemainder(SnapRow& row) {
        const int exponent = pick(40) - 3;
        const auto odd = static_cast<double>((bits() & ((1ULL << 52) - 1)) | 1);
        int shift = exponent - 64;
        while (std::ldexp(odd, shift) < 0.1) ++shift;
        const double s = std::ldexp(odd, shift);
        const double sign = chance(0.8) ? 1 : -1;
        row.interval = s;
        if (chance(0.5)) {
            row.fromChainage = sign * std::ldexp(uniform(1, 2), exponent);
            row.toChainage = end(row.fromChainage, s);
        } else {
            row.fromChainage = sign * (std::ldexp(1.0, exponent) - std::floor(uniform(1, 9)) * s);
            row.toChainage = row.fromChainage + sign * 1e6 * s;
        }
    }

    // A walk towards zero that lands exactly on a power of two 2^e, after a
    // few steps of the binade above it, where the spacing is u: the step is
    // D * u plus a remainder below u, with D a multiple of 2^11 so that From,
    // a double, can lie t * D * u above 2^e.
    void landsOnPowerOfTwo(SnapRow& row) {
        const int exponent = 20 + pick(51);
        const double fewest = std::max(1.0, std::ceil(std::ldexp(0.1, 52 - exponent)));
        const double most = std::min(std::ldexp(1.0, 35), fewest * 1000);
        const auto units =
            static_cast<double>(static_cast<std::uint64_t>(uniform(fewest, most)) | 1);
        const double remainder = pick(64) / 64.0;
        const double bound = std::ldexp(1.0, exponent);
        const double sign = chance(0.5) ? 1 : -1;
        row.interval = std::ldexp(units * 2048 + remainder, exponent - 63);
        row.fromChainage = sign * (bound + (3 + pick(40)) * units * std::ldexp(1.0, exponent - 52));
        row.toChainage = sign * (bound - std::floor(uniform(0, 50)) * row.interval);
        target_ = sign * bound;
    }

    void equalEnds(SnapRow& row) {
        row.fromChainage = start();
        row.toChainage = row.fromChainage;
        row.interval = chance(0.5) ? 0.1 : step();
    }

    double band(double s) {
        switch (pick(8)) {
            case 0:
                return 0;
            case 1:
                return s / 2;
            case 2:
                return s * uniform(1, 5);  // wider than the step
            case 3:
                return -uniform(0, s);
            case 4:
                return 1e-15;
            case 5:
                return 0.01;
            default:
                return uniform(0, s);
        }
    }

    // A chainage near one of the walk's values, near a band's edge, as the
    // point database would hold it or not.
    double chainage(const SnapRow& row) {
        const double s = std::fabs(row.interval);
        const double direction = row.toChainage >= row.fromChainage ? 1 : -1;
        const double k = chance(0.1) ? -std::floor(uniform(0, 5)) : steps();
        double c = row.fromChainage + direction * k * s;
        // Or just past the power of two the walk goes through next, when that
        // is not far.
        if (chance(0.3) && std::isfinite(row.fromChainage) && row.fromChainage != 0) {
            const double from = std::fabs(row.fromChainage);
            const bool outwards = (direction > 0) == (row.fromChainage > 0);
            const double bound = std::ldexp(1.0, std::ilogb(from) + (outwards ? 1 : 0));
            const double past =
                std::copysign(bound, row.fromChainage) + direction * std::floor(uniform(0, 4)) * s;
            if (std::fabs(past - row.fromChainage) < 3000 * s) c = past;
        }
        switch (pick(5)) {
            case 0:
                break;
            case 1:
                c += row.bandWidth;
                break;
            case 2:
                c -= row.bandWidth;
                break;
            case 3:
                c = std::nextafter(c + (chance(0.5) ? 1 : -1) * row.bandWidth,
                                   chance(0.5) ? INF : -INF);
                break;
            default:
                c += uniform(-s, s);
                break;
        }
        // As the database holds it, where that stays within a few steps.
        const auto stored = static_cast<double>(static_cast<float>(c));
        if (chance(0.4) && std::fabs(stored - c) < 8 * s) c = stored;
        return c;
    }

    // Now and then a cell or the chainage that is no finite number.
    void spoil(SnapRow& row, double& c) {
        if (!chance(0.04)) return;
        static const double BAD[] = {NAN_VALUE, INF, -INF};
        const double bad = BAD[pick(3)];
        const int column = pick(5);
        if (column == SNAP_COLUMNS) {
            c = bad;
        } else {
            setSnapCell(row, column, bad);
        }
    }
};

// A chainage whose band edge lies at the last value of one of the walk's
// stretches, give or take a few units in the last place: where the search
// over the stretches has to decide between two neighbours.
double chainageAtAStretchEnd(const SnapRow& row, testjob::TestRandom& random) {
    if (isSingleChainageRow(row)) return row.fromChainage;
    const SnapWalk walk(row);
    const auto& stretches = walk.stretches();
    // Only stretches the step-by-step walk reaches in its steps.
    std::size_t reached = 1;
    for (std::uint64_t steps = stretches[0].last; reached < stretches.size(); ++reached) {
        steps += stretches[reached].last + 1;
        if (steps >= REFERENCE_STEPS / 2) break;
    }
    const WalkStretch& stretch =
        stretches[static_cast<std::size_t>(random.pick(static_cast<int>(reached)))];
    const auto last = static_cast<double>(stretch.at(stretch.last));
    const double band = random.chance(0.5) ? row.bandWidth : -row.bandWidth;
    double c = last + band;
    for (int nudge = random.pick(7) - 3; nudge != 0; nudge += nudge > 0 ? -1 : 1) {
        c = std::nextafter(c, nudge > 0 ? INF : -INF);
    }
    return c;
}

TEST(SnapWalk, GivesTheSameFirstHolderAsTheStepByStepWalk) {
    CaseMaker maker(20261220);
    testjob::TestRandom random(1220);
    int compared = 0;
    int held = 0;
    for (int i = 0; i < RANDOM_CASES; ++i) {
        SnapRow row;
        double c = 0;
        maker.make(row, c);
        if (i % 4 == 0 && std::isfinite(row.bandWidth)) c = chainageAtAStretchEnd(row, random);
        const std::optional<SnapMatch> expected =
            reference::findSnapChainage(row, c, REFERENCE_STEPS);
        if (!expected) continue;
        ++compared;
        const SnapMatch match = findSnapChainage(row, c);
        const bool same = match.held == expected->held &&
                          match.singleChainage == expected->singleChainage &&
                          (!match.held || sameBits(match.chainage, expected->chainage));
        if (!same) {
            ADD_FAILURE() << describe(row, c) << ": held " << match.held << " at "
                          << extendedText(match.chainage) << ", step by step held "
                          << expected->held << " at " << extendedText(expected->chainage);
            return;
        }
        held += match.held ? 1 : 0;
    }
    // The cases must reach the walk: most are compared, and many are held.
    EXPECT_GT(compared, RANDOM_CASES * 99 / 100);
    EXPECT_GT(held, RANDOM_CASES / 4);
}

struct EndlessCase {
    const char* name;
    SnapRow row;
    double chainage;
    bool held;
    Extended expected;  // the holder; NaN where any holder will do
};

const Extended ANY = ext(std::numeric_limits<double>::quiet_NaN());

constexpr double TWO_61 = 0x1p61;

// Rows whose step-by-step walk would run for ages or for ever. Near 2^61 a
// step of 0.1 adds 0.125 to the value; beyond it the step is lost.
// clang-format off
const EndlessCase ENDLESS[] = {
    {"far chainage", {0, 1e30, 0.1, 0.01}, 1e20, false, ANY},
    {"far chainage, no To", {0, INF, 0.1, 0.01}, 1e20, false, ANY},
    {"far chainage downwards", {0, -1e30, 0.1, 0.01}, -1e20, false, ANY},
    {"chainage no number", {0, 1e30, 0.1, 0.01}, NAN_VALUE, false, ANY},
    {"chainage infinite", {0, 1e30, 0.1, 0.01}, INF, false, ANY},
    {"chainage infinite, band infinite", {0, 1e30, 0.1, INF}, INF, true, ext(0)},
    {"band no number", {0, 1e30, 0.1, NAN_VALUE}, 5, false, ANY},
    {"every eighth on the last binade", {0, 1e30, 0.1, 0.01}, TWO_61 - 1024, true,
     ext(0x1p61) - ext(1024)},
    {"the walk's last value", {0, INF, 0.1, 0.01}, TWO_61, true, ext(0x1p61)},
    {"beyond the walk's last value", {0, INF, 0.1, 0.2}, TWO_61 + 512, false, ANY},
    {"downwards to the last binade", {0, -INF, 0.1, 0.01}, -(TWO_61 - 1024), true,
     -(ext(0x1p61) - ext(1024))},
    {"towards zero on the last binade", {1024 - TWO_61, 0, 0.1, 0.01}, -TWO_61 / 2 - 4096, true,
     ext(-0x1p60) - ext(4096)},
    {"from far below zero to far above", {-1e18, 1e18, 0.1, 1}, 1e17, true, ANY},
};
// clang-format on

TEST(SnapWalk, EndsForRowsThatWouldWalkForEver) {
    for (const EndlessCase& test : ENDLESS) {
        const SnapMatch match = findSnapChainage(test.row, test.chainage);
        EXPECT_EQ(match.held, test.held) << test.name;
        if (test.held && match.held && test.expected == test.expected) {
            EXPECT_EQ(match.chainage, test.expected) << test.name;
        }
    }
}

}  // namespace
