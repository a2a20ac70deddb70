// CRC-32 with the reflected polynomial 0xEDB88320 (the check value of the
// binary table files; the same CRC as zlib and PNG use).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kyt {

std::uint32_t crc32(std::string_view bytes);
// The CRC of the bytes `previous` was the CRC of followed by `bytes`: a
// long stretch checked a piece at a time.
std::uint32_t crc32(std::uint32_t previous, std::string_view bytes);
// The same CRC through the tables only, whatever the processor: the form
// used where the processor has no fold (crc32_fold.h), and checked on its
// own.
std::uint32_t crc32Portable(std::string_view bytes);

// The forms this processor computes the CRC in, the one crc32 uses first
// and the tables alone last; each gives the same CRC, and the tests and
// the benchmark take each in turn.
std::size_t crc32FormCount();
const char* crc32FormName(std::size_t form);
std::uint32_t crc32InForm(std::size_t form, std::uint32_t previous, std::string_view bytes);

}  // namespace kyt
