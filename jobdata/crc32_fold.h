// The CRC-32 carried over long stretches by the processor's own instructions
// (one file per processor that has them, crc32_fold_portable.cpp elsewhere),
// giving the same CRC as the tables, which do whatever a fold leaves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace kyt {

struct CrcFold {
    const char* name;
    // Carries the running value `c` (not yet inverted) over the first of the
    // `length` bytes at `at` and says how many it took: none of a stretch
    // too short for it.
    std::size_t (*carry)(std::uint32_t& c, const char* at, std::size_t length);
};

// The folds this processor runs, the fastest first; none where no code for
// it is built or it has none of the instructions.
std::span<const CrcFold> crcFolds();

}  // namespace kyt
