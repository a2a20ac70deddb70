// The extended precision's operations as the snap walk uses them, in the
// x87's own form (x86-64) and in the portable integer form other
// processors use: the band test, a step of the walk, a value of a stretch,
// a stretch index guessed by division, and a snap chainage to double.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "snap/extended_portable.h"

#if defined(__x86_64__)
#include "snap/extended_x86_64.h"
#endif

namespace {

constexpr std::size_t VALUES = 4096;

template <typename Number>
std::vector<Number> walkValues() {
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> uniform(0, 100000);
    std::vector<Number> values;
    for (std::size_t i = 0; i < VALUES; ++i) {
        values.push_back(Number(uniform(random)) + Number(0x1p-40));
    }
    return values;
}

// x - c <= band, then x + band >= c, as the snap row's band test does.
template <typename Number>
void bandTest(benchmark::State& state) {
    const std::vector<Number> xs = walkValues<Number>();
    const Number band(0.5);
    std::size_t i = 0;
    for (auto _ : state) {
        const Number x = xs[i];
        const Number c(static_cast<double>(xs[(i + 1) % VALUES]));
        benchmark::DoNotOptimize(!(x - c > band) && x + band >= c);
        i = (i + 1) % VALUES;
    }
}

// One step of the walk: the next value and whether it goes on.
template <typename Number>
void walkStep(benchmark::State& state) {
    const Number step(0.1);
    const Number to(1e30);
    Number x(0.0);
    for (auto _ : state) {
        x = x + step;
        benchmark::DoNotOptimize(x <= to);
    }
}

// A stretch's j-th value: first + j * increment.
template <typename Number>
void stretchValue(benchmark::State& state) {
    const Number first(1024.0);
    const Number increment = Number(0.1) + Number(0x1p-60);
    std::uint64_t j = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(first + Number(j) * increment);
        j = (j + 7919) % 100000;
    }
}

// The stretch index a band edge gives: (edge - first) / increment.
template <typename Number>
void indexGuess(benchmark::State& state) {
    const std::vector<Number> edges = walkValues<Number>();
    const Number first(3.0);
    const Number increment(0.1);
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(static_cast<std::uint64_t>((edges[i] - first) / increment));
        i = (i + 1) % VALUES;
    }
}

// A snap chainage as the database stores it (to double first).
template <typename Number>
void toDouble(benchmark::State& state) {
    const std::vector<Number> xs = walkValues<Number>();
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(static_cast<double>(xs[i]));
        i = (i + 1) % VALUES;
    }
}

#if defined(__x86_64__)
BENCHMARK_TEMPLATE(bandTest, X87Extended);
#endif
BENCHMARK_TEMPLATE(bandTest, PortableExtended);
#if defined(__x86_64__)
BENCHMARK_TEMPLATE(walkStep, X87Extended);
#endif
BENCHMARK_TEMPLATE(walkStep, PortableExtended);
#if defined(__x86_64__)
BENCHMARK_TEMPLATE(stretchValue, X87Extended);
#endif
BENCHMARK_TEMPLATE(stretchValue, PortableExtended);
#if defined(__x86_64__)
BENCHMARK_TEMPLATE(indexGuess, X87Extended);
#endif
BENCHMARK_TEMPLATE(indexGuess, PortableExtended);
#if defined(__x86_64__)
BENCHMARK_TEMPLATE(toDouble, X87Extended);
#endif
BENCHMARK_TEMPLATE(toDouble, PortableExtended);

}  // namespace
