// Shortest round-trip number texts and their strict readers.
#include "svjob/number_text.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace svjob {
namespace {

// Products of a double's mantissa and a power of ten: up to 2^55 * 10^19.
__extension__ typedef unsigned __int128 Wide;

struct PowersOfTen {
    std::uint64_t value[20];
    constexpr PowersOfTen() : value() {
        std::uint64_t power = 1;
        for (std::uint64_t& p : value) {
            p = power;
            power *= 10;
        }
    }
};
constexpr PowersOfTen POWERS_OF_TEN;

// IEEE 754 binary64 and binary32: a normal value is mantissa * 2^(biased
// exponent - BIAS), the mantissa with its leading bit. The quick forms
// cover values from 2^-LEAST_BELOW_ONE up, where a quarter of the last
// place times the power of ten that resolves it fits the Product.
template <typename Number>
struct Binary;
template <>
struct Binary<double> {
    using Bits = std::uint64_t;
    using Product = Wide;
    static constexpr int FRACTION_BITS = 52, BIAS = 1075, EXPONENT_MASK = 0x7ff;
    static constexpr int LEAST_BELOW_ONE = 11, MOST_DECIMALS = 19;
};
template <>
struct Binary<float> {
    using Bits = std::uint32_t;
    using Product = std::uint64_t;
    static constexpr int FRACTION_BITS = 23, BIAS = 150, EXPONENT_MASK = 0xff;
    static constexpr int LEAST_BELOW_ONE = 13, MOST_DECIMALS = 11;
};

// Room the quick forms ask for: their texts are 24 characters at most, and
// they write a little beyond them.
constexpr std::ptrdiff_t QUICK_ROOM = 48;

// Twenty characters copied from `from` to `at`, more than a quick text
// needs of them: one fixed copy, where a copy of the exact count would be a
// call. The writer then moves on by the count it needed.
void putTwenty(char* at, const char* from) {
    std::memcpy(at, from, 20);
}

constexpr char DIGIT_PAIRS[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The four digits of n < 10^4 at `at`, with leading zeros.
void putFour(char* at, std::uint32_t n) {
    std::memcpy(at, DIGIT_PAIRS + 2 * (n / 100), 2);
    std::memcpy(at + 2, DIGIT_PAIRS + 2 * (n % 100), 2);
}

void putEight(char* at, std::uint32_t n) {
    putFour(at, n / 10000);
    putFour(at + 4, n % 10000);
}

// The decimal digits of n, no leading zeros, ending at `end`; at least
// the 8 places before it are written (zeros before the digits), and the 20
// after it must be there to be read by putTwenty. Returns where they start.
// In independent pieces of eight digits, not a digit at a time.
inline char* digitsBefore(char* end, std::uint64_t n) {
    constexpr std::uint64_t EIGHT = 100000000;
    if (n < EIGHT) {
        putEight(end - 8, static_cast<std::uint32_t>(n));
    } else {
        putEight(end - 8, static_cast<std::uint32_t>(n % EIGHT));
        putEight(end - 16, static_cast<std::uint32_t>(n / EIGHT % EIGHT));
        putFour(end - 20, static_cast<std::uint32_t>(n / (EIGHT * EIGHT)));
    }
    // Digits of n from its bit length, corrected by one comparison.
    const int estimate = ((64 - std::countl_zero(n | 1)) * 1233) >> 12;
    const int count = estimate + 1 - ((n | 1) < POWERS_OF_TEN.value[estimate]);
    return end - count;
}

// Digits cut off a candidate while its interval [first, last] still holds
// a multiple of the power of ten cut: what was cut is kept as its leading
// digit and whether all after it are zeros, for the rounding.
struct Shortening {
    std::uint64_t digits, first, last;
    int removed = 0;
    unsigned lastCut = 0;
    bool restZero = true;

    // Cuts PLACES digits at once, by constant divisions; false, and nothing
    // cut, when the interval holds no multiple of 10^PLACES.
    template <int PLACES>
    bool shorten() {
        constexpr std::uint64_t unit = POWERS_OF_TEN.value[PLACES];
        constexpr std::uint64_t lead = unit / 10;
        const std::uint64_t shorterFirst = (first + unit - 1) / unit, shorterLast = last / unit;
        if (shorterFirst > shorterLast) return false;
        first = shorterFirst;
        last = shorterLast;
        const std::uint64_t rest = digits % unit;
        digits /= unit;
        restZero = restZero && lastCut == 0 && rest % lead == 0;
        lastCut = static_cast<unsigned>(rest / lead);
        removed += PLACES;
        return true;
    }
};

// The shortest decimal that reads back to `value`, written as to_chars
// writes it, or nullptr when the value is outside the quick range (or
// infinite, NaN, subnormal). Exact integer arithmetic: the values that read
// back as `value` lie within half a unit of its last place either side
// (the lower half is half as wide just above a power of two, and the ends
// belong to it when its mantissa is even, as reading rounds ties to even).
// At a scale 10^k where that interval is wider than one, the digits are
// shortened while a multiple of ten stays inside; of the candidates left
// the one nearest the value is taken. Then the plain to_chars form: fixed,
// or exponent form where that is shorter.
template <typename Number>
char* quickShortest(char* at, Number value) {
    using Form = Binary<Number>;
    using Bits = typename Form::Bits;
    const Bits bits = std::bit_cast<Bits>(value);
    const bool negative = (bits >> (sizeof(Bits) * 8 - 1)) != 0;
    const int biased = static_cast<int>((bits >> Form::FRACTION_BITS) & Form::EXPONENT_MASK);
    const Bits fraction = bits & ((Bits{1} << Form::FRACTION_BITS) - 1);
    if (biased == 0 && fraction == 0) {
        if (negative) *at++ = '-';
        *at++ = '0';
        return at;
    }
    const int exponent = biased - Form::BIAS;
    if (biased == 0 || exponent > 0 || exponent < -(Form::FRACTION_BITS + Form::LEAST_BELOW_ONE)) {
        return nullptr;
    }
    using Product = typename Form::Product;
    const std::uint64_t mantissa = fraction | (std::uint64_t{1} << Form::FRACTION_BITS);
    // A whole number (a chainage of 2240) is its own digits: below 2^53 no
    // other whole number reads back as it, and written out it is no longer
    // than its exponent form while it ends in fewer than five zeros.
    if (-exponent <= Form::FRACTION_BITS &&
        (mantissa & ((std::uint64_t{1} << -exponent) - 1)) == 0) {
        const std::uint64_t whole = mantissa >> -exponent;
        if (whole % 100000 != 0) {
            char buffer[40];
            std::memset(buffer + 20, 0, 20);
            const char* const text = digitsBefore(buffer + 20, whole);
            if (negative) *at++ = '-';
            putTwenty(at, text);
            return at + (buffer + 20 - text);
        }
    }
    const bool endsBelong = (mantissa & 1) == 0;
    // value * 4 * 2^-shift, in quarters of a unit of the last place; the
    // interval reaches two quarters above, two (or one) below.
    const std::uint64_t middle = mantissa * 4;
    const std::uint64_t belowSpan = fraction == 0 && biased > 1 ? 1 : 2;
    const int shift = 2 - exponent;
    const Product mask = (Product{1} << shift) - 1;
    // ceil(-exponent * log10(2)): 10^-k is less than a unit of the last place.
    int k = exponent == 0 ? 0 : ((-exponent) * 78913 >> 18) + 1;
    Product scaled = 0;
    std::uint64_t first = 0, last = 0;
    for (;; ++k) {
        if (k > Form::MOST_DECIMALS) return nullptr;
        const std::uint64_t power = POWERS_OF_TEN.value[k];
        scaled = Product{middle} * power;
        const Product low = scaled - Product{power} * belowSpan, high = scaled + Product{power} * 2;
        first = static_cast<std::uint64_t>(low >> shift);
        first += ((low & mask) != 0 || !endsBelong) ? 1 : 0;
        last = static_cast<std::uint64_t>(high >> shift);
        last -= ((high & mask) == 0 && !endsBelong) ? 1 : 0;
        // Only the narrower interval above a power of two may miss at k.
        if (first <= last) break;
    }
    // The digits of value * 10^k, shortened with the interval; what is cut
    // off decides the rounding to the nearest candidate, ties to even.
    auto digits = static_cast<std::uint64_t>(scaled >> shift);
    const Product beyond = scaled & mask, half = Product{1} << (shift - 1);
    Shortening cut{digits, first, last};
    while (cut.shorten<4>()) {
    }
    while (cut.shorten<1>()) {
    }
    digits = cut.digits;
    first = cut.first;
    last = cut.last;
    const int removed = cut.removed;
    const unsigned lastCut = cut.lastCut;
    const bool restZero = cut.restZero;
    bool up = false, tie = false;
    if (removed == 0) {
        up = beyond > half;
        tie = beyond == half;
    } else {
        tie = lastCut == 5 && restZero && beyond == 0;
        up = lastCut > 5 || (lastCut == 5 && !tie);
    }
    if (tie) up = (digits & 1) != 0;
    digits += up ? 1 : 0;
    if (digits > last) {
        --digits;
    } else if (digits < first) {
        ++digits;
    }

    char buffer[40];
    std::memset(buffer + 20, 0, 20);
    const char* const text = digitsBefore(buffer + 20, digits);
    const int count = static_cast<int>(buffer + 20 - text);
    // value = digits * 10^power; in exponent form d.ddd * 10^scientific
    // (|scientific| < 100 within the quick range).
    const int power = removed - k;
    const int scientific = count - 1 + power;
    const int scientificLength = count + (count > 1 ? 1 : 0) + 4;
    const int fixedLength = power >= 0        ? count + power
                            : scientific >= 0 ? count + 1
                                              : count + 1 - scientific;
    if (negative) *at++ = '-';
    if (scientificLength < fixedLength) {
        *at++ = text[0];
        if (count > 1) {
            *at++ = '.';
            putTwenty(at, text + 1);
            at += count - 1;
        }
        *at++ = 'e';
        *at++ = scientific < 0 ? '-' : '+';
        std::memcpy(at, DIGIT_PAIRS + 2 * std::abs(scientific), 2);
        return at + 2;
    }
    if (power >= 0) {
        putTwenty(at, text);
        std::memset(at + count, '0', 20);
        return at + count + power;
    }
    if (scientific >= 0) {
        const int whole = count + power;
        putTwenty(at, text);
        at[whole] = '.';
        putTwenty(at + whole + 1, text + whole);
        return at + count + 1;
    }
    // "0.", the zeros after the point, the digits.
    std::memset(at, '0', 20);
    at[1] = '.';
    at += 1 - scientific;
    putTwenty(at, text);
    return at + count;
}

// `value` with 0 to 3 decimals, rounded from its exact binary value, ties
// to even; nullptr beyond 2^53 (and for infinities and NaN).
char* quickFixed(char* at, double value, int decimals) {
    using Form = Binary<double>;
    if (decimals < 0 || decimals > 3) return nullptr;
    const auto bits = std::bit_cast<std::uint64_t>(value);
    const bool negative = (bits >> 63) != 0;
    const int biased = static_cast<int>((bits >> Form::FRACTION_BITS) & Form::EXPONENT_MASK);
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << Form::FRACTION_BITS) - 1);
    const int exponent = biased - Form::BIAS;
    if (biased == Form::EXPONENT_MASK || exponent > 0) return nullptr;
    const std::uint64_t unit = POWERS_OF_TEN.value[decimals];
    // value * 10^decimals = scaled * 2^-shift; a subnormal rounds to zero.
    std::uint64_t rounded = 0;
    if (biased != 0) {
        const std::uint64_t scaled = (fraction | (std::uint64_t{1} << Form::FRACTION_BITS)) * unit;
        const int shift = -exponent;
        if (shift == 0) {
            rounded = scaled;
        } else if (shift < 64) {
            rounded = scaled >> shift;
            const std::uint64_t rest = scaled & ((std::uint64_t{1} << shift) - 1);
            const std::uint64_t half = std::uint64_t{1} << (shift - 1);
            if (rest > half || (rest == half && (rounded & 1) != 0)) ++rounded;
        }
        // From 64 places down the value is below half a unit of its last
        // decimal (scaled < 2^63): it rounds to zero.
    }
    // The digits, with as many zeros before them as make one whole digit,
    // then the point before the decimals.
    char buffer[40];
    std::memset(buffer + 20, 0, 20);
    const char* text = digitsBefore(buffer + 20, rounded);
    text = std::min<const char*>(text, buffer + 20 - decimals - 1);
    const auto whole = static_cast<int>(buffer + 20 - text) - decimals;
    if (negative) *at++ = '-';
    putTwenty(at, text);
    if (decimals == 0) return at + whole;
    at[whole] = '.';
    putTwenty(at + whole + 1, text + whole);
    return at + whole + 1 + decimals;
}

template <typename Number>
char* shortestOf(char* at, char* end, Number value) {
    if (end - at >= QUICK_ROOM) {
        if (char* quick = quickShortest(at, value)) return quick;
    }
    return std::to_chars(at, end, value).ptr;
}

template <typename Number>
void appendShortest(std::string& text, Number value) {
    char buffer[64];
    text.append(buffer, shortestChars(buffer, buffer + sizeof buffer, value));
}

void appendShortest(std::string& text, long value) {
    char buffer[32];
    text.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

template <typename Number>
std::string shortestText(Number value) {
    std::string text;
    appendShortest(text, value);
    return text;
}

template <typename Number>
bool readFinite(std::string_view text, Number& value) {
    if (text.empty()) return false;
    // from_chars takes no '+' and no blanks; a leading '+' is refused too, so
    // one rule holds for every field.
    Number parsed{};
    auto result =
        std::from_chars(text.data(), text.data() + text.size(), parsed, std::chars_format::general);
    // from_chars stops at the first character it cannot use, so "1.5m" parses as 1.5 and is
    // refused only by the pointer test. "1e999" is refused by its error code.
    if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return false;
    // from_chars accepts "inf" and "nan" as numbers, so they need a test of their own.
    if (!std::isfinite(parsed)) return false;
    value = parsed;
    return true;
}

}  // namespace

char* shortestChars(char* at, char* end, double value) {
    return shortestOf(at, end, value);
}

char* shortestChars(char* at, char* end, float value) {
    return shortestOf(at, end, value);
}

char* fixedChars(char* at, char* end, double value, int decimals) {
    if (end - at >= QUICK_ROOM) {
        if (char* quick = quickFixed(at, value, decimals)) return quick;
    }
    return std::to_chars(at, end, value, std::chars_format::fixed, decimals).ptr;
}

void appendFixedText(std::string& text, double value, int decimals) {
    char buffer[400];  // the longest a double can take in fixed notation
    text.append(buffer, fixedChars(buffer, buffer + sizeof buffer, value, decimals));
}

std::string doubleText(double value) {
    return shortestText(value);
}

std::string floatText(float value) {
    return shortestText(value);
}

void appendDoubleText(std::string& text, double value) {
    appendShortest(text, value);
}

void appendFloatText(std::string& text, float value) {
    appendShortest(text, value);
}

void appendWholeText(std::string& text, long value) {
    appendShortest(text, value);
}

double floatAsDecimal(float value) {
    double decimal = static_cast<double>(value);
    if (std::isfinite(value)) readFiniteDouble(floatText(value), decimal);
    return decimal;
}

std::string countedText(std::size_t count, const char* word) {
    return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

bool readFiniteDouble(std::string_view text, double& value) {
    return readFinite(text, value);
}

bool readFiniteFloat(std::string_view text, float& value) {
    return readFinite(text, value);
}

bool readWholeNumber(std::string_view text, long low, long high, long& value) {
    if (text.empty() || text.front() == '+') return false;
    long parsed = 0;
    auto result = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return false;
    // A number too large even for long has already failed above; this test applies the caller's
    // own limits, both included.
    if (parsed < low || parsed > high) return false;
    value = parsed;
    return true;
}

}  // namespace svjob
