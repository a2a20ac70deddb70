// Every form of the CRC-32 this processor runs (its folds and the tables
// alone) against the tables: stretches of every length about the folds'
// steps, at every alignment, after any running value, megabytes long, and
// a piece at a time as the history's readers check a file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "jobdata/crc32.h"

#if defined(__aarch64__) && defined(__linux__)
#include <sys/auxv.h>
#endif

namespace {

const std::size_t TABLES = kyt::crc32FormCount() - 1;

std::string randomBytes(std::size_t size, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& b : bytes) b = static_cast<char>(random());
    return bytes;
}

TEST(Crc32Forms, TheTablesComeLastAndCrc32UsesTheFirst) {
    EXPECT_STREQ(kyt::crc32FormName(TABLES), "tables");
    const std::string bytes = randomBytes(100000, 5);
    EXPECT_EQ(kyt::crc32InForm(TABLES, 0, bytes), kyt::crc32Portable(bytes));
    EXPECT_EQ(kyt::crc32(bytes), kyt::crc32InForm(0, 0, bytes));
    EXPECT_EQ(kyt::crc32InForm(0, 0, "123456789"), 0xCBF43926u);
}

// The forms listed against what the processor says, asked another way (on
// x86-64 through the compiler's own cpuid and XCR0 look-up): the widest
// first, each only where it can run.
TEST(Crc32Forms, TheFoldsFollowWhatTheProcessorHas) {
    std::vector<std::string> want;
#if defined(__x86_64__) && defined(__GNUC__)
    if (__builtin_cpu_supports("vpclmulqdq") && __builtin_cpu_supports("avx512f")) {
        want.push_back("512-bit carry-less products");
    }
    if (__builtin_cpu_supports("vpclmulqdq") && __builtin_cpu_supports("avx2")) {
        want.push_back("256-bit carry-less products");
    }
    if (__builtin_cpu_supports("pclmul")) want.push_back("128-bit carry-less products");
#elif defined(__aarch64__) && defined(__linux__) && !defined(__AARCH64EB__)
    if ((getauxval(AT_HWCAP) & HWCAP_CRC32) != 0) want.push_back("CRC32 instructions");
#else
    GTEST_SKIP() << "no folds are built for this processor";
#endif
    want.push_back("tables");
    std::vector<std::string> forms;
    for (std::size_t form = 0; form < kyt::crc32FormCount(); ++form) {
        forms.push_back(kyt::crc32FormName(form));
    }
    EXPECT_EQ(forms, want);
}

// Every length up to 1,400 from each of four starts, so that each form's
// thresholds (64 and 256 bytes), its wide steps (64, 128 and 256 bytes),
// its 16-byte steps and the tails the tables take are all met at several
// alignments; after a random running value.
TEST(Crc32Forms, EveryFormEqualsTheTablesForEveryShortLength) {
    const std::string bytes = randomBytes(1500, 11);
    std::mt19937 random(12);
    for (std::size_t form = 0; form < TABLES; ++form) {
        for (std::size_t start = 0; start < 4; ++start) {
            for (std::size_t length = 0; length <= 1400; ++length) {
                const std::string_view part = std::string_view(bytes).substr(start * 13, length);
                const std::uint32_t previous = random();
                ASSERT_EQ(kyt::crc32InForm(form, previous, part),
                          kyt::crc32InForm(TABLES, previous, part))
                    << kyt::crc32FormName(form) << " start " << start * 13 << " length " << length;
            }
        }
    }
}

TEST(Crc32Forms, EveryFormEqualsTheTablesOnRandomStretches) {
    const std::string bytes = randomBytes(9000, 21);
    std::mt19937 random(22);
    for (std::size_t form = 0; form < TABLES; ++form) {
        for (int n = 0; n < 3000; ++n) {
            const std::size_t start = random() % 64;
            const std::size_t length = random() % (bytes.size() - start + 1);
            const std::uint32_t previous = n % 3 == 0 ? 0 : random();
            const std::string_view part = std::string_view(bytes).substr(start, length);
            ASSERT_EQ(kyt::crc32InForm(form, previous, part),
                      kyt::crc32InForm(TABLES, previous, part))
                << kyt::crc32FormName(form) << " start " << start << " length " << length;
        }
    }
}

// Megabytes of random bytes, of zeros and of ones (where a fold's products
// cancel or saturate), at odd lengths and alignments.
TEST(Crc32Forms, EveryFormEqualsTheTablesOnMegabytes) {
    const std::string random = randomBytes(3 * 1024 * 1024 + 77, 31);
    const std::string zeros(2 * 1024 * 1024 + 5, '\0');
    const std::string ones(1024 * 1024 + 333, '\xFF');
    for (const std::string* bytes : {&random, &zeros, &ones}) {
        for (const std::size_t start : {std::size_t{0}, std::size_t{7}, std::size_t{40}}) {
            const std::string_view part = std::string_view(*bytes).substr(start);
            const std::uint32_t want = kyt::crc32InForm(TABLES, 0x12345678u, part);
            for (std::size_t form = 0; form < TABLES; ++form) {
                ASSERT_EQ(kyt::crc32InForm(form, 0x12345678u, part), want)
                    << kyt::crc32FormName(form) << " size " << part.size();
            }
        }
    }
}

// A stretch checked a piece at a time, each piece in a form picked at
// random and the pieces of any length (empty, shorter than a fold, many
// folds long), gives the CRC of the whole.
TEST(Crc32Forms, PiecesInAnyFormsGiveTheCrcOfTheWhole) {
    const std::string bytes = randomBytes(200000, 41);
    const std::uint32_t whole = kyt::crc32InForm(TABLES, 0, bytes);
    std::mt19937 random(42);
    for (int n = 0; n < 60; ++n) {
        const std::size_t longest = n % 2 == 0 ? 600 : 40000;
        std::uint32_t c = 0;
        for (std::size_t at = 0; at < bytes.size();) {
            const std::size_t length = std::min<std::size_t>(random() % longest, bytes.size() - at);
            const std::size_t form = random() % kyt::crc32FormCount();
            c = kyt::crc32InForm(form, c, std::string_view(bytes).substr(at, length));
            at += length;
        }
        ASSERT_EQ(c, whole) << n;
    }
}

}  // namespace
