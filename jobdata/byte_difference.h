// Where two stretches of bytes of the same length differ: a word at a time.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace byte_difference_detail {

// Of a nonzero word loaded from memory: the zero bytes before its first
// nonzero one in memory order, and after its last.
inline std::size_t zeroBytesBefore(std::uint64_t x) {
    const int bits =
        std::endian::native == std::endian::little ? std::countr_zero(x) : std::countl_zero(x);
    return static_cast<std::size_t>(bits) / 8;
}
inline std::size_t zeroBytesAfter(std::uint64_t x) {
    const int bits =
        std::endian::native == std::endian::little ? std::countl_zero(x) : std::countr_zero(x);
    return static_cast<std::size_t>(bits) / 8;
}

inline std::uint64_t wordAt(const unsigned char* bytes) {
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

}  // namespace byte_difference_detail

// The first byte at which a and b differ within [0, count), or count.
inline std::size_t firstDifference(const unsigned char* a, const unsigned char* b,
                                   std::size_t count) {
    std::size_t at = 0;
    for (; at + 8 <= count; at += 8) {
        if (const std::uint64_t x =
                byte_difference_detail::wordAt(a + at) ^ byte_difference_detail::wordAt(b + at)) {
            return at + byte_difference_detail::zeroBytesBefore(x);
        }
    }
    while (at < count && a[at] == b[at]) ++at;
    return at;
}

// One past the last byte at which a and b differ within [0, count), or 0.
inline std::size_t endOfDifference(const unsigned char* a, const unsigned char* b,
                                   std::size_t count) {
    std::size_t end = count;
    for (; end >= 8; end -= 8) {
        if (const std::uint64_t x = byte_difference_detail::wordAt(a + end - 8) ^
                                    byte_difference_detail::wordAt(b + end - 8)) {
            return end - byte_difference_detail::zeroBytesAfter(x);
        }
    }
    while (end > 0 && a[end - 1] == b[end - 1]) --end;
    return end;
}
