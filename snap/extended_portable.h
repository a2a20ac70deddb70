// Extended precision in integer arithmetic, on any processor: the values of
// the x87 extended format (a 64-bit significand with its leading bit, a
// 15-bit exponent, subnormals, infinities and NaNs) and its arithmetic
// rounded to nearest, ties to even, as an x87 gives it bit for bit, NaNs
// included. Only what the snap walk and its band test use.
#pragma once

#include <compare>
#include <cstdint>

class PortableExtended {
public:
    // +0.
    constexpr PortableExtended() = default;
    // Exact.
    explicit PortableExtended(double value);
    explicit PortableExtended(std::uint64_t value);

    // The value of the x87 encoding: the sign with the biased exponent, and
    // the significand with its leading bit (set exactly when the exponent
    // is not 0, for a value arithmetic can give).
    static constexpr PortableExtended fromBits(std::uint16_t signAndExponent,
                                               std::uint64_t significand) {
        PortableExtended x;
        x.signAndExponent_ = signAndExponent;
        x.significand_ = significand;
        return x;
    }
    constexpr std::uint16_t signAndExponent() const { return signAndExponent_; }
    constexpr std::uint64_t significand() const { return significand_; }

    // Rounded to nearest, ties to even; beyond the range of double, ±infinity.
    explicit operator double() const;
    // Truncated towards zero; only for a value from 0 up to below 2^64.
    explicit operator std::uint64_t() const;

    friend PortableExtended operator+(PortableExtended a, PortableExtended b);
    friend PortableExtended operator-(PortableExtended a, PortableExtended b);
    friend PortableExtended operator*(PortableExtended a, PortableExtended b);
    friend PortableExtended operator/(PortableExtended a, PortableExtended b);
    // The sign flipped, NaN's too (as the x87's FCHS does).
    constexpr PortableExtended operator-() const {
        return fromBits(signAndExponent_ ^ SIGN, significand_);
    }

    // IEEE comparison: a NaN is unordered, -0 equals +0.
    friend std::partial_ordering operator<=>(PortableExtended a, PortableExtended b);
    friend bool operator==(PortableExtended a, PortableExtended b) {
        return (a <=> b) == std::partial_ordering::equivalent;
    }

    // The sign cleared, NaN's too (as FABS does); unlike std::fabs in name, so
    // that the compiler still knows that one as its own.
    friend constexpr PortableExtended magnitude(PortableExtended x) {
        return fromBits(x.signAndExponent_ & ~SIGN, x.significand_);
    }
    friend constexpr bool signBit(PortableExtended x) { return (x.signAndExponent_ & SIGN) != 0; }
    friend constexpr bool isFinite(PortableExtended x) {
        return (x.signAndExponent_ & EXPONENT) != EXPONENT;
    }

private:
    static constexpr std::uint16_t SIGN = 0x8000;
    static constexpr std::uint16_t EXPONENT = 0x7fff;

    std::uint16_t signAndExponent_ = 0;
    std::uint64_t significand_ = 0;
};
