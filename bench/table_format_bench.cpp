// Reading and writing a table of 5,000 skew sections in the ascii and the
// binary format: the part of every load and save that grows with the table.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "jobdata/table_store.h"

namespace {

// Chainage, three point numbers and a band width, as a skew table holds them.
const std::vector<int> TYPES = {COL_DOUBLE, COL_UNSIGNED, COL_UNSIGNED, COL_UNSIGNED, COL_DOUBLE};
constexpr int ROWS = 5000;

std::vector<kyt::TableRow> skewRows() {
    std::vector<kyt::TableRow> rows;
    for (int i = 0; i < ROWS; ++i) {
        const auto point = [i](int k) {
            return kyt::TableCell{0.0, static_cast<std::uint16_t>(3 * i + k)};
        };
        rows.push_back({kyt::TableCell{1250.0 + 12.5 * i, 0}, point(1), point(2), point(3),
                        kyt::TableCell{0.75, 0}});
    }
    return rows;
}

void encodeFile(benchmark::State& state, TableStorage storage) {
    const auto rows = skewRows();
    for (auto _ : state) benchmark::DoNotOptimize(encodeTable(storage, TYPES, rows));
}
BENCHMARK_CAPTURE(encodeFile, ascii, TableStorage::Ascii)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(encodeFile, binary, TableStorage::Binary)->Unit(benchmark::kMicrosecond);

void decodeFile(benchmark::State& state, TableStorage storage) {
    const std::string bytes = encodeTable(storage, TYPES, skewRows());
    std::vector<kyt::TableRow> rows;
    std::string error;
    for (auto _ : state) benchmark::DoNotOptimize(decodeTable(storage, bytes, TYPES, rows, error));
}
BENCHMARK_CAPTURE(decodeFile, ascii, TableStorage::Ascii)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(decodeFile, binary, TableStorage::Binary)->Unit(benchmark::kMicrosecond);

}  // namespace
