// The CRC-32 folded with carry-less products, where the processor has them
// (one file per processor that does, crc32_fold_portable.cpp elsewhere):
// long stretches 64 bytes at a time, giving the same CRC as the tables.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kyt {

// Whether this processor folds; false where no code for it is built.
bool crcFoldAvailable();

// The running value `c` (not yet inverted) carried over `length` bytes at
// `at`, a multiple of 16 and at least 64. Only where crcFoldAvailable().
std::uint32_t crcFold(std::uint32_t c, const char* at, std::size_t length);

}  // namespace kyt
