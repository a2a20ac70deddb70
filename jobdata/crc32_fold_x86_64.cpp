// The CRC-32 folded with carry-less products on x86-64 (see crc32_fold.h):
// 512- or 256-bit lanes where the processor has VPCLMULQDQ and the system
// keeps those registers across a switch of threads, 128-bit PCLMULQDQ lanes
// elsewhere. The whole file is empty on other processors.
//
// Folding a lane forward over D bits multiplies its low 64 bits by
// x^(D+32) mod P and its high 64 bits by x^(D-32) mod P (the constants
// bit-reflected, as the CRC is) and adds the lane D bits on.
#include "jobdata/crc32_fold.h"

#if defined(__x86_64__)

#include <cpuid.h>
#include <immintrin.h>

#include <array>

namespace kyt {
namespace {

// The constants of the folds over 128, 256, 384, 512, 1024 and 2048 bits,
// each as {low half's, high half's}.
constexpr long long K128_LOW = 0x01751997d0, K128_HIGH = 0x00ccaa009e;
constexpr long long K256_LOW = 0x00f1da05aa, K256_HIGH = 0x015a546366;
constexpr long long K384_LOW = 0x003db1ecdc, K384_HIGH = 0x0174359406;
constexpr long long K512_LOW = 0x0154442bd4, K512_HIGH = 0x01c6e41596;
constexpr long long K1024_LOW = 0x01e88ef372, K1024_HIGH = 0x014a7fe880;
constexpr long long K2048_LOW = 0x011542778a, K2048_HIGH = 0x01322d1430;

#define SSE_PRODUCTS __attribute__((target("pclmul,sse2")))
#define AVX2_PRODUCTS __attribute__((target("avx2,vpclmulqdq,pclmul")))
#define AVX512_PRODUCTS __attribute__((target("avx512f,vpclmulqdq,pclmul")))

SSE_PRODUCTS inline __m128i load128(const char* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// One 128-bit lane folded forward onto `next` (k: {low half's, high half's}).
SSE_PRODUCTS inline __m128i fold128(__m128i lane, __m128i k, __m128i next) {
    return _mm_xor_si128(
        _mm_xor_si128(_mm_clmulepi64_si128(lane, k, 0x11), _mm_clmulepi64_si128(lane, k, 0x00)),
        next);
}

// The running value after the lane `x` (the bytes up to `at`, folded) and
// the `length` bytes at `at`, a multiple of 16: each folded onto the lane,
// then 128 bits reduced to 64, to 32 (Barrett, with P and floor(x^64 / P)).
SSE_PRODUCTS inline std::uint32_t reduce128(__m128i x, const char* at, std::size_t length) {
    const __m128i k128 = _mm_set_epi64x(K128_HIGH, K128_LOW);
    const __m128i k64 = _mm_set_epi64x(0, 0x0163cd6124);
    const __m128i poly = _mm_set_epi64x(0x01f7011641, 0x01db710641);
    const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);
    for (; length >= 16; at += 16, length -= 16) x = fold128(x, k128, load128(at));
    x = _mm_xor_si128(_mm_srli_si128(x, 8), _mm_clmulepi64_si128(x, k128, 0x10));
    x = _mm_xor_si128(_mm_srli_si128(x, 4),
                      _mm_clmulepi64_si128(_mm_and_si128(x, low32), k64, 0x00));
    __m128i q = _mm_clmulepi64_si128(_mm_and_si128(x, low32), poly, 0x10);
    q = _mm_clmulepi64_si128(_mm_and_si128(q, low32), poly, 0x00);
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(_mm_xor_si128(x, q), 4)));
}

// Four 128-bit lanes 512 bits apart folded forward together, 64 bytes at a
// time, then joined into one.
SSE_PRODUCTS std::size_t foldBy128(std::uint32_t& c, const char* at, std::size_t length) {
    if (length < 64) return 0;
    const std::size_t taken = length / 16 * 16;
    const __m128i k512 = _mm_set_epi64x(K512_HIGH, K512_LOW);
    const __m128i k128 = _mm_set_epi64x(K128_HIGH, K128_LOW);
    __m128i x1 = _mm_xor_si128(load128(at), _mm_cvtsi32_si128(static_cast<int>(c)));
    __m128i x2 = load128(at + 16);
    __m128i x3 = load128(at + 32);
    __m128i x4 = load128(at + 48);
    at += 64;
    length = taken - 64;
    for (; length >= 64; at += 64, length -= 64) {
        x1 = fold128(x1, k512, load128(at));
        x2 = fold128(x2, k512, load128(at + 16));
        x3 = fold128(x3, k512, load128(at + 32));
        x4 = fold128(x4, k512, load128(at + 48));
    }
    x1 = fold128(x1, k128, x2);
    x1 = fold128(x1, k128, x3);
    x1 = fold128(x1, k128, x4);
    c = reduce128(x1, at, length);
    return taken;
}

AVX2_PRODUCTS inline __m256i load256(const char* at) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

AVX2_PRODUCTS inline __m256i fold256(__m256i lane, __m256i k, __m256i next) {
    return _mm256_xor_si256(_mm256_xor_si256(_mm256_clmulepi64_epi128(lane, k, 0x11),
                                             _mm256_clmulepi64_epi128(lane, k, 0x00)),
                            next);
}

// Four 256-bit lanes 1024 bits apart folded forward together, 128 bytes at
// a time, joined into one, then folded on 32 bytes at a time; its two
// halves joined last, and the rest of the bytes by reduce128.
AVX2_PRODUCTS std::size_t foldBy256(std::uint32_t& c, const char* at, std::size_t length) {
    if (length < 256) return foldBy128(c, at, length);
    const std::size_t taken = length / 16 * 16;
    const __m256i k1024 = _mm256_set_epi64x(K1024_HIGH, K1024_LOW, K1024_HIGH, K1024_LOW);
    const __m256i k256 = _mm256_set_epi64x(K256_HIGH, K256_LOW, K256_HIGH, K256_LOW);
    __m256i x1 = _mm256_xor_si256(load256(at),
                                  _mm256_zextsi128_si256(_mm_cvtsi32_si128(static_cast<int>(c))));
    __m256i x2 = load256(at + 32);
    __m256i x3 = load256(at + 64);
    __m256i x4 = load256(at + 96);
    at += 128;
    length = taken - 128;
    for (; length >= 128; at += 128, length -= 128) {
        x1 = fold256(x1, k1024, load256(at));
        x2 = fold256(x2, k1024, load256(at + 32));
        x3 = fold256(x3, k1024, load256(at + 64));
        x4 = fold256(x4, k1024, load256(at + 96));
    }
    x1 = fold256(x1, k256, x2);
    x1 = fold256(x1, k256, x3);
    x1 = fold256(x1, k256, x4);
    for (; length >= 32; at += 32, length -= 32) x1 = fold256(x1, k256, load256(at));
    const __m128i k128 = _mm_set_epi64x(K128_HIGH, K128_LOW);
    c = reduce128(fold128(_mm256_castsi256_si128(x1), k128, _mm256_extracti128_si256(x1, 1)), at,
                  length);
    return taken;
}

AVX512_PRODUCTS inline __m512i load512(const char* at) {
    return _mm512_loadu_si512(at);
}

AVX512_PRODUCTS inline __m512i fold512(__m512i lane, __m512i k, __m512i next) {
    return _mm512_ternarylogic_epi64(_mm512_clmulepi64_epi128(lane, k, 0x11),
                                     _mm512_clmulepi64_epi128(lane, k, 0x00), next, 0x96);
}

// A 128-bit quarter of a lane (the plain extract makes GCC 12 warn of an
// uninitialised value that is none).
template <int quarter>
AVX512_PRODUCTS inline __m128i quarter512(__m512i lane) {
    return _mm512_maskz_extracti32x4_epi32(0xF, lane, quarter);
}

// Four 512-bit lanes 2048 bits apart folded forward together, 256 bytes at
// a time, joined into one, then folded on 64 bytes at a time; its four
// quarters joined last (the first three folded over 384, 256 and 128 bits
// onto the fourth), and the rest of the bytes by reduce128.
AVX512_PRODUCTS std::size_t foldBy512(std::uint32_t& c, const char* at, std::size_t length) {
    if (length < 256) return foldBy128(c, at, length);
    const std::size_t taken = length / 16 * 16;
    const __m512i k2048 = _mm512_set_epi64(K2048_HIGH, K2048_LOW, K2048_HIGH, K2048_LOW, K2048_HIGH,
                                           K2048_LOW, K2048_HIGH, K2048_LOW);
    const __m512i k512 = _mm512_set_epi64(K512_HIGH, K512_LOW, K512_HIGH, K512_LOW, K512_HIGH,
                                          K512_LOW, K512_HIGH, K512_LOW);
    __m512i x1 = _mm512_xor_si512(load512(at),
                                  _mm512_zextsi128_si512(_mm_cvtsi32_si128(static_cast<int>(c))));
    __m512i x2 = load512(at + 64);
    __m512i x3 = load512(at + 128);
    __m512i x4 = load512(at + 192);
    at += 256;
    length = taken - 256;
    for (; length >= 256; at += 256, length -= 256) {
        x1 = fold512(x1, k2048, load512(at));
        x2 = fold512(x2, k2048, load512(at + 64));
        x3 = fold512(x3, k2048, load512(at + 128));
        x4 = fold512(x4, k2048, load512(at + 192));
    }
    x1 = fold512(x1, k512, x2);
    x1 = fold512(x1, k512, x3);
    x1 = fold512(x1, k512, x4);
    for (; length >= 64; at += 64, length -= 64) x1 = fold512(x1, k512, load512(at));
    const __m512i kQuarters =
        _mm512_set_epi64(0, 0, K128_HIGH, K128_LOW, K256_HIGH, K256_LOW, K384_HIGH, K384_LOW);
    const __m512i folded = _mm512_xor_si512(_mm512_clmulepi64_epi128(x1, kQuarters, 0x11),
                                            _mm512_clmulepi64_epi128(x1, kQuarters, 0x00));
    // (The fourth quarter of `folded` is 0: its constants are.)
    c = reduce128(_mm_xor_si128(_mm_xor_si128(quarter512<0>(folded), quarter512<1>(folded)),
                                _mm_xor_si128(quarter512<2>(folded), quarter512<3>(x1))),
                  at, length);
    return taken;
}

// What the processor has and the system keeps: cpuid, and XCR0 for the
// registers the system saves on a switch of threads.
struct Products {
    bool pclmul128 = false;
    bool vpclmul256 = false;
    bool vpclmul512 = false;
};

Products productsOfThisProcessor() {
    Products products;
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(1, &a, &b, &c, &d) == 0) return products;
    products.pclmul128 = (c & bit_PCLMUL) != 0;
    const bool avx = (c & bit_AVX) != 0;
    if (!products.pclmul128 || !avx || (c & bit_OSXSAVE) == 0) return products;
    unsigned low = 0, high = 0;
    asm("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    const bool ymmKept = (low & 0x06u) == 0x06u;  // SSE and AVX state
    const bool zmmKept = (low & 0xE6u) == 0xE6u;  // and the masks, ZMM0-15's upper halves, ZMM16-31
    if (__get_cpuid_count(7, 0, &a, &b, &c, &d) == 0) return products;
    const bool vpclmulqdq = (c & bit_VPCLMULQDQ) != 0;
    products.vpclmul256 = ymmKept && vpclmulqdq && (b & bit_AVX2) != 0;
    products.vpclmul512 = zmmKept && vpclmulqdq && (b & bit_AVX512F) != 0;
    return products;
}

}  // namespace

std::span<const CrcFold> crcFolds() {
    static const auto folds = [] {
        const Products products = productsOfThisProcessor();
        std::array<CrcFold, 3> all{};
        std::size_t n = 0;
        if (products.vpclmul512) all[n++] = {"512-bit carry-less products", foldBy512};
        if (products.vpclmul256) all[n++] = {"256-bit carry-less products", foldBy256};
        if (products.pclmul128) all[n++] = {"128-bit carry-less products", foldBy128};
        return std::pair{all, n};
    }();
    return std::span<const CrcFold>(folds.first.data(), folds.second);
}

}  // namespace kyt

#endif
