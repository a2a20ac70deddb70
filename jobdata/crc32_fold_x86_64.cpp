// The CRC-32 folded with PCLMULQDQ on x86-64 (see crc32_fold.h); the whole
// file is empty on other processors.
#include "jobdata/crc32_fold.h"

#if defined(__x86_64__)

#include <immintrin.h>

namespace kyt {
namespace {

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
__attribute__((target("pclmul,sse2"))) std::uint32_t foldWithProducts(std::uint32_t c,
                                                                      const char* at,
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

}  // namespace

bool crcFoldAvailable() {
    static const bool supported = __builtin_cpu_supports("pclmul") != 0;
    return supported;
}

std::uint32_t crcFold(std::uint32_t c, const char* at, std::size_t length) {
    return foldWithProducts(c, at, length);
}

}  // namespace kyt

#endif
