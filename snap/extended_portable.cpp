// Extended precision in integer arithmetic (see extended_portable.h). Each
// operation takes its operands apart into sign, exponent and a significand
// with its leading bit on top, forms the exact result (or enough of it:
// 128 bits with the bits shifted out kept as a sticky bit), and rounds that
// once into the format, subnormals and overflow included.
#include "snap/extended_portable.h"

#include <bit>
#include <utility>

namespace {

constexpr int BIAS = 16383;
constexpr std::uint16_t SIGN = 0x8000;
constexpr std::uint16_t EXPONENT = 0x7fff;
constexpr std::uint64_t LEADING = std::uint64_t{1} << 63;
constexpr std::uint64_t QUIET = std::uint64_t{1} << 62;
// The exponents of the leading bit of the smallest and largest normal values.
constexpr int LOWEST_EXPONENT = 1 - BIAS;
constexpr int HIGHEST_EXPONENT = EXPONENT - 1 - BIAS;

// 128 bits, high and low half.
struct Wide {
    std::uint64_t high = 0;
    std::uint64_t low = 0;
};

bool isZero(Wide w) {
    return w.high == 0 && w.low == 0;
}

int leadingZeros(Wide w) {
    return w.high != 0 ? std::countl_zero(w.high) : 64 + std::countl_zero(w.low);
}

Wide shiftedLeft(Wide w, int n) {
    if (n == 0) return w;
    if (n >= 64) return Wide{w.low << (n - 64), 0};
    return Wide{(w.high << n) | (w.low >> (64 - n)), w.low << n};
}

// Shifted right by n, the bits shifted out kept as the lowest bit (sticky),
// so that rounding still sees whether anything was there.
Wide shiftedRightSticky(Wide w, int n) {
    if (n <= 0) return w;
    if (n >= 128) return Wide{0, isZero(w) ? 0u : 1u};
    Wide out;
    bool lost = false;
    if (n >= 64) {
        const int m = n - 64;
        out.low = m == 0 ? w.high : w.high >> m;
        lost = w.low != 0 || (m != 0 && (w.high << (64 - m)) != 0);
    } else {
        out.high = w.high >> n;
        out.low = (w.low >> n) | (w.high << (64 - n));
        lost = (w.low << (64 - n)) != 0;
    }
    out.low |= lost ? 1u : 0u;
    return out;
}

// The carry out of the top.
bool add(Wide a, Wide b, Wide& sum) {
    sum.low = a.low + b.low;
    const std::uint64_t carry = sum.low < a.low ? 1u : 0u;
    sum.high = a.high + b.high + carry;
    return sum.high < a.high || (carry != 0 && sum.high == a.high);
}

// a - b for a >= b.
Wide subtract(Wide a, Wide b) {
    Wide d;
    d.low = a.low - b.low;
    d.high = a.high - b.high - (a.low < b.low ? 1u : 0u);
    return d;
}

Wide multiply(std::uint64_t a, std::uint64_t b) {
    const std::uint64_t aLow = a & 0xffffffffu, aHigh = a >> 32;
    const std::uint64_t bLow = b & 0xffffffffu, bHigh = b >> 32;
    const std::uint64_t lowLow = aLow * bLow;
    const std::uint64_t lowHigh = aLow * bHigh;
    const std::uint64_t highLow = aHigh * bLow;
    const std::uint64_t highHigh = aHigh * bHigh;
    const std::uint64_t middle = (lowLow >> 32) + (lowHigh & 0xffffffffu) + (highLow & 0xffffffffu);
    Wide product;
    product.low = (middle << 32) | (lowLow & 0xffffffffu);
    product.high = highHigh + (lowHigh >> 32) + (highLow >> 32) + (middle >> 32);
    return product;
}

// The next 64-bit digit of a quotient: floor(remainder * 2^64 / divisor),
// for remainder < divisor and the divisor's leading bit set; the remainder
// becomes what is left. Two steps of long division in 32-bit digits, each
// digit estimated from the divisor's high half and corrected (at most
// twice), as in Knuth's algorithm D.
std::uint64_t digitOfQuotient(std::uint64_t& remainder, std::uint64_t divisor) {
    constexpr std::uint64_t BASE = std::uint64_t{1} << 32;
    const std::uint64_t divisorHigh = divisor >> 32;
    const std::uint64_t divisorLow = divisor & (BASE - 1);
    std::uint64_t partial = remainder;  // the remainder so far, below the divisor
    std::uint64_t digits = 0;
    for (int step = 0; step < 2; ++step) {
        // The next 32-bit digit of partial * 2^32 / divisor.
        std::uint64_t digit = partial / divisorHigh;
        std::uint64_t rest = partial - digit * divisorHigh;
        while (digit >= BASE || digit * divisorLow > (rest << 32)) {
            --digit;
            rest += divisorHigh;
            if (rest >= BASE) break;
        }
        // partial * 2^32 - digit * divisor, which is below the divisor
        // (the products wrap around, the difference does not).
        partial = (partial << 32) - digit * divisor;
        digits = (digits << 32) | digit;
    }
    remainder = partial;
    return digits;
}

// A finite value other than zero: ±significand * 2^(exponent - 63), the
// significand's leading bit set.
struct Parts {
    bool negative = false;
    int exponent = 0;
    std::uint64_t significand = 0;
};

bool isNan(PortableExtended x) {
    return (x.signAndExponent() & EXPONENT) == EXPONENT && (x.significand() << 1) != 0;
}

bool isInfinite(PortableExtended x) {
    return (x.signAndExponent() & EXPONENT) == EXPONENT && (x.significand() << 1) == 0;
}

bool isZero(PortableExtended x) {
    return x.significand() == 0 && (x.signAndExponent() & EXPONENT) == 0;
}

Parts partsOf(PortableExtended x) {
    Parts parts;
    parts.negative = (x.signAndExponent() & SIGN) != 0;
    const int biased = x.signAndExponent() & EXPONENT;
    // A subnormal's leading bit lies below that of the smallest normal.
    const int shift = std::countl_zero(x.significand());
    parts.exponent = (biased == 0 ? LOWEST_EXPONENT : biased - BIAS) - shift;
    parts.significand = x.significand() << shift;
    return parts;
}

// A normal value: its exponent neither 0 (zeros, subnormals) nor all ones.
bool isNormal(PortableExtended x) {
    return static_cast<unsigned>(x.signAndExponent() & EXPONENT) - 1u < EXPONENT - 1u;
}

// The parts of a normal value, whose leading bit is already on top.
Parts normalPartsOf(PortableExtended x) {
    return Parts{(x.signAndExponent() & SIGN) != 0, (x.signAndExponent() & EXPONENT) - BIAS,
                 x.significand()};
}

std::uint16_t signOf(bool negative) {
    return negative ? SIGN : 0;
}

PortableExtended zero(bool negative) {
    return PortableExtended::fromBits(signOf(negative), 0);
}

PortableExtended infinity(bool negative) {
    return PortableExtended::fromBits(signOf(negative) | EXPONENT, LEADING);
}

// The x87's answer to an invalid operation: the "real indefinite" NaN.
PortableExtended defaultNan() {
    return PortableExtended::fromBits(SIGN | EXPONENT, LEADING | QUIET);
}

PortableExtended quieted(PortableExtended nan) {
    return PortableExtended::fromBits(nan.signAndExponent(), nan.significand() | QUIET);
}

// The x87's NaN of an operation with a NaN operand: a quiet one before a
// signalling one, else the larger significand (the first operand when both
// are the same), made quiet.
PortableExtended nanOf(PortableExtended a, PortableExtended b) {
    if (!isNan(b)) return quieted(a);
    if (!isNan(a)) return quieted(b);
    const bool aQuiet = (a.significand() & QUIET) != 0;
    const bool bQuiet = (b.significand() & QUIET) != 0;
    if (aQuiet != bQuiet) return aQuiet ? a : b;
    if (a.significand() != b.significand()) {
        return quieted(a.significand() > b.significand() ? a : b);
    }
    return quieted(signBit(a) ? b : a);
}

// ±m * 2^(exponent - 127), m's leading bit on top, rounded once to nearest
// (ties to even) into the format: to a subnormal or zero below the normal
// range, to infinity above it.
PortableExtended rounded(bool negative, int exponent, Wide m) {
    if (exponent > HIGHEST_EXPONENT) return infinity(negative);
    if (exponent < LOWEST_EXPONENT) {
        m = shiftedRightSticky(m, LOWEST_EXPONENT - exponent);
        exponent = LOWEST_EXPONENT;
    }
    std::uint64_t significand = m.high;
    const bool half = (m.low & LEADING) != 0;
    const bool beyondHalf = (m.low << 1) != 0;
    if (half && (beyondHalf || (significand & 1u) != 0)) {
        ++significand;
        if (significand == 0) {
            // Carried out of the top: 2^64 units are 2^63 of the next binade.
            significand = LEADING;
            ++exponent;
            if (exponent > HIGHEST_EXPONENT) return infinity(negative);
        }
    }
    // A subnormal has the leading bit clear (rounding may have set it: then
    // it is the smallest normal value).
    const int biased = (significand & LEADING) != 0 ? exponent + BIAS : 0;
    return PortableExtended::fromBits(signOf(negative) | static_cast<std::uint16_t>(biased),
                                      significand);
}

// The sum of two finite values other than zero.
PortableExtended sumOf(Parts a, Parts b) {
    // a the larger in magnitude.
    if (a.exponent < b.exponent || (a.exponent == b.exponent && a.significand < b.significand)) {
        std::swap(a, b);
    }
    const Wide large{a.significand, 0};
    const Wide small = shiftedRightSticky(Wide{b.significand, 0}, a.exponent - b.exponent);
    if (a.negative == b.negative) {
        Wide sum;
        if (add(large, small, sum)) {
            sum = shiftedRightSticky(sum, 1);
            sum.high |= LEADING;
            return rounded(a.negative, a.exponent + 1, sum);
        }
        return rounded(a.negative, a.exponent, sum);
    }
    const Wide difference = subtract(large, small);
    // Exact cancellation gives +0 when rounding to nearest.
    if (isZero(difference)) return zero(false);
    const int shift = leadingZeros(difference);
    return rounded(a.negative, a.exponent - shift, shiftedLeft(difference, shift));
}

}  // namespace

PortableExtended::PortableExtended(double value) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    const bool negative = (bits >> 63) != 0;
    const int biased = static_cast<int>((bits >> 52) & 0x7ffu);
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    signAndExponent_ = signOf(negative);
    if (biased == 0x7ff) {
        // Infinity, or a NaN with its payload on top, made quiet.
        signAndExponent_ |= EXPONENT;
        significand_ = LEADING | (fraction << 11) | (fraction != 0 ? QUIET : 0);
    } else if (biased == 0) {
        if (fraction == 0) return;
        // A subnormal double is a normal extended value.
        const int shift = std::countl_zero(fraction);
        significand_ = fraction << shift;
        signAndExponent_ |= static_cast<std::uint16_t>(63 - shift - 1074 + BIAS);
    } else {
        significand_ = LEADING | (fraction << 11);
        signAndExponent_ |= static_cast<std::uint16_t>(biased - 1023 + BIAS);
    }
}

PortableExtended::PortableExtended(std::uint64_t value) {
    if (value == 0) return;
    const int shift = std::countl_zero(value);
    significand_ = value << shift;
    signAndExponent_ = static_cast<std::uint16_t>(63 - shift + BIAS);
}

PortableExtended::operator double() const {
    const std::uint64_t sign = std::uint64_t{signBit(*this) ? 1u : 0u} << 63;
    const std::uint64_t all = std::uint64_t{0x7ff} << 52;
    if (isNan(*this)) {
        // The payload's top bits, made quiet.
        return std::bit_cast<double>(sign | all | (std::uint64_t{1} << 51) |
                                     ((significand_ >> 11) & ((std::uint64_t{1} << 52) - 1)));
    }
    if (isInfinite(*this)) return std::bit_cast<double>(sign | all);
    if (isZero(*this)) return std::bit_cast<double>(sign);
    const Parts parts = partsOf(*this);
    int exponent = parts.exponent;
    // 53 bits are kept, fewer below double's normal range.
    int dropped = 11;
    if (exponent < -1022) dropped += -1022 - exponent;
    std::uint64_t kept = 0;
    if (dropped <= 64) {
        kept = dropped == 64 ? 0 : parts.significand >> dropped;
        const std::uint64_t rest = parts.significand << (64 - dropped);
        const bool half = (rest & LEADING) != 0;
        if (half && ((rest << 1) != 0 || (kept & 1u) != 0)) ++kept;
    }
    if (exponent < -1022) {
        // A subnormal (or zero); rounded up to 2^52 it is the smallest normal,
        // which the same bits give.
        return std::bit_cast<double>(sign | kept);
    }
    if (kept == std::uint64_t{1} << 53) {
        kept >>= 1;
        ++exponent;
    }
    if (exponent > 1023) return std::bit_cast<double>(sign | all);
    return std::bit_cast<double>(sign | (static_cast<std::uint64_t>(exponent + 1023) << 52) |
                                 (kept & ((std::uint64_t{1} << 52) - 1)));
}

PortableExtended::operator std::uint64_t() const {
    if (isZero(*this)) return 0;
    const Parts parts = partsOf(*this);
    if (parts.exponent < 0) return 0;
    return parts.significand >> (63 - parts.exponent);
}

PortableExtended operator+(PortableExtended a, PortableExtended b) {
    // The walk's usual case first: two normal values, their parts as they lie.
    if (isNormal(a) && isNormal(b)) return sumOf(normalPartsOf(a), normalPartsOf(b));
    if (isNan(a) || isNan(b)) return nanOf(a, b);
    if (isInfinite(a)) return isInfinite(b) && signBit(a) != signBit(b) ? defaultNan() : a;
    if (isInfinite(b)) return b;
    if (isZero(a)) return isZero(b) ? zero(signBit(a) && signBit(b)) : b;
    if (isZero(b)) return a;
    return sumOf(partsOf(a), partsOf(b));
}

PortableExtended operator-(PortableExtended a, PortableExtended b) {
    if (isNormal(a) && isNormal(b)) {
        Parts subtrahend = normalPartsOf(b);
        subtrahend.negative = !subtrahend.negative;
        return sumOf(normalPartsOf(a), subtrahend);
    }
    // The NaN of a difference is the operand's, its sign as it was.
    if (isNan(a) || isNan(b)) return nanOf(a, b);
    return a + -b;
}

PortableExtended operator*(PortableExtended a, PortableExtended b) {
    const bool negative = signBit(a) != signBit(b);
    if (!isNormal(a) || !isNormal(b)) {
        if (isNan(a) || isNan(b)) return nanOf(a, b);
        if (isInfinite(a) || isInfinite(b)) {
            return isZero(a) || isZero(b) ? defaultNan() : infinity(negative);
        }
        if (isZero(a) || isZero(b)) return zero(negative);
    }
    const Parts x = partsOf(a);
    const Parts y = partsOf(b);
    // The product of two significands in [2^63, 2^64) has its leading bit at
    // 127 or 126.
    const Wide product = multiply(x.significand, y.significand);
    if ((product.high & LEADING) != 0)
        return rounded(negative, x.exponent + y.exponent + 1, product);
    return rounded(negative, x.exponent + y.exponent, shiftedLeft(product, 1));
}

PortableExtended operator/(PortableExtended a, PortableExtended b) {
    if (isNan(a) || isNan(b)) return nanOf(a, b);
    const bool negative = signBit(a) != signBit(b);
    if (isInfinite(a)) return isInfinite(b) ? defaultNan() : infinity(negative);
    if (isInfinite(b)) return zero(negative);
    if (isZero(b)) return isZero(a) ? defaultNan() : infinity(negative);
    if (isZero(a)) return zero(negative);
    const Parts x = partsOf(a);
    const Parts y = partsOf(b);
    // The significands' quotient, in [1/2, 2): its integer part, then 128
    // bits of fraction in two 64-bit digits, and a sticky bit for the rest.
    const bool whole = x.significand >= y.significand;
    std::uint64_t remainder = whole ? x.significand - y.significand : x.significand;
    const std::uint64_t high = digitOfQuotient(remainder, y.significand);
    const std::uint64_t low = digitOfQuotient(remainder, y.significand);
    Wide m{high, low};
    int exponent = x.exponent - y.exponent - 1;
    if (whole) {
        m = shiftedRightSticky(m, 1);
        m.high |= LEADING;
        ++exponent;
    }
    m.low |= remainder != 0 ? 1u : 0u;
    return rounded(negative, exponent, m);
}

std::partial_ordering operator<=>(PortableExtended a, PortableExtended b) {
    if (isNan(a) || isNan(b)) return std::partial_ordering::unordered;
    const bool negative = signBit(a);
    if (negative != signBit(b)) {
        if (isZero(a) && isZero(b)) return std::partial_ordering::equivalent;
        return negative ? std::partial_ordering::less : std::partial_ordering::greater;
    }
    // Of one sign, magnitudes order as their exponent and significand do.
    const unsigned exponentA = a.signAndExponent() & EXPONENT;
    const unsigned exponentB = b.signAndExponent() & EXPONENT;
    bool below = false;  // |a| < |b|
    if (exponentA != exponentB) {
        below = exponentA < exponentB;
    } else if (a.significand() != b.significand()) {
        below = a.significand() < b.significand();
    } else {
        return std::partial_ordering::equivalent;
    }
    return below != negative ? std::partial_ordering::less : std::partial_ordering::greater;
}
