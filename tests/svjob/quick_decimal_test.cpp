// The quick reading of decimals against the full one: wherever it takes a
// text, the very bits std::from_chars gives, on many random texts of the
// forms a point file holds and of others near them.
#include "svjob/quick_decimal.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

#include "svjob/number_text.h"

namespace {

// Counts the texts the quick reading took; fails where it differs from the
// full reading.
struct Taken {
    int doubles = 0;
    int floats = 0;
};

void expectAsTheFullReading(const std::string& text, Taken& taken) {
    double quick = 0.0, full = 0.0;
    if (svjob::readQuickDecimal(text, quick)) {
        ++taken.doubles;
        ASSERT_TRUE(svjob::readFiniteDouble(text, full)) << text;
        ASSERT_EQ(std::bit_cast<std::uint64_t>(quick), std::bit_cast<std::uint64_t>(full)) << text;
    }
    float quickSingle = 0.0f, fullSingle = 0.0f;
    if (svjob::readQuickDecimal(text, quickSingle)) {
        ++taken.floats;
        ASSERT_TRUE(svjob::readFiniteFloat(text, fullSingle)) << text;
        ASSERT_EQ(std::bit_cast<std::uint32_t>(quickSingle),
                  std::bit_cast<std::uint32_t>(fullSingle))
            << text;
    }
}

TEST(QuickDecimal, TakesOnlyWhatItReadsExactlyAsTheFullReading) {
    const struct {
        const char* text;
        bool asDouble;
        bool asFloat;
    } cases[] = {
        {"2261.898", true, true},
        {"-16.235", true, true},
        {"0", true, true},
        {"-0", true, true},
        {"-0.000", true, true},
        {"007.50", true, true},
        {"9007199254740992", true, false},  // 2^53
        {"9007199254740993", false, false},
        {"16777216", true, true},  // 2^24
        {"16777217", true, false},
        {"0.0000000001", true, true},  // ten decimals
        {"0.00000000001", true, false},
        {"1.0000000000000000000000", false, false},  // 23 digits
        {"1234567890123456789", false, false},       // 19 digits, beyond 2^53
        {"", false, false},
        {"-", false, false},
        {".5", false, false},
        {"1.", false, false},
        {"+1", false, false},
        {"1e5", false, false},
        {" 1", false, false},
        {"1 ", false, false},
        {"1.2.3", false, false},
        {"nan", false, false},
        {"--1", false, false},
    };
    for (const auto& c : cases) {
        double value = 0.0;
        float single = 0.0f;
        EXPECT_EQ(svjob::readQuickDecimal(c.text, value), c.asDouble) << c.text;
        EXPECT_EQ(svjob::readQuickDecimal(c.text, single), c.asFloat) << c.text;
        Taken taken;
        expectAsTheFullReading(c.text, taken);
    }
    double negativeZero = 1.0;
    ASSERT_TRUE(svjob::readQuickDecimal("-0.0", negativeZero));
    EXPECT_TRUE(std::signbit(negativeZero));
}

TEST(QuickDecimal, RandomTextsReadAsTheFullReadingReadsThem) {
    std::mt19937_64 rng(5150);
    Taken taken;
    // Texts of the characters numbers are made of, in any order.
    const std::string alphabet = "0123456789012345678901234567890123456789.-+eE ";
    for (int i = 0; i < 200000; ++i) {
        std::string text(rng() % 24, ' ');
        for (char& c : text) c = alphabet[rng() % alphabet.size()];
        expectAsTheFullReading(text, taken);
        if (HasFatalFailure()) return;
    }
    // Decimals as surveys write them, and near the bounds of the quick form.
    for (int i = 0; i < 200000; ++i) {
        std::string text = rng() % 4 == 0 ? "-" : "";
        const int whole = static_cast<int>(rng() % 17);
        const int decimals = static_cast<int>(rng() % 24);
        for (int d = 0; d < whole + 1; ++d) text += static_cast<char>('0' + rng() % 10);
        if (decimals > 0) text += ".";
        for (int d = 0; d < decimals; ++d) text += static_cast<char>('0' + rng() % 10);
        expectAsTheFullReading(text, taken);
        if (HasFatalFailure()) return;
    }
    // The shortest texts of random doubles and floats, and fixed decimals.
    for (int i = 0; i < 200000; ++i) {
        const double value =
            std::ldexp(static_cast<double>(rng() >> 11), -static_cast<int>(rng() % 64));
        char fixed[64];
        std::snprintf(fixed, sizeof fixed, "%.*f", static_cast<int>(rng() % 12), value);
        expectAsTheFullReading(fixed, taken);
        expectAsTheFullReading(svjob::doubleText(value), taken);
        expectAsTheFullReading(svjob::floatText(static_cast<float>(value)), taken);
        if (HasFatalFailure()) return;
    }
    // Most texts of the usual forms are taken: the quick reading is tested.
    EXPECT_GT(taken.doubles, 300000);
    EXPECT_GT(taken.floats, 150000);
}

}  // namespace
