// Numbers as the job's files hold them: least significant byte first,
// whatever the machine's own byte order. The point records, the binary
// tables and the undo journal are read and written through these alone.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace kyt {

// The unsigned number in the `Width` bytes (1 to 8) at `at`. Shifts, not a
// copy of memory, so that the machine's order never shows; compilers make
// one load of it where that order is the file's.
template <std::size_t Width>
constexpr std::uint64_t loadLittleEndian(const unsigned char* at) {
    static_assert(Width >= 1 && Width <= 8);
    return [at]<std::size_t... I>(std::index_sequence<I...>) {
        return ((std::uint64_t{at[I]} << (8 * I)) | ...);
    }
    (std::make_index_sequence<Width>{});
}

template <std::size_t Width>
std::uint64_t loadLittleEndian(std::string_view bytes, std::size_t pos) {
    return loadLittleEndian<Width>(reinterpret_cast<const unsigned char*>(bytes.data()) + pos);
}

// The low `Width` bytes of `value` into `at`.
template <std::size_t Width>
constexpr void storeLittleEndian(unsigned char* at, std::uint64_t value) {
    static_assert(Width >= 1 && Width <= 8);
    [ at, value ]<std::size_t... I>(std::index_sequence<I...>) {
        ((at[I] = static_cast<unsigned char>(value >> (8 * I))), ...);
    }
    (std::make_index_sequence<Width>{});
}

template <std::size_t Width>
void storeLittleEndian(char* at, std::uint64_t value) {
    storeLittleEndian<Width>(reinterpret_cast<unsigned char*>(at), value);
}

// The low `Width` bytes of `value` added at the end of `out`.
template <std::size_t Width>
void appendLittleEndian(std::string& out, std::uint64_t value) {
    char bytes[Width];
    storeLittleEndian<Width>(bytes, value);
    out.append(bytes, Width);
}

// The unsigned type as wide as T.
template <typename T>
using SameWidthUnsigned = std::conditional_t<
    sizeof(T) == 1, std::uint8_t,
    std::conditional_t<sizeof(T) == 2, std::uint16_t,
                       std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>>>;

// A value of an integer or IEEE 754 type from its bytes at `at`, and into
// them: its bits, least significant byte first.
template <typename T>
T loadValueLittleEndian(const unsigned char* at) {
    static_assert(std::is_arithmetic_v<T> && sizeof(T) == sizeof(SameWidthUnsigned<T>));
    return std::bit_cast<T>(static_cast<SameWidthUnsigned<T>>(loadLittleEndian<sizeof(T)>(at)));
}

template <typename T>
void storeValueLittleEndian(unsigned char* at, T value) {
    static_assert(std::is_arithmetic_v<T> && sizeof(T) == sizeof(SameWidthUnsigned<T>));
    storeLittleEndian<sizeof(T)>(at, std::bit_cast<SameWidthUnsigned<T>>(value));
}

}  // namespace kyt
