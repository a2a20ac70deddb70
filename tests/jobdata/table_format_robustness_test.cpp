// Bad input for the table files' pure parts: random and damaged table
// files and name patterns. Every case is seeded, so a failure repeats exactly.
#include <gtest/gtest.h>

#include <limits>
#include <regex>
#include <string>
#include <vector>

#include "jobdata/table_format_name.h"
#include "jobdata/table_format_types.h"
#include "tests/support/random_tables.h"

namespace {

using kyt::TableRow;
using testjob::escaped;
using testjob::Format;
using testjob::FORMATS;
using testjob::pick;
using testjob::randomTable;
using testjob::randomText;
using testjob::Rng;
using testjob::Table;

// Decoding either gives rows of the declared types that go through the
// format again unchanged, or a reason.
void expectSoundDecode(const Format& f, const std::string& bytes, const std::vector<int>& types) {
    std::vector<TableRow> rows;
    std::string error;
    if (!f.decode(bytes, types, rows, error)) {
        ASSERT_FALSE(error.empty()) << f.name << ": " << escaped(bytes);
        return;
    }
    ASSERT_LE(rows.size(), static_cast<std::size_t>(MAX_TABLE_ROWS));
    for (const TableRow& row : rows) ASSERT_EQ(row.size(), types.size()) << escaped(bytes);
    std::vector<TableRow> again;
    const std::string reencoded = f.encode(types, rows);
    ASSERT_TRUE(f.decode(reencoded, types, again, error)) << f.name << ": " << error;
    ASSERT_TRUE(testjob::sameRows(rows, again, types)) << f.name << ": " << escaped(bytes);
}

TEST(TableFormatRobustness, DamagedFilesDecodeSoundlyOrAreRefused) {
    Rng rng(2001);
    int refused = 0, decoded = 0;
    for (int i = 0; i < 3000; ++i) {
        const Table t = randomTable(rng);
        const Format& f = FORMATS[i % 2];
        const std::string damaged = testjob::mutate(rng, f.encode(t.types, t.rows));
        // Read with the table's own types, and now and then with others.
        const std::vector<int> types = pick(rng, 0, 3) ? t.types : randomTable(rng).types;
        std::vector<TableRow> rows;
        std::string error;
        (f.decode(damaged, types, rows, error) ? decoded : refused)++;
        expectSoundDecode(f, damaged, types);
        expectSoundDecode(FORMATS[1 - i % 2], damaged, types);
    }
    // Both outcomes are met, so the checks above looked at both.
    EXPECT_GT(refused, 1000);
    EXPECT_GT(decoded, 30);
}

TEST(TableFormatRobustness, EveryCutOfAValidFileIsRefused) {
    Rng rng(2002);
    for (int i = 0; i < 200; ++i) {
        const Table t = randomTable(rng);
        for (const Format& f : FORMATS) {
            const std::string whole = f.encode(t.types, t.rows);
            for (std::size_t len = 0; len < whole.size(); ++len) {
                std::vector<TableRow> rows;
                std::string error;
                ASSERT_FALSE(f.decode(whole.substr(0, len), t.types, rows, error))
                    << f.name << " cut at " << len << " of " << escaped(whole);
            }
        }
    }
}

TEST(TableFormatRobustness, RandomBytesAfterAValidStartNeverCrash) {
    Rng rng(2003);
    const std::string starts[] = {"", "KYTB", std::string("KYTB\x01\x00\x02\x00\x05\x08", 10),
                                  "KYTABLES ascii 1\ncolumns 2 double unsigned\nrows "};
    const std::string alphabet = std::string("0123456789 \n-.einfa\x05\x08\xff") + '\0';
    for (int i = 0; i < 3000; ++i) {
        const std::string bytes = starts[i % 4] + randomText(rng, alphabet, 60);
        const std::vector<int> types =
            i % 3 ? std::vector<int>{COL_DOUBLE, COL_UNSIGNED} : randomTable(rng).types;
        for (const Format& f : FORMATS) expectSoundDecode(f, bytes, types);
    }
}

// ----------------------------------------------------------- file names

// The patterns the name rule lets through, written out independently: one
// "%[-+ 0]*digits{0,2}(.digits{0,2})?l?[di]" among literal text and "%%".
bool matchesSafeForm(const std::string& pattern) {
    if (pattern.find('\0') != std::string::npos) return false;
    static const std::regex form("([^%]|%%)*%[-+ 0]*[0-9]{0,2}(\\.[0-9]{0,2})?l?[di]([^%]|%%)*",
                                 std::regex::extended);
    return std::regex_match(pattern, form);
}

TEST(NamePatternRobustness, OnlyCheckedPatternsReachPrintfAndNamesStayPlain) {
    Rng rng(3001);
    const std::string alphabet = std::string("%%%%dddilllhsnxf*-+ 0123456789./ab") + '\0';
    const int numbers[] = {
        0, 7, -7, 999, std::numeric_limits<int>::max(), std::numeric_limits<int>::min()};
    int safe = 0;
    for (int i = 0; i < 5000; ++i) {
        const std::string pattern = randomText(rng, alphabet, 12);
        const bool isSafe = kyt::namePatternIsSafe(pattern);
        ASSERT_EQ(isSafe, matchesSafeForm(pattern)) << escaped(pattern);
        safe += isSafe;
        const int number = numbers[i % 6];
        const std::string name = kyt::formatTableName(pattern, number);
        // As a C string, since that is how the name reaches the file system.
        const std::string cName = name.c_str();
        ASSERT_EQ(cName, name) << "a NUL in the name of " << escaped(pattern);
        ASSERT_FALSE(name.empty()) << escaped(pattern);
        ASSERT_NE(name, ".") << escaped(pattern);
        ASSERT_NE(name, "..") << escaped(pattern);
        ASSERT_EQ(name.find('/'), std::string::npos) << escaped(pattern) << " gave " << name;
        if (!isSafe) {
            std::string fallback;
            for (char c : pattern) {
                if (c != '%' && c != '/' && c != '\0') fallback += c;
            }
            ASSERT_EQ(name, fallback + std::to_string(number)) << escaped(pattern);
        }
    }
    EXPECT_GT(safe, 50);
}

}  // namespace
