// The skew sections: a point tested against one section, and a point
// looked up in the grid of a table's sections.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "jobdata/section_check.h"
#include "jobdata/section_grid.h"
#include "jobdata/skew_geometry.h"

namespace {

// Sections across a straight road, 20 apart, 30 long.
std::vector<SectionWork> sections(std::int64_t count) {
    std::vector<SectionWork> works;
    // Section s stands at x = 20 * s, so section 3 is at x = 60 and reaches from y = -15 to y =
    // 15.
    for (std::int64_t s = 0; s < count; ++s) {
        SectionWork work;
        const double x = 20.0 * static_cast<double>(s);
        work.leftX = work.rightX = work.centreX = x;
        work.leftY = -15, work.rightY = 15, work.centreY = 0;
        // This must agree with the coordinates above: from the left end at -15 to the centre at 0
        // is 15.
        work.centreFromLeft = 15;
        works.push_back(work);
    }
    return works;
}

void placeOnOneSection(benchmark::State& state) {
    // The section is copied out, since the vector it comes from is gone at the end of this
    // statement.
    const SectionWork work = sections(1).front();
    const SectionRow row{1000, 1, 2, 3, 1.0};
    double y = -14;
    for (auto _ : state) {
        benchmark::DoNotOptimize(placePoint(row, work, 0.5, y).outcome);
        // The point climbs from -14 in steps of 0.37 and starts again once a value above 14 has
        // been tested. The 76th step gives about 14.12, so y stays short of the section's end at
        // 15.
        y = y > 14 ? -14 : y + 0.37;
    }
}
BENCHMARK(placeOnOneSection);

void lookUpInGrid(benchmark::State& state) {
    const std::vector<SectionWork> works = sections(state.range(0));
    std::vector<LensBox> boxes;
    const SectionRow row{1000, 1, 2, 3, 1.0};
    // One row serves for all the boxes, so they differ only through their section's coordinates.
    for (const SectionWork& work : works) boxes.push_back(lensBox(row, work));
    const SectionGrid grid(boxes);
    std::mt19937_64 random(2);
    // The points cover the road's whole length: with 100 sections x runs up to 2000, just past the
    // last section at 1980.
    std::uniform_real_distribution<double> along(0, 20.0 * static_cast<double>(state.range(0)));
    std::uniform_real_distribution<double> across(-15, 15);
    std::vector<std::pair<double, double>> points(4096);
    // The points are drawn before the timed loop, so the cost of the random numbers stays out of
    // the result.
    for (auto& point : points) point = {along(random), across(random)};
    std::size_t next = 0;
    for (auto _ : state) {
        // Counting gives the callback an effect, and handing the count to DoNotOptimize keeps the
        // compiler from dropping the lookup.
        std::size_t candidates = 0;
        grid.forEachCandidate(points[next].first, points[next].second,
                              [&](std::uint32_t) { ++candidates; });
        benchmark::DoNotOptimize(candidates);
        next = (next + 1) % points.size();
    }
}
BENCHMARK(lookUpInGrid)->Arg(100)->Arg(5000)->Arg(30000);

void buildGrid(benchmark::State& state) {
    const std::vector<SectionWork> works = sections(state.range(0));
    std::vector<LensBox> boxes;
    const SectionRow row{1000, 1, 2, 3, 1.0};
    for (const SectionWork& work : works) boxes.push_back(lensBox(row, work));
    // The boxes are ready beforehand, so an iteration times the grid's construction and
    // destruction alone.
    for (auto _ : state) benchmark::DoNotOptimize(SectionGrid(boxes));
}
BENCHMARK(buildGrid)->Arg(100)->Arg(5000);

}  // namespace
