// The walk of a range row without stepping through it: its values as a
// short list of stretches of equal steps, made once per row, and the first
// snap chainage that holds a chainage found by searching that list.
//
// In extended precision every value of one binade (one exponent, so one
// spacing u) is a multiple of u, and adding the step to it gives the value
// plus the step rounded to a multiple of u: the same increment at every
// step while the sums stay in the binade (only the first step into a binade
// may differ, when the step's remainder is a tie rounded to even). So inside
// a binade the walk's k-th value is exactly first + k * increment, and the
// walk crosses at most a few dozen binades before it passes To or the step
// is lost in the value.
#pragma once

#include <cstdint>
#include <memory_resource>
#include <vector>

#include "snap/snap_row.h"

// Values first + j * increment, j = 0 .. last, that the walk goes through
// one after the other: each is the step's exact result from the one before.
struct WalkStretch {
    Extended first;
    Extended increment;  // signed; 0 for a stretch of one value
    std::uint64_t last = 0;

    // Exact: the product is a multiple of the binade's spacing below the
    // binade's width, and the sum lies in the binade.
    // The first value as it is: -0 stays -0.
    Extended at(std::uint64_t j) const {
        return j == 0 ? first : first + static_cast<Extended>(j) * increment;
    }
};

// The snap chainages of one range row (not a single-chainage one), in walk
// order, and the first of them that holds a chainage: the same holder as
// stepping from From one step at a time, bit for bit.
class SnapWalk {
public:
    // Its lists are taken from `memory`: the heap unless told otherwise.
    explicit SnapWalk(const SnapRow& row,
                      std::pmr::memory_resource* memory = std::pmr::get_default_resource());

    SnapMatch find(double c) const;

    // Every value of the walk, stretch after stretch (never empty).
    const std::pmr::vector<WalkStretch>& stretches() const { return stretches_; }
    // Where its lists were taken from.
    std::pmr::memory_resource* memory() const { return stretches_.get_allocator().resource(); }

private:
    // The first stretch whose last value ends the search for c, or the
    // last stretch.
    std::size_t stretchEnding(double c) const;
    // The search for c by arithmetic in double precision: the stretch and
    // the value in it that the band's near edge gives, a guess to be tested.
    std::size_t guessStretch(double edge) const;
    std::uint64_t guessValue(std::size_t stretch, double edge) const;
    // The band's near edge around c, in double precision.
    double nearEdge(double c) const;

    double bandWidth_;
    bool upwards_;
    std::pmr::vector<WalkStretch> stretches_;
    // Each stretch's last value, and its first value rounded to double
    // with the reciprocal of its increment, for the guess of a value's
    // index.
    struct StretchEnd {
        Extended last;
        double roundedFirst;
        double perIncrement;
    };
    std::pmr::vector<StretchEnd> ends_;
    // The last values rounded to double: in walk order, so that a search in
    // double precision gives a first guess of the stretch.
    std::pmr::vector<double> roundedLasts_;
};
