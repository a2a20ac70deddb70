// CRC-32 (polynomial 0xEDB88320): the undo journal checksums every
// before-image it writes, so the checksum is on the path of every database
// command. Where the processor multiplies without carries (PCLMULQDQ), long
// stretches are folded 64 bytes at a time; the rest goes eight bytes at a
// time through tables ("slicing by 8"). Both give the bitwise CRC.
#include "jobdata/crc32.h"

#include <array>
#include <cstddef>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace kyt {
namespace {

using CrcTables = std::array<std::array<std::uint32_t, 256>, 8>;

// tables[0] is the classic byte table; tables[k][n] is the CRC of byte n
// followed by k zero bytes, so eight table look-ups advance eight bytes.
constexpr CrcTables makeTables() {
    CrcTables tables{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        tables[0][n] = c;
    }
    for (std::size_t k = 1; k < 8; ++k) {
        for (std::size_t n = 0; n < 256; ++n) {
            const std::uint32_t previous = tables[k - 1][n];
            tables[k][n] = tables[0][previous & 0xFFu] ^ (previous >> 8);
        }
    }
    return tables;
}

constexpr CrcTables CRC_TABLES = makeTables();

std::uint32_t byteAt(std::string_view bytes, std::size_t i) {
    return static_cast<unsigned char>(bytes[i]);
}

// The running value `c` carried over `bytes` eight bytes at a time.
std::uint32_t sliceBy8(std::uint32_t c, std::string_view bytes) {
    const auto& t = CRC_TABLES;
    std::size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        // The first four bytes, little-endian, fold into the running value.
        const std::uint32_t low = c ^ (byteAt(bytes, i) | byteAt(bytes, i + 1) << 8 |
                                       byteAt(bytes, i + 2) << 16 | byteAt(bytes, i + 3) << 24);
        c = t[7][low & 0xFFu] ^ t[6][(low >> 8) & 0xFFu] ^ t[5][(low >> 16) & 0xFFu] ^
            t[4][low >> 24] ^ t[3][byteAt(bytes, i + 4)] ^ t[2][byteAt(bytes, i + 5)] ^
            t[1][byteAt(bytes, i + 6)] ^ t[0][byteAt(bytes, i + 7)];
    }
    for (; i < bytes.size(); ++i) c = t[0][(c ^ byteAt(bytes, i)) & 0xFFu] ^ (c >> 8);
    return c;
}

#if defined(__x86_64__)

// The carry-less product of one 64-bit half of `a` and one of `b`, as
// `halves` chooses (0x00 low by low, 0x11 high by high, 0x10 low by high).
template <int halves>
__attribute__((target("pclmul,sse2"))) __m128i clmul(__m128i a, __m128i b) {
    return _mm_clmulepi64_si128(a, b, halves);
}

__attribute__((target("pclmul,sse2"))) __m128i load(const char* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// One 128-bit lane folded forward over 128 bits onto `next`.
__attribute__((target("pclmul,sse2"))) __m128i fold(__m128i lane, __m128i k, __m128i next) {
    return _mm_xor_si128(_mm_xor_si128(clmul<0x11>(lane, k), clmul<0x00>(lane, k)), next);
}

// The running value carried over `length` bytes, a multiple of 16 and at
// least 64, by folding with carry-less products: four lanes 512 bits apart
// folded forward together, then one lane, then reduced to 32 bits
// (Barrett). The constants are x^n mod P for the folding distances, bit-
// reflected, and P and floor(x^64 / P) for the reduction.
__attribute__((target("pclmul,sse2"))) std::uint32_t foldCrc(std::uint32_t c, const char* at,
                                                             std::size_t length) {
    const __m128i k1k2 = _mm_set_epi64x(0x01c6e41596, 0x0154442bd4);
    const __m128i k3k4 = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);
    const __m128i k5 = _mm_set_epi64x(0, 0x0163cd6124);
    const __m128i poly = _mm_set_epi64x(0x01f7011641, 0x01db710641);
    const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);

    __m128i x1 = _mm_xor_si128(load(at), _mm_cvtsi32_si128(static_cast<int>(c)));
    __m128i x2 = load(at + 16);
    __m128i x3 = load(at + 32);
    __m128i x4 = load(at + 48);
    at += 64;
    length -= 64;
    for (; length >= 64; at += 64, length -= 64) {
        x1 = fold(x1, k1k2, load(at));
        x2 = fold(x2, k1k2, load(at + 16));
        x3 = fold(x3, k1k2, load(at + 32));
        x4 = fold(x4, k1k2, load(at + 48));
    }
    x1 = fold(x1, k3k4, x2);
    x1 = fold(x1, k3k4, x3);
    x1 = fold(x1, k3k4, x4);
    for (; length >= 16; at += 16, length -= 16) x1 = fold(x1, k3k4, load(at));

    // 128 bits to 64, then to 32.
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), clmul<0x10>(x1, k3k4));
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 4), clmul<0x00>(_mm_and_si128(x1, low32), k5));
    __m128i x2r = clmul<0x10>(_mm_and_si128(x1, low32), poly);
    x2r = clmul<0x00>(_mm_and_si128(x2r, low32), poly);
    x1 = _mm_xor_si128(x1, x2r);
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(x1, 4)));
}

bool canFold() {
    static const bool supported = __builtin_cpu_supports("pclmul") != 0;
    return supported;
}

#endif

}  // namespace

std::uint32_t crc32Portable(std::string_view bytes) {
    return sliceBy8(0xFFFFFFFFu, bytes) ^ 0xFFFFFFFFu;
}

std::uint32_t crc32(std::string_view bytes) {
    std::uint32_t c = 0xFFFFFFFFu;
#if defined(__x86_64__)
    constexpr std::size_t FOLD_FROM = 64;
    if (bytes.size() >= FOLD_FROM && canFold()) {
        const std::size_t folded = bytes.size() / 16 * 16;
        c = foldCrc(c, bytes.data(), folded);
        bytes.remove_prefix(folded);
    }
#endif
    return sliceBy8(c, bytes) ^ 0xFFFFFFFFu;
}

}  // namespace kyt
