// Random values for the differential tests, from a fixed seed so that every
// run makes the same cases.
#pragma once

#include <cstdint>
#include <random>

namespace testjob {

#if defined(__SANITIZE_ADDRESS__) || !defined(NDEBUG)
constexpr int CHECKED_BUILD_SHARE = 10;  // sanitizers, no optimisation: far slower
#else
constexpr int CHECKED_BUILD_SHARE = 1;
#endif

// How many random cases a test makes: a checked build makes a tenth of them.
constexpr int randomCases(int cases) {
    return cases / CHECKED_BUILD_SHARE;
}

class TestRandom {
public:
    explicit TestRandom(std::uint64_t seed) : engine_(seed) {}

    // 0 .. n - 1.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(engine_); }
    bool chance(double p) { return std::bernoulli_distribution(p)(engine_); }
    double uniform(double a, double b) {
        return std::uniform_real_distribution<double>(a, b)(engine_);
    }
    std::uint64_t bits() { return engine_(); }

private:
    std::mt19937_64 engine_;
};

}  // namespace testjob
