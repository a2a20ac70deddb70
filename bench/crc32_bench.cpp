// The journal's checksum over a batch of before-images (16,384 entries of
// 85 bytes): as crc32 computes it, through the tables alone, and in each
// form this processor has.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "jobdata/crc32.h"

namespace {

// The generator's seed is fixed, so each call gives the same 1,392,640 bytes and the benchmarks'
// rates can be compared with one another.
std::string batchBytes() {
    std::mt19937 random(3);
    std::string bytes(16384 * 85, '\0');
    // Each draw gives 32 bits, of which the cast keeps the low eight.
    for (char& b : bytes) b = static_cast<char>(random());
    return bytes;
}

void crcOfABatch(benchmark::State& state) {
    const std::string bytes = batchBytes();
    for (auto _ : state) benchmark::DoNotOptimize(kyt::crc32(bytes));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(crcOfABatch);

void portableCrcOfABatch(benchmark::State& state) {
    const std::string bytes = batchBytes();
    for (auto _ : state) benchmark::DoNotOptimize(kyt::crc32Portable(bytes));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(portableCrcOfABatch);

// The number of forms is only known at run time, so they are registered by a loop. Running it as
// the initialiser of a namespace constant puts the registrations before main.
const bool FORMS_REGISTERED = [] {
    for (std::size_t form = 0; form < kyt::crc32FormCount(); ++form) {
        const std::string name = std::string("crcOfABatchIn/") + kyt::crc32FormName(form);
        // The form is captured by value, because the benchmark runs long after this loop and its
        // counter are gone.
        benchmark::RegisterBenchmark(name.c_str(), [form](benchmark::State& state) {
            const std::string bytes = batchBytes();
            for (auto _ : state) benchmark::DoNotOptimize(kyt::crc32InForm(form, 0, bytes));
            state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
        });
    }
    return true;
}();

}  // namespace
