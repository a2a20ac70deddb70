// Extended precision on x86-64: the processor's own x87 extended format
// (`long double` there), behind the same interface as PortableExtended.
#pragma once

#include <cmath>
#include <compare>
#include <cstdint>
#include <cstring>
#include <limits>

// Does arithmetic, comparisons and conversions on one long double, so the rounding is the
// processor's own. Operators compute on value_ and wrap the result with of(), while fromBits,
// signAndExponent and significand copy bytes to and from the ten that the format uses. Those byte
// offsets hold only for this layout, so the assertion stops a build where long double is a plain
// double or a 113-bit format.
static_assert(std::numeric_limits<long double>::digits == 64 &&
                  std::numeric_limits<long double>::max_exponent == 16384,
              "long double is the x87 extended format on x86-64");

class X87Extended {
public:
    constexpr X87Extended() = default;
    explicit X87Extended(double value) : value_(static_cast<long double>(value)) {}
    explicit X87Extended(std::uint64_t value) : value_(static_cast<long double>(value)) {}

    // Little-endian layout: the significand fills bytes 0 to 7, the sign and exponent bytes 8 and
    // 9. For 1.0 they are 0x8000000000000000 and 0x3fff, as the leading bit is stored, not
    // implied.
    static X87Extended fromBits(std::uint16_t signAndExponent, std::uint64_t significand) {
        X87Extended x;
        std::memcpy(&x.value_, &significand, sizeof significand);
        std::memcpy(reinterpret_cast<char*>(&x.value_) + sizeof significand, &signAndExponent,
                    sizeof signAndExponent);
        return x;
    }
    std::uint16_t signAndExponent() const {
        std::uint16_t bits = 0;
        std::memcpy(&bits, reinterpret_cast<const char*>(&value_) + sizeof(std::uint64_t),
                    sizeof bits);
        return bits;
    }
    std::uint64_t significand() const {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &value_, sizeof bits);
        return bits;
    }

    explicit operator double() const { return static_cast<double>(value_); }
    // The truncated value must lie from 0 to 2^64 - 1; outside that range, or for a NaN, the cast
    // is undefined.
    explicit operator std::uint64_t() const { return static_cast<std::uint64_t>(value_); }

    friend X87Extended operator+(X87Extended a, X87Extended b) { return of(a.value_ + b.value_); }
    friend X87Extended operator-(X87Extended a, X87Extended b) { return of(a.value_ - b.value_); }
    friend X87Extended operator*(X87Extended a, X87Extended b) { return of(a.value_ * b.value_); }
    friend X87Extended operator/(X87Extended a, X87Extended b) { return of(a.value_ / b.value_); }
    X87Extended operator-() const { return of(-value_); }

    // With a NaN on either side these five comparisons are false, so !(a < b) does not imply a >=
    // b.
    friend bool operator==(X87Extended a, X87Extended b) { return a.value_ == b.value_; }
    friend bool operator<(X87Extended a, X87Extended b) { return a.value_ < b.value_; }
    friend bool operator<=(X87Extended a, X87Extended b) { return a.value_ <= b.value_; }
    friend bool operator>(X87Extended a, X87Extended b) { return a.value_ > b.value_; }
    friend bool operator>=(X87Extended a, X87Extended b) { return a.value_ >= b.value_; }

    friend X87Extended magnitude(X87Extended x) { return of(std::fabs(x.value_)); }
    friend bool signBit(X87Extended x) { return std::signbit(x.value_); }
    friend bool isFinite(X87Extended x) { return std::isfinite(x.value_); }

private:
    // Keeps the full 64-bit significand; a result sent through double would be rounded to 53 bits.
    static X87Extended of(long double value) {
        X87Extended x;
        x.value_ = value;
        return x;
    }

    long double value_ = 0.0L;
};
