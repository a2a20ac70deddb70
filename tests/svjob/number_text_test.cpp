// Shortest round-trip number texts: chosen cases, and many random values
// against a plain oracle (the fewest significant digits of %.*g that read
// back to the value).
#include "svjob/number_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using svjob::doubleText;
using svjob::floatText;

TEST(NumberText, ChosenValuesHaveTheirShortestText) {
    struct Case {
        double value;
        const char* asDouble;
    };
    const Case cases[] = {
        {0.0, "0"},
        {-0.0, "-0"},
        {0.1, "0.1"},
        {1234.567, "1234.567"},
        {1e300, "1e+300"},
        {-2.5, "-2.5"},
        {20.0, "20"},
        {123456789012.25, "123456789012.25"},
        {std::numeric_limits<double>::infinity(), "inf"},
    };
    for (const Case& c : cases) EXPECT_EQ(doubleText(c.value), c.asDouble) << c.asDouble;

    // A chainage stored as the float nearest 1234.567 is 1234.5670166015625.
    const float stored = 1234.567f;
    EXPECT_EQ(static_cast<double>(stored), 1234.5670166015625);
    EXPECT_EQ(floatText(stored), "1234.567");
    EXPECT_EQ(doubleText(static_cast<double>(stored)), "1234.5670166015625");
    EXPECT_EQ(floatText(0.1f), "0.1");
    EXPECT_EQ(floatText(-0.0f), "-0");
    EXPECT_EQ(floatText(std::numeric_limits<float>::max()), "3.4028235e+38");
}

int significantDigits(const std::string& text) {
    int digits = 0;
    bool leading = true;
    for (char c : text) {
        if (c == 'e') break;
        if (c < '0' || c > '9') continue;
        if (leading && c == '0') continue;
        leading = false;
        ++digits;
    }
    // Trailing zeros of the integer part ("20") are no significant digits.
    std::string mantissa = text.substr(0, text.find('e'));
    if (mantissa.find('.') == std::string::npos) {
        for (auto it = mantissa.rbegin(); it != mantissa.rend() && *it == '0' && digits > 1; ++it) {
            --digits;
        }
    }
    return digits == 0 ? 1 : digits;
}

// The oracle: the fewest significant digits that read back exactly, in
// the %g form of that many digits.
template <typename Number>
std::string fewestDigitsText(Number value) {
    for (int digits = 1; digits <= 17; ++digits) {
        char text[64];
        std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(value));
        Number back;
        if constexpr (std::is_same_v<Number, float>) {
            back = std::strtof(text, nullptr);
        } else {
            back = std::strtod(text, nullptr);
        }
        if (back == value) return text;
    }
    return "";
}

// A text in exponent form or with a point has no more significant digits
// than the oracle's, and no text is longer than the oracle's. (A large
// whole number may be written out in full, when that is shorter.)
template <typename Number>
void expectShortest(const std::string& text, Number value) {
    const std::string oracle = fewestDigitsText(value);
    EXPECT_LE(text.size(), oracle.size()) << text << " against " << oracle;
    if (text.find_first_of(".e") != std::string::npos) {
        EXPECT_EQ(significantDigits(text), significantDigits(oracle))
            << text << " against " << oracle;
    }
}

TEST(NumberText, RandomValuesReadBackExactlyWithTheFewestDigits) {
    std::mt19937_64 rng(4711);
    for (int i = 0; i < 20000; ++i) {
        // Random bit patterns cover every exponent; survey-sized values too.
        double d = i % 2 ? std::bit_cast<double>(rng())
                         : std::ldexp(static_cast<double>(rng() >> 11), -40);
        float f =
            i % 2 ? std::bit_cast<float>(static_cast<std::uint32_t>(rng())) : static_cast<float>(d);
        if (std::isfinite(d)) {
            const std::string text = doubleText(d);
            double back = 0;
            ASSERT_TRUE(svjob::readFiniteDouble(text, back)) << text;
            ASSERT_EQ(std::bit_cast<std::uint64_t>(back), std::bit_cast<std::uint64_t>(d)) << text;
            expectShortest(text, d);
        }
        if (std::isfinite(f)) {
            const std::string text = floatText(f);
            float back = 0;
            ASSERT_TRUE(svjob::readFiniteFloat(text, back)) << text;
            ASSERT_EQ(std::bit_cast<std::uint32_t>(back), std::bit_cast<std::uint32_t>(f)) << text;
            expectShortest(text, f);
        }
    }
}

std::string textOf(const char* from, const char* to) {
    return std::string(from, static_cast<std::size_t>(to - from));
}

// The texts worked out in integers, byte for byte against std::to_chars:
// the ends of the quick range, powers of two (whose interval is narrower
// below), whole numbers just short of and at the exponent form, and many
// values in and beyond the range.
template <typename Number>
void expectAsToChars(Number value) {
    char expected[64], got[64];
    const char* const expectedEnd = std::to_chars(expected, expected + sizeof expected, value).ptr;
    const char* const gotEnd = svjob::shortestChars(got, got + sizeof got, value);
    ASSERT_EQ(textOf(got, gotEnd), textOf(expected, expectedEnd))
        << std::bit_cast<std::uint64_t>(static_cast<double>(value));
    // With too little room for the quick form the same text still comes.
    char tight[25];
    const char* const tightEnd =
        svjob::shortestChars(tight, tight + (expectedEnd - expected), value);
    ASSERT_EQ(textOf(tight, tightEnd), textOf(expected, expectedEnd));
}

TEST(NumberText, ShortestCharsWritesWhatToCharsWrites) {
    const double chosen[] = {0.0,
                             -0.0,
                             1.0,
                             0.5,
                             0x1p-11,
                             std::nextafter(0x1p-11, 0.0),
                             0x1p-12,
                             0x1p53,
                             0x1p53 - 1,
                             0x1p52 + 1,
                             0x1p52 + 0.5,
                             1e5,
                             -1e5,
                             123456.0,
                             1e4,
                             99990000.0,
                             1200000.0,
                             0.0001,
                             0.001,
                             0.00012,
                             1234.567,
                             1239.7671741628099,
                             -8.074846793831234,
                             0.1 + 0.2,
                             1.0 / 3.0,
                             9007199254740991.0,
                             4503599627370497.5,
                             5e-324,
                             std::numeric_limits<double>::max(),
                             1e22,
                             1e23};
    for (double value : chosen) {
        expectAsToChars(value);
        expectAsToChars(-value);
        expectAsToChars(static_cast<float>(value));
        expectAsToChars(std::nextafter(value, HUGE_VAL));
    }
    const float floats[] = {0x1p-13f,       std::nextafter(0x1p-13f, 0.0f),
                            0x1p24f,        0x1p24f - 1,
                            0x1p23f + 0.5f, 2240.0f,
                            10.479007f,     100000.0f,
                            1e-8f,          3e7f};
    for (float value : floats) {
        expectAsToChars(value);
        expectAsToChars(-value);
    }
    std::mt19937_64 rng(20270103);
    for (int i = 0; i < 200000; ++i) {
        // Any mantissa at exponents in, around and beyond the quick range;
        // and decimals of a few digits, as surveys record them.
        const double mantissa = std::bit_cast<double>((rng() >> 12) | 0x3ff0000000000000ULL);
        const double value = std::ldexp(mantissa, static_cast<int>(rng() % 100) - 70);
        expectAsToChars(value);
        expectAsToChars(static_cast<float>(value));
        const double decimal = static_cast<double>(rng() % 100000000) /
                               std::pow(10.0, static_cast<double>(rng() % 10));
        expectAsToChars(decimal);
        expectAsToChars(static_cast<float>(decimal));
    }
}

// Fixed decimals, byte for byte against std::to_chars: exact ties go to the
// even digit, a small negative value keeps its sign.
TEST(NumberText, FixedTextRoundsAsToCharsDoes) {
    struct Case {
        double value;
        int decimals;
        const char* text;
    };
    const Case cases[] = {
        {0.125, 2, "0.12"},
        {0.375, 2, "0.38"},
        {2.5, 0, "2"},
        {3.5, 0, "4"},
        {-0.001, 2, "-0.00"},
        {-0.0, 2, "-0.00"},
        {0.0, 0, "0"},
        {1e-320, 3, "0.000"},
        {126.685, 2, "126.69"},
        {0.0625, 3, "0.062"},
        {99.995, 2, "100.00"},
        {0x1p53, 2, "9007199254740992.00"},
        {0x1p60, 1, "1152921504606846976.0"},
    };
    for (const Case& c : cases) {
        std::string text;
        svjob::appendFixedText(text, c.value, c.decimals);
        EXPECT_EQ(text, c.text) << c.value;
    }
    const double others[] = {std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::quiet_NaN(), 1e300, 5e-324};
    std::mt19937_64 rng(3);
    std::vector<double> values(std::begin(others), std::end(others));
    for (int i = 0; i < 100000; ++i) {
        const double mantissa = std::bit_cast<double>((rng() >> 12) | 0x3ff0000000000000ULL);
        values.push_back(std::ldexp(mantissa, static_cast<int>(rng() % 90) - 60));
        // Eighths and thousandths and a half: ties and near ties.
        values.push_back(static_cast<double>(rng() % 100000) / 8.0);
        values.push_back(-static_cast<double>(rng() % 1000000) / 1000.0 - 0.0005);
    }
    for (double value : values) {
        for (int decimals = 0; decimals <= 4; ++decimals) {
            char expected[400];
            const char* const end = std::to_chars(expected, expected + sizeof expected, value,
                                                  std::chars_format::fixed, decimals)
                                        .ptr;
            std::string text;
            svjob::appendFixedText(text, value, decimals);
            ASSERT_EQ(text, textOf(expected, end)) << value << " " << decimals;
        }
    }
}

TEST(NumberText, OnlyWholeFiniteNumbersAreRead) {
    const char* refused[] = {"",    " 1",    "1 ",   "+1", "1,5", "inf", "-inf",
                             "nan", "1e999", "0x10", "1e", "--1", "abc", "1.2.3"};
    for (const char* text : refused) {
        double d = 7;
        float f = 7;
        EXPECT_FALSE(svjob::readFiniteDouble(text, d)) << '"' << text << '"';
        EXPECT_FALSE(svjob::readFiniteFloat(text, f)) << '"' << text << '"';
        EXPECT_EQ(d, 7);
    }
    // Beyond the float range but within the double range.
    float f = 0;
    EXPECT_FALSE(svjob::readFiniteFloat("1e39", f));
    double d = 0;
    EXPECT_TRUE(svjob::readFiniteDouble("1e39", d));
    // A float is read to the nearest float directly: through a double this
    // text would round twice and land one step off.
    EXPECT_TRUE(svjob::readFiniteFloat("1.00000005960464477550", f));
    EXPECT_EQ(f, std::nextafter(1.0f, 2.0f));
}

TEST(NumberText, WholeNumbersWithinTheirRange) {
    struct Case {
        const char* text;
        long low, high;
        bool ok;
        long value;
    };
    const Case cases[] = {
        {"0", 0, 65535, true, 0},
        {"65535", 0, 65535, true, 65535},
        {"65536", 0, 65535, false, 0},
        {"-1", 0, 65535, false, 0},
        {"-32768", -32768, 32767, true, -32768},
        {"007", 0, 65535, true, 7},
        {"+7", 0, 65535, false, 0},
        {"7.0", 0, 65535, false, 0},
        {"", 0, 65535, false, 0},
        {"99999999999999999999", 0, 65535, false, 0},
    };
    for (const Case& c : cases) {
        long value = -5;
        EXPECT_EQ(svjob::readWholeNumber(c.text, c.low, c.high, value), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

}  // namespace
