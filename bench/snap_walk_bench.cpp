// The snap walk: making a row's walk, finding a chainage's first holder in
// it, and a table of overlapping rows as the snap commands use it.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "snap/snap_plan.h"
#include "snap/snap_walk.h"

namespace {

// Times three things: making a walk from one row, finding a chainage in a finished walk, and
// snapping through a plan made from many rows. The two lookup benchmarks prepare 4,096 chainages
// before the timed loop and cycle through them, so neither random numbers nor set-up are measured.
std::vector<double> chainages(double low, double high, std::size_t count) {
    std::mt19937_64 random(1);
    std::uniform_real_distribution<double> uniform(low, high);
    std::vector<double> values(count);
    // Rounding through float leaves values a float holds exactly, so the later narrowing in
    // snapThroughTable changes nothing.
    for (double& value : values) value = static_cast<double>(static_cast<float>(uniform(random)));
    return values;
}

// A row of range(0) snap chainages, 0.1 apart.
SnapRow rowOf(std::int64_t count) {
    // A row of count chainages has count - 1 gaps: 10,000 of them run from 0 to 999.9.
    return SnapRow{0, 0.1 * static_cast<double>(count - 1), 0.1, 0.04};
}

void makeWalk(benchmark::State& state) {
    const SnapRow row = rowOf(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(SnapWalk(row).stretches().size());
}
BENCHMARK(makeWalk)->Arg(10000)->Arg(1000000)->Arg(1000000000);

void findInWalk(benchmark::State& state) {
    const SnapRow row = rowOf(state.range(0));
    const SnapWalk walk(row);
    const std::vector<double> values = chainages(0, row.toChainage, 4096);
    std::size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(walk.find(values[next]).held);
        next = (next + 1) % values.size();
    }
}
BENCHMARK(findInWalk)->Arg(10000)->Arg(1000000)->Arg(1000000000);

void snapThroughTable(benchmark::State& state) {
    std::vector<SnapRow> rows;
    for (std::int64_t r = 0; r < state.range(0); ++r) {
        const double start = static_cast<double>(r) * 10.0;
        // Row 0 runs from 0 to 9.9 and row 1 from 10 to 19.9, so neighbouring rows' ends lie 0.1
        // apart.
        rows.push_back(SnapRow{start, start + 9.9, 0.1, 0.04});
    }
    SnapTablePlan plan(rows);
    const std::vector<double> values = chainages(0, static_cast<double>(state.range(0)) * 10, 4096);
    std::size_t next = 0;
    for (auto _ : state) {
        plan.snap(static_cast<float>(values[next]),
                  [](float stored) { benchmark::DoNotOptimize(stored); });
        next = (next + 1) % values.size();
    }
}
BENCHMARK(snapThroughTable)->Arg(1)->Arg(1000)->Arg(30000);

}  // namespace
