// The range row's walk in closed form (see snap_walk.h). The value a search
// ends at is tested with the same band test as a step-by-step walk; the
// arithmetic only decides which values need not be looked at.
#include "snap/snap_walk.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

namespace {

constexpr int SIGNIFICAND_BITS = 64;

// One row's walk: From first, then one step of |interval| at a time towards
// To, in extended precision, while the new value has not passed To.
struct Steps {
    Extended step;
    Extended to;
    bool upwards = true;

    Extended next(Extended x) const { return upwards ? x + step : x - step; }
    // Written as "goes on while" so that a NaN ends the walk.
    bool goesOn(Extended next) const { return upwards ? next <= to : next >= to; }
};

// An extended value as its bits give it: the sign with the biased exponent,
// and the 64-bit significand with its leading bit, so that a value of a
// binade is ±units * u for the binade's spacing u.
struct Parts {
    std::uint16_t signAndExponent = 0;
    std::uint64_t units = 0;
};

constexpr std::uint16_t EXPONENT_BITS = 0x7fff;
constexpr std::uint64_t LEADING_UNIT = std::uint64_t{1} << (SIGNIFICAND_BITS - 1);

Parts partsOf(Extended x) {
    return Parts{x.signAndExponent(), x.significand()};
}

// Two values of one binade, with the same sign: finite, not zero, and far
// enough from the smallest values that their spacing is a whole power of two.
bool sameBinade(const Parts& a, const Parts& b) {
    const unsigned exponent = a.signAndExponent & EXPONENT_BITS;
    return a.signAndExponent == b.signAndExponent && exponent > SIGNIFICAND_BITS &&
           exponent < EXPONENT_BITS;
}

// The stretch that starts at `reached`, the step's result from `from`. It
// needs `from` and the next two values in one binade, the later two off its
// lower bound: then the two sums were rounded to the binade's spacing, so
// `reached` is even there if the step's remainder was a tie, and every
// further step inside the binade adds the same increment.
std::optional<WalkStretch> stretchFrom(const Steps& steps, Extended from, Extended reached) {
    const Extended after = steps.next(reached);
    const Parts start = partsOf(from);
    const Parts first = partsOf(reached);
    const Parts second = partsOf(after);
    if (!sameBinade(start, first) || !sameBinade(first, second)) return std::nullopt;
    if (first.units == LEADING_UNIT || second.units == LEADING_UNIT ||
        first.units == second.units) {
        return std::nullopt;
    }
    // Away from zero the values stay below 2^64 units, towards it above
    // 2^63, with a unit to spare, so that every sum taken from a value of the
    // stretch also lies in the binade.
    const bool outwards = steps.upwards != signBit(reached);
    const std::uint64_t room = outwards ? 0 - first.units : first.units - LEADING_UNIT;
    const std::uint64_t increment =
        first.units < second.units ? second.units - first.units : first.units - second.units;
    return WalkStretch{reached, after - reached, (room - 1) / increment};
}

// An index of a stretch computed in extended precision: a guess only,
// clamped to [0, high]; NaN gives high.
std::uint64_t clampedIndex(Extended index, std::uint64_t high) {
    if (!(index < static_cast<Extended>(high))) return high;
    if (!(index > Extended(0.0))) return 0;
    return static_cast<std::uint64_t>(index);
}

// The first j in [0, high] for which `ends` holds, given that it holds for
// high and, once it holds, for every later j. Starts at a guess and gallops
// away from it, then halves the bracket: two tests when the guess is right.
template <typename Ends>
std::uint64_t firstEnd(std::uint64_t high, std::uint64_t guess, const Ends& ends) {
    std::uint64_t no = 0;  // ends(no) is false, once found
    std::uint64_t yes = guess;
    std::uint64_t span = 1;
    if (ends(guess)) {
        for (;;) {
            if (yes == 0) return 0;
            const std::uint64_t probe = yes > span ? yes - span : 0;
            if (!ends(probe)) {
                no = probe;
                break;
            }
            yes = probe;
            span *= 2;
        }
    } else {
        no = guess;
        for (;;) {
            const std::uint64_t probe = high - no > span ? no + span : high;
            if (ends(probe)) {
                yes = probe;
                break;
            }
            no = probe;
            span *= 2;
        }
    }
    while (yes - no > 1) {
        const std::uint64_t middle = no + (yes - no) / 2;
        (ends(middle) ? yes : no) = middle;
    }
    return yes;
}

// The stretch cut at its first value whose next one passes To, if any.
// Gives whether it was cut: then the walk ends there.
bool cutAtTo(const Steps& steps, WalkStretch& stretch) {
    if (stretch.last == 0 || steps.goesOn(stretch.at(stretch.last))) return false;
    const auto passes = [&](std::uint64_t j) { return !steps.goesOn(stretch.at(j + 1)); };
    const Extended guess = (steps.to - stretch.first) / stretch.increment;
    stretch.last = firstEnd(stretch.last - 1, clampedIndex(guess, stretch.last - 1), passes);
    return true;
}

}  // namespace

// The walk from From, one stretch at a time: where a value and the next two
// lie in one binade, the rest of the binade is one stretch; elsewhere each
// value is its own. It ends where the next value would pass To or equal the
// last one (the step is lost in the value).
SnapWalk::SnapWalk(const SnapRow& row, std::pmr::memory_resource* memory)
    : bandWidth_(row.bandWidth),
      upwards_(row.toChainage > row.fromChainage),
      stretches_(memory),
      ends_(memory),
      roundedLasts_(memory) {
    Steps steps;
    steps.step = magnitude(static_cast<Extended>(row.interval));
    steps.to = static_cast<Extended>(row.toChainage);
    steps.upwards = upwards_;
    auto x = static_cast<Extended>(row.fromChainage);
    bool listed = false;  // x ends the last stretch listed
    for (;;) {
        if (!listed) stretches_.push_back(WalkStretch{x, Extended(), 0});
        const Extended next = steps.next(x);
        if (next == x || !steps.goesOn(next)) break;
        std::optional<WalkStretch> stretch = stretchFrom(steps, x, next);
        if (!stretch) {
            x = next;
            listed = false;
            continue;
        }
        const bool cut = cutAtTo(steps, *stretch);
        stretches_.push_back(*stretch);
        if (cut) break;
        x = stretch->at(stretch->last);
        listed = true;
    }
    ends_.reserve(stretches_.size());
    roundedLasts_.reserve(stretches_.size());
    for (const WalkStretch& stretch : stretches_) {
        const Extended last = stretch.at(stretch.last);
        ends_.push_back(StretchEnd{last, static_cast<double>(stretch.first),
                                   1.0 / static_cast<double>(stretch.increment)});
        roundedLasts_.push_back(static_cast<double>(last));
    }
}

double SnapWalk::nearEdge(double c) const {
    const double band = std::fabs(bandWidth_);
    return upwards_ ? c - band : c + band;
}

std::size_t SnapWalk::guessStretch(double edge) const {
    const auto guess = upwards_ ? std::lower_bound(roundedLasts_.begin(), roundedLasts_.end(), edge)
                                : std::lower_bound(roundedLasts_.begin(), roundedLasts_.end(), edge,
                                                   std::greater<double>());
    return std::min<std::size_t>(static_cast<std::size_t>(guess - roundedLasts_.begin()),
                                 stretches_.size() - 1);
}

// The first value at or past the edge: its index clamped to the stretch,
// NaN giving the last.
std::uint64_t SnapWalk::guessValue(std::size_t stretch, double edge) const {
    const std::uint64_t last = stretches_[stretch].last;
    if (last == 0) return 0;
    const StretchEnd& end = ends_[stretch];
    const double index = (edge - end.roundedFirst) * end.perIncrement + 1.0;
    if (!(index < static_cast<double>(last))) return last;
    if (!(index > 0.0)) return 0;
    return static_cast<std::uint64_t>(index);
}

// The walk's values rise (or fall) from stretch to stretch, and so do
// their roundings to double, not strictly; the search for c ends where the
// band's near edge is reached. A search in double gives the stretch or one
// next to it, and the exact test, galloping from there, decides.
std::size_t SnapWalk::stretchEnding(double c) const {
    const std::size_t last = stretches_.size() - 1;
    const auto ends = [&](std::uint64_t i) {
        return i == last || bandHolds(ends_[i].last, c, bandWidth_) ||
               bandPassed(ends_[i].last, c, bandWidth_, upwards_);
    };
    return firstEnd(last, guessStretch(nearEdge(c)), ends);
}

// The walk's search for c ends at its first value that holds c or leaves
// c's band behind; both tests rise along the walk (once true, true for every
// later value), since the sums they take grow with the value. So the value
// is found by a search over the stretches, then by halving inside one,
// starting from the value the band's edge gives.
SnapMatch SnapWalk::find(double c) const {
    const auto ends = [&](Extended x) {
        return bandHolds(x, c, bandWidth_) || bandPassed(x, c, bandWidth_, upwards_);
    };
    // Mostly the guess in double precision is the value sought: it ends the
    // search and the value before it (in its stretch or the one before)
    // does not, which two exact tests show.
    {
        const double edge = nearEdge(c);
        const std::size_t s = guessStretch(edge);
        const std::uint64_t j = guessValue(s, edge);
        const Extended x = stretches_[s].at(j);
        const bool first = j == 0 && s == 0;
        if (ends(x) && (first || !ends(j > 0 ? stretches_[s].at(j - 1) : ends_[s - 1].last))) {
            if (bandHolds(x, c, bandWidth_)) return SnapMatch{true, false, x};
            return SnapMatch{};
        }
    }
    const std::size_t found = stretchEnding(c);
    const WalkStretch& stretch = stretches_[found];
    std::uint64_t j = stretch.last;
    // A stretch before the last one was found because its last value ends.
    if (stretch.last > 0 && (found + 1 < stretches_.size() || ends(ends_[found].last))) {
        const auto chainage = static_cast<Extended>(c);
        const auto band = static_cast<Extended>(bandWidth_);
        // Walking upwards the band starts to count at c - |band|, walking
        // downwards at c + |band|.
        const Extended below = chainage - band;
        const Extended above = chainage + band;
        const Extended edge = upwards_ == (below < above) ? below : above;
        const Extended guess = (edge - stretch.first) / stretch.increment + Extended(1.0);
        j = firstEnd(stretch.last, clampedIndex(guess, stretch.last),
                     [&](std::uint64_t k) { return ends(stretch.at(k)); });
    }
    const Extended x = stretch.at(j);
    if (bandHolds(x, c, bandWidth_)) return SnapMatch{true, false, x};
    return SnapMatch{};
}
