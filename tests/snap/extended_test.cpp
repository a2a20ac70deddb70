// The portable extended type against the x87, bit for bit: millions of
// operations on random operands aimed at the hard places of rounding (ties,
// carries out of the significand, cancellation, subnormal results, overflow)
// and on every pair of special values (signed zeros, infinities, quiet and
// signalling NaNs). Where there is no x87 the same cases must give the same
// bits as there: a checksum of every result, taken on x86-64, says so.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <iostream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "snap/extended_portable.h"
#include "tests/support/test_random.h"

#if defined(__x86_64__)
#include "snap/extended_x86_64.h"
#endif

namespace {

// An extended value as its encoding: the sign with the biased exponent, and
// the significand.
struct Bits {
    std::uint16_t signAndExponent = 0;
    std::uint64_t significand = 0;
    bool operator==(const Bits&) const = default;
};

constexpr std::uint64_t LEADING = std::uint64_t{1} << 63;
constexpr std::uint16_t SIGN = 0x8000;
constexpr std::uint16_t EXPONENT = 0x7fff;

// The leading bit as arithmetic leaves it: set exactly when the exponent is
// not 0 (infinities and NaNs included).
Bits canonical(std::uint16_t signAndExponent, std::uint64_t significand) {
    const bool leading = (signAndExponent & EXPONENT) != 0;
    return Bits{signAndExponent, leading ? significand | LEADING : significand & ~LEADING};
}

Bits bitsOf(PortableExtended x) {
    return Bits{x.signAndExponent(), x.significand()};
}

PortableExtended portable(Bits b) {
    return PortableExtended::fromBits(b.signAndExponent, b.significand);
}

// Special operands: zeros, the smallest and largest subnormals and normals,
// one and its neighbours, the largest finite values, infinities, NaNs.
std::vector<Bits> specialValues() {
    std::vector<Bits> values;
    const std::uint64_t fraction = LEADING - 1;
    for (std::uint16_t sign : {std::uint16_t{0}, SIGN}) {
        const auto at = [&](int biased, std::uint64_t significand) {
            values.push_back(Bits{static_cast<std::uint16_t>(sign | biased), significand});
        };
        at(0, 0);
        at(0, 1);
        at(0, 2);
        at(0, fraction);
        at(0, LEADING >> 1);
        at(1, LEADING);
        at(1, LEADING | 1);
        at(2, LEADING);
        at(16383, LEADING);  // 1
        at(16383, LEADING | 1);
        at(16382, ~std::uint64_t{0});
        at(16383 + 63, ~std::uint64_t{0});  // 2^64 - 1
        at(16383 + 64, LEADING);            // 2^64
        at(EXPONENT - 1, ~std::uint64_t{0});
        at(EXPONENT - 1, LEADING);
        at(EXPONENT, LEADING);                            // infinity
        at(EXPONENT, LEADING | (LEADING >> 1));           // quiet NaN
        at(EXPONENT, LEADING | (LEADING >> 1) | 0x1234);  // quiet NaN with a payload
        at(EXPONENT, LEADING | 1);                        // signalling NaN
        at(EXPONENT, LEADING | 0x0badcafe00000000u);      // signalling, another payload
        at(EXPONENT, ~std::uint64_t{0});
    }
    return values;
}

// Random operands, each kind aimed at one hard place, the second operand
// made to meet the first there.
class OperandMaker : private testjob::TestRandom {
public:
    explicit OperandMaker(std::uint64_t seed) : TestRandom(seed) {}

    void make(Bits& a, Bits& b) {
        a = first();
        const std::uint64_t kind = bits() % 8;
        if (kind == 0) {
            b = first();
            return;
        }
        const std::uint16_t sign = (bits() & 1) != 0 ? SIGN : 0;
        const int exponentA = a.signAndExponent & EXPONENT;
        if (kind <= 3) {
            // Near a's exponent: carries, cancellation, alignment.
            const int exponent = exponentA + static_cast<int>(bits() % 141) - 70;
            b = withExponent(sign, exponent, significand());
        } else if (kind == 4) {
            // The bits shifted out of b in a sum are exactly one half.
            const int shift = 1 + static_cast<int>(bits() % 66);
            std::uint64_t s = significand();
            if (shift <= 64) {
                const std::uint64_t below =
                    shift == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << shift) - 1;
                s = (s & ~below) | (std::uint64_t{1} << (shift - 1));
            }
            b = withExponent(sign, exponentA - shift, s | LEADING);
        } else if (kind == 5) {
            // Close to a, of either sign: b - a or a - b cancels all but a
            // few bits.
            b = a;
            b.signAndExponent = static_cast<std::uint16_t>(a.signAndExponent ^ sign);
            b.significand += bits() % 5 - 2;
            b = canonical(b.signAndExponent, b.significand);
        } else if (kind == 6) {
            // A product or quotient near the subnormal or overflow range.
            const int target = (bits() & 1) != 0 ? 16383 - 16382 - 64 : 16383 + 16383;
            const int exponent = target - (exponentA - 16383) + static_cast<int>(bits() % 9) - 4;
            b = withExponent(sign, exponent, significand());
        } else {
            b = special();
        }
    }

private:
    // One draw after the other: the order of a call's arguments is the
    // compiler's, so no call takes two draws.
    Bits first() {
        const std::uint64_t kind = bits() % 6;
        const std::uint16_t s = sign();
        const std::uint64_t exponentBits = bits();
        const std::uint64_t fraction = significand();
        switch (kind) {
            case 0:  // anywhere
                return canonical(static_cast<std::uint16_t>(exponentBits), fraction);
            case 1:  // subnormal or near it
                return withExponent(s, static_cast<int>(exponentBits % 140), fraction);
            case 2:  // near overflow
                return withExponent(s, EXPONENT - 1 - static_cast<int>(exponentBits % 140),
                                    fraction);
            case 3:
                return special();
            default:  // moderate
                return withExponent(s, 16383 + static_cast<int>(exponentBits % 200) - 100,
                                    fraction);
        }
    }

    std::uint16_t sign() { return (bits() & 1) != 0 ? SIGN : 0; }

    // Random bits, or long runs of ones and zeros that carry.
    std::uint64_t significand() {
        const std::uint64_t r = bits();
        switch (r % 4) {
            case 0:
                return ~std::uint64_t{0} << (bits() % 64);
            case 1:
                return LEADING | ((std::uint64_t{1} << (bits() % 64)) - 1);
            default:
                return bits();
        }
    }

    // An exponent beyond the range is clamped to its ends.
    Bits withExponent(std::uint16_t sign, int exponent, std::uint64_t s) {
        if (exponent < 0) exponent = 0;
        if (exponent > EXPONENT) exponent = EXPONENT;
        return canonical(static_cast<std::uint16_t>(sign | exponent), s);
    }

    Bits special() {
        static const std::vector<Bits> values = specialValues();
        return values[bits() % values.size()];
    }
};

// A checksum of result bits (FNV-1a over the bytes of each), the same on
// every processor for the same results.
class Checksum {
public:
    void add(std::uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            hash_ = (hash_ ^ ((value >> (8 * i)) & 0xffu)) * 0x100000001b3u;
        }
    }
    void add(Bits b) {
        add(b.signAndExponent, 2);
        add(b.significand, 8);
    }
    std::uint64_t value() const { return hash_; }

private:
    std::uint64_t hash_ = 0xcbf29ce484222325u;
};

// Every operation of the type on one pair of operands, portable: the
// results in order, for a checksum or a comparison.
template <typename Number>
struct Results {
    Bits sum, difference, product, quotient;
    unsigned comparisons = 0;  // one bit per comparison

    static Results of(Number a, Number b) {
        Results r;
        const auto bitsOfNumber = [](Number x) {
            return Bits{x.signAndExponent(), x.significand()};
        };
        r.sum = bitsOfNumber(a + b);
        r.difference = bitsOfNumber(a - b);
        r.product = bitsOfNumber(a * b);
        r.quotient = bitsOfNumber(a / b);
        const bool tests[] = {a == b, a != b, a<b, a <= b, a> b, a >= b};
        for (unsigned i = 0; i < 6; ++i) r.comparisons |= tests[i] ? 1u << i : 0u;
        return r;
    }
};

// The pairs of operands every test goes through, in one order: every pair
// of special values, then random pairs.
void forEachPair(int randomPairs, const std::function<void(Bits, Bits)>& visit) {
    const std::vector<Bits> specials = specialValues();
    for (Bits a : specials) {
        for (Bits b : specials) visit(a, b);
    }
    OperandMaker maker(0x5eed0019);
    for (int i = 0; i < randomPairs; ++i) {
        Bits a, b;
        maker.make(a, b);
        visit(a, b);
        visit(b, a);
    }
}

// Operands of the conversions: doubles of every kind, and extended values
// near the ties and ends of double's range.
void forEachConversion(int count, const std::function<void(double)>& fromDouble,
                       const std::function<void(Bits)>& toDouble) {
    testjob::TestRandom random(0x5eed0020);
    for (int i = 0; i < count; ++i) {
        const std::uint64_t r = random.bits();
        double d = std::bit_cast<double>(r);
        if (i % 4 == 1) d = std::bit_cast<double>(r & 0x800fffffffffffffu);  // subnormal
        if (i % 4 == 2) d = std::bit_cast<double>(r | 0x7ff0000000000000u);  // infinity, NaN
        fromDouble(d);

        const std::uint16_t sign = (r & 1) != 0 ? SIGN : 0;
        // Exponents where double's subnormals begin and end, and where it
        // overflows; below the 11 kept bits the rest is often a tie.
        static const int exponents[] = {16383 - 1022, 16383 - 1074, 16383 - 1075, 16383 + 1023};
        const int exponent = exponents[i % 4] + static_cast<int>(random.bits() % 80) - 40;
        std::uint64_t s = random.bits();
        if (i % 3 == 0) s = (s & ~std::uint64_t{0x7ff}) | 0x400;
        if (i % 3 == 1) s |= 0x7ff;
        toDouble(canonical(static_cast<std::uint16_t>(sign | exponent), s));
        toDouble(canonical(static_cast<std::uint16_t>(r >> 48), random.bits()));
    }
}

const int RANDOM_PAIRS = testjob::randomCases(1000000);
const int CONVERSIONS = testjob::randomCases(1000000);

// The portable results of every case, as the x87 gives them. Recorded on
// x86-64 in the normal build (a checked build makes fewer cases).
constexpr std::uint64_t RESULTS_CHECKSUM = 0x73ac3f9b3ecc9f46;
constexpr std::uint64_t CHECKED_RESULTS_CHECKSUM = 0xbc0e6094dc3c6053;

std::uint64_t portableChecksum() {
    Checksum sum;
    forEachPair(RANDOM_PAIRS, [&](Bits a, Bits b) {
        const auto r = Results<PortableExtended>::of(portable(a), portable(b));
        for (Bits result : {r.sum, r.difference, r.product, r.quotient}) sum.add(result);
        sum.add(r.comparisons, 1);
    });
    forEachConversion(
        CONVERSIONS, [&](double d) { sum.add(bitsOf(PortableExtended(d))); },
        [&](Bits b) {
            sum.add(std::bit_cast<std::uint64_t>(static_cast<double>(portable(b))), 8);
        });
    return sum.value();
}

TEST(PortableExtended, EveryCaseGivesTheBitsTheX87Gives) {
    const std::uint64_t want =
        testjob::CHECKED_BUILD_SHARE == 1 ? RESULTS_CHECKSUM : CHECKED_RESULTS_CHECKSUM;
    EXPECT_EQ(portableChecksum(), want) << std::hex << "checksum 0x" << portableChecksum();
}

// A few results worked by hand, so that a wrong rounding is seen at once.
TEST(PortableExtended, RoundsToNearestTiesToEven) {
    const PortableExtended one(1.0);
    const PortableExtended ulp = PortableExtended::fromBits(16383 - 63, LEADING);  // 2^-63
    const PortableExtended half = PortableExtended::fromBits(16383 - 64, LEADING);
    EXPECT_EQ(bitsOf(one + half), bitsOf(one));  // tie: to even
    EXPECT_EQ(bitsOf(one + ulp + half), (Bits{16383, LEADING | 2}));
    EXPECT_EQ(bitsOf(one - one), (Bits{0, 0}));
    EXPECT_EQ(bitsOf(-one + one), (Bits{0, 0}));
    EXPECT_EQ(bitsOf(PortableExtended(-0.0) + PortableExtended(-0.0)), (Bits{SIGN, 0}));
    // 2^64 - 1 exactly, and one more carries into the next binade.
    const PortableExtended most(~std::uint64_t{0});
    EXPECT_EQ(bitsOf(most), (Bits{16383 + 63, ~std::uint64_t{0}}));
    EXPECT_EQ(bitsOf(most + PortableExtended(1.0)), (Bits{16383 + 64, LEADING}));
    EXPECT_EQ(static_cast<std::uint64_t>(most), ~std::uint64_t{0});
    // 1 + 2^-24 + 2^-60 to double: 1 + 2^-24 (nearest), then a tie that
    // double rounding would get wrong.
    const PortableExtended x = PortableExtended::fromBits(16383, LEADING | (LEADING >> 24) | 8);
    EXPECT_EQ(static_cast<double>(x), 1.0 + 0x1p-24);
    // The smallest subnormal halved is a tie to 0; with more, it rounds up.
    const PortableExtended tiny = PortableExtended::fromBits(0, 1);
    EXPECT_EQ(bitsOf(tiny * PortableExtended(0.5)), (Bits{0, 0}));
    EXPECT_EQ(bitsOf(tiny * PortableExtended(0.75)), (Bits{0, 1}));
    EXPECT_EQ(bitsOf(PortableExtended(1.0) / PortableExtended(3.0)),
              (Bits{16381, 0xaaaaaaaaaaaaaaabu}));
    EXPECT_TRUE(PortableExtended(0.0) == PortableExtended(-0.0));
    EXPECT_FALSE(portable(Bits{EXPONENT, LEADING | 1}) == portable(Bits{EXPONENT, LEADING | 1}));
}

#if defined(__x86_64__)

std::string describe(Bits b) {
    std::ostringstream text;
    text << std::hex << b.signAndExponent << ":" << b.significand;
    return text.str();
}

Bits bitsOf(X87Extended x) {
    return Bits{x.signAndExponent(), x.significand()};
}

X87Extended x87(Bits b) {
    return X87Extended::fromBits(b.signAndExponent, b.significand);
}

// Counts the differences and keeps the first few to show.
struct Differences {
    std::uint64_t compared = 0;
    std::uint64_t count = 0;
    std::string shown;

    void check(const char* what, const std::string& operands, Bits got, Bits want) {
        ++compared;
        if (got == want) return;
        if (++count <= 10) {
            shown += std::string(what) + " " + operands + ": " + describe(got) + ", x87 " +
                     describe(want) + "\n";
        }
    }
};

TEST(PortableExtended, AgainstTheX87BitForBit) {
    Differences differences;
    forEachPair(RANDOM_PAIRS, [&](Bits a, Bits b) {
        const auto got = Results<PortableExtended>::of(portable(a), portable(b));
        const auto want = Results<X87Extended>::of(x87(a), x87(b));
        const std::string operands = describe(a) + " " + describe(b);
        differences.check("+", operands, got.sum, want.sum);
        differences.check("-", operands, got.difference, want.difference);
        differences.check("*", operands, got.product, want.product);
        differences.check("/", operands, got.quotient, want.quotient);
        differences.check("compare", operands, Bits{0, got.comparisons}, Bits{0, want.comparisons});
        differences.check("magnitude", operands, bitsOf(magnitude(portable(a))),
                          bitsOf(magnitude(x87(a))));
        differences.check("negate", operands, bitsOf(-portable(a)), bitsOf(-x87(a)));
    });
    forEachConversion(
        CONVERSIONS,
        [&](double d) {
            std::ostringstream text;
            text << std::hexfloat << d;
            differences.check("from double", text.str(), bitsOf(PortableExtended(d)),
                              bitsOf(X87Extended(d)));
        },
        [&](Bits b) {
            const auto got = std::bit_cast<std::uint64_t>(static_cast<double>(portable(b)));
            const auto want = std::bit_cast<std::uint64_t>(static_cast<double>(x87(b)));
            differences.check("to double", describe(b), Bits{0, got}, Bits{0, want});
        });
    testjob::TestRandom random(0x5eed0021);
    for (int i = 0; i < CONVERSIONS; ++i) {
        const std::uint64_t draw = random.bits();
        const std::uint64_t u = draw >> (random.bits() % 64);
        differences.check("from unsigned", std::to_string(u), bitsOf(PortableExtended(u)),
                          bitsOf(X87Extended(u)));
        // Below 2^64, fractions truncated.
        const Bits b =
            canonical(static_cast<std::uint16_t>(16383 - 2 + random.bits() % 66), random.bits());
        differences.check("to unsigned", describe(b),
                          Bits{0, static_cast<std::uint64_t>(portable(b))},
                          Bits{0, static_cast<std::uint64_t>(x87(b))});
    }
    EXPECT_EQ(differences.count, 0u) << differences.shown;
    EXPECT_GT(differences.compared, std::uint64_t{5} * static_cast<std::uint64_t>(RANDOM_PAIRS));
    std::cout << "[          ] " << differences.compared << " results compared, "
              << differences.count << " differences\n";
}

#endif

}  // namespace
