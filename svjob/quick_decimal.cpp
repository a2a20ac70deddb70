// Decimals read in integers (see quick_decimal.h).
#include "svjob/quick_decimal.h"

#include <cfloat>
#include <cstdint>
#include <limits>

namespace svjob {
namespace {

constexpr int MOST_DIGITS = 19;  // a 64-bit integer holds any 19 digits

template <typename Number>
constexpr Number powerOfTen(int exponent) {
    Number power = 1;
    for (int i = 0; i < exponent; ++i) power *= 10;
    return power;
}

// The powers of ten the type holds exactly: 10^22 is 2^22 * 5^22 and 5^22
// has 52 bits; for a float 5^10 has 24.
template <typename Number>
struct ExactPowers {
    static constexpr int MOST = std::numeric_limits<Number>::digits == 53 ? 22 : 10;
    Number powers[MOST + 1];
    constexpr ExactPowers() : powers() {
        for (int i = 0; i <= MOST; ++i) powers[i] = powerOfTen<Number>(i);
    }
};

template <typename Number>
constexpr ExactPowers<Number> EXACT_POWERS{};

// An integer of fewer than 2^digits converts exactly; the quotient of two
// exact numbers is rounded once, to the nearest (Clinger's fast path).
template <typename Number>
bool readQuick(std::string_view text, Number& value) {
    // Where arithmetic is carried out wider than its type, the quotient
    // would be rounded twice.
    if constexpr (FLT_EVAL_METHOD != 0) return false;
    const char* at = text.data();
    const char* const end = at + text.size();
    const bool negative = at != end && *at == '-';
    if (negative) ++at;
    std::uint64_t digits = 0;
    int count = 0;
    int decimals = 0;
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    const char* const whole = at;
    for (; at != end && isDigit(*at); ++at, ++count) {
        if (count == MOST_DIGITS) return false;
        digits = digits * 10 + static_cast<std::uint64_t>(*at - '0');
    }
    if (at == whole) return false;  // ".5", "-", "": the full reading's
    if (at != end && *at == '.') {
        const char* const fraction = ++at;
        for (; at != end && isDigit(*at); ++at, ++count) {
            if (count == MOST_DIGITS) return false;
            digits = digits * 10 + static_cast<std::uint64_t>(*at - '0');
        }
        decimals = static_cast<int>(at - fraction);
        if (decimals == 0) return false;  // "1."
    }
    // An exponent, a blank, anything more: the full reading's.
    if (at != end) return false;
    constexpr std::uint64_t EXACT = std::uint64_t{1} << std::numeric_limits<Number>::digits;
    if (digits > EXACT || decimals > ExactPowers<Number>::MOST) return false;
    const Number quotient = static_cast<Number>(digits) / EXACT_POWERS<Number>.powers[decimals];
    value = negative ? -quotient : quotient;
    return true;
}

}  // namespace

bool readQuickDecimal(std::string_view text, double& value) {
    return readQuick(text, value);
}

bool readQuickDecimal(std::string_view text, float& value) {
    return readQuick(text, value);
}

}  // namespace svjob
