// The two table file formats as bytes: exact texts and bytes of a small
// table, round trips of awkward values, and every kind of damage refused.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "jobdata/crc32.h"
#include "jobdata/table_format_ascii.h"
#include "jobdata/table_format_binary.h"
#include "jobdata/table_format_types.h"

namespace {

using kyt::TableCell;
using kyt::TableRow;

TableCell d(double v) {
    return TableCell{v, 0};
}
TableCell u(std::uint16_t v) {
    return TableCell{0.0, v};
}

// In the binary form a row takes 8 + 2 + 8 = 18 bytes after a 15-byte header, so the doubles start
// at odd offsets and a decoder cannot count on alignment.
const std::vector<int> DUD = {COL_DOUBLE, COL_UNSIGNED, COL_DOUBLE};

std::string bytesOf(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s += static_cast<char>(v);
    return s;
}

// The little-endian CRC of the bytes, appended.
std::string sealed(std::string body) {
    // The CRC is taken before the loop lengthens body. The low byte goes first, so 0x3AD021A0 is
    // appended as A0 21 D0 3A.
    std::uint32_t c = kyt::crc32(body);
    for (int i = 0; i < 4; ++i) body += static_cast<char>((c >> (8 * i)) & 0xFFu);
    return body;
}

// Comparing bits tells -0.0 from 0.0, which == takes for equal, and finds a NaN equal to its own
// copy, which == does not.
bool sameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(Crc32, KnownCheckValues) {
    EXPECT_EQ(kyt::crc32("123456789"), 0xCBF43926u);
    EXPECT_EQ(kyt::crc32(""), 0u);
    // The length 1 is needed: without it the literal would end at its NUL and give an empty
    // string, whose CRC is 0.
    EXPECT_EQ(kyt::crc32(std::string("\0", 1)), 0xD202EF8Du);
}

// The CRC bit by bit, as the polynomial defines it: the oracle of the
// eight-bytes-at-a-time form.
std::uint32_t bitwiseCrc32(const std::string& bytes) {
    // Starting from all ones makes leading zero bytes count; from 0 they would leave the register
    // at 0, and any number of them would give the same CRC.
    std::uint32_t c = 0xFFFFFFFFu;
    for (unsigned char byte : bytes) {
        c ^= byte;
        // Bits go low end first: the bit shifted out decides whether the reversed polynomial
        // 0xEDB88320 is mixed in.
        for (int k = 0; k < 8; ++k) c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return c ^ 0xFFFFFFFFu;
}

TEST(Crc32, EqualsTheBitwiseCrcForEveryLengthAndOffset) {
    std::mt19937 random(20261220);
    std::string bytes(720, '\0');
    for (char& b : bytes) b = static_cast<char>(random());
    // Every length from 0 to 700 and every start within sixteen bytes, so
    // each tail after the 64-byte folds and the 16-byte ones, and each
    // alignment of the eight-byte steps, is met; by both forms.
    for (std::size_t start = 0; start < 16; ++start) {
        for (std::size_t length = 0; start + length <= 700; ++length) {
            const std::string part = bytes.substr(start, length);
            const std::uint32_t want = bitwiseCrc32(part);
            ASSERT_EQ(kyt::crc32(part), want) << start << " " << length;
            ASSERT_EQ(kyt::crc32Portable(part), want) << start << " " << length;
        }
    }
}

TEST(Crc32, EqualsTheBitwiseCrcOfLongRandomBuffers) {
    std::mt19937 random(77);
    for (int n = 0; n < 40; ++n) {
        std::string bytes(random() % 200000, '\0');
        for (char& b : bytes) b = static_cast<char>(random());
        // Every fourth buffer is all one byte: zeros for n = 0, 8, 16 and so on, 0xFF for n = 4,
        // 12, 20 and so on.
        if (n % 4 == 0) bytes.assign(bytes.size(), n % 8 == 0 ? '\0' : '\xFF');
        ASSERT_EQ(kyt::crc32(bytes), bitwiseCrc32(bytes)) << bytes.size();
    }
}

// A stretch checked a piece at a time, cut anywhere (inside a fold, at
// its tail, into empty pieces), gives the CRC of the whole.
TEST(Crc32, APieceAtATimeGivesTheCrcOfTheWhole) {
    std::mt19937 random(1703);
    std::string bytes(5000, '\0');
    for (char& b : bytes) b = static_cast<char>(random());
    const std::uint32_t whole = bitwiseCrc32(bytes);
    for (int n = 0; n < 200; ++n) {
        // 0 is the CRC of nothing and so the right start; each call takes the finished CRC of the
        // bytes before and returns that of the bytes so far.
        std::uint32_t c = 0;
        for (std::size_t at = 0; at < bytes.size();) {
            // A length of 0 is possible and leaves at where it is: the empty piece must not change
            // c, and the loop tries again. The minimum keeps the last piece inside the 5000 bytes.
            const std::size_t length = std::min<std::size_t>(random() % 300, bytes.size() - at);
            c = kyt::crc32(c, std::string_view(bytes).substr(at, length));
            at += length;
        }
        ASSERT_EQ(c, whole) << n;
    }
}

TEST(AsciiFormat, ExactTextOfASmallTable) {
    // Each double is written in a short form that reads back the same: 0.1 stays 0.1, 1e300 takes
    // an exponent and -0.0 keeps its sign.
    std::vector<TableRow> rows = {{d(0.1), u(7), d(-0.0)}, {d(1e300), u(65535), d(1234.567)}};
    EXPECT_EQ(kyt::encodeAscii(DUD, rows),
              "KYTABLES ascii 1\n"
              "columns 3 double unsigned double\n"
              "rows 2\n"
              "0.1 7 -0\n"
              "1e+300 65535 1234.567\n");
    EXPECT_EQ(kyt::encodeAscii({COL_DOUBLE}, {}), "KYTABLES ascii 1\ncolumns 1 double\nrows 0\n");
}

TEST(BinaryFormat, ExactBytesOfASmallTable) {
    // The 14-byte header is the magic, version and column count in two bytes each, one byte for
    // each type and a four-byte row count, low bytes first. Two rows of 8 + 2 bytes and the
    // checksum make 38.
    std::vector<TableRow> rows = {{d(1.5), u(7)}, {d(-2.0), u(65535)}};
    // clang-format off
    std::string expected = bytesOf({'K', 'Y', 'T', 'B', 1, 0, 2, 0, 5, 8, 2, 0, 0, 0,
                                    0, 0, 0, 0, 0, 0, 0xF8, 0x3F, 7, 0,     // 1.5, 7
                                    0, 0, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0xFF,  // -2, 65535
                                    0xA0, 0x21, 0xD0, 0x3A});               // CRC-32
    // clang-format on
    EXPECT_EQ(kyt::encodeBinary({COL_DOUBLE, COL_UNSIGNED}, rows), expected);
}

// Values that a careless writer would change on the way.
std::vector<TableRow> awkwardRows() {
    const double inf = std::numeric_limits<double>::infinity();
    const double values[] = {
        0.1,  1e300,   -0.0, 1234.567, 5e-324, 2.2250738585072014e-308, 1.0 / 3, -1e-15,
        1e15, DBL_MAX, inf,  -inf,     0.0,    123456789.123456789,     -1e22,   4.35};
    const std::uint16_t counts[] = {0, 65535, 1, 32768};
    std::vector<TableRow> rows;
    for (size_t i = 0; i < std::size(values); ++i) {
        // The third column takes the negated value, so both signs of each are met, and the 16 rows
        // use each of the four counts four times.
        rows.push_back({d(values[i]), u(counts[i % 4]), d(-values[i])});
    }
    return rows;
}

// For tables laid out as DUD: cells 0 and 2 are doubles, cell 1 a count. A wrong number of rows
// ends the check before a missing row is indexed.
void expectSameRows(const std::vector<TableRow>& got, const std::vector<TableRow>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t r = 0; r < want.size(); ++r) {
        EXPECT_TRUE(sameBits(got[r][0].d, want[r][0].d)) << "row " << r << ": " << got[r][0].d;
        EXPECT_EQ(got[r][1].u, want[r][1].u) << "row " << r;
        EXPECT_TRUE(sameBits(got[r][2].d, want[r][2].d)) << "row " << r << ": " << got[r][2].d;
    }
}

TEST(TableFormats, RoundTripKeepsEveryBit) {
    const std::vector<TableRow> rows = awkwardRows();
    std::vector<TableRow> back;
    std::string error;
    ASSERT_TRUE(kyt::decodeAscii(kyt::encodeAscii(DUD, rows), DUD, back, error)) << error;
    expectSameRows(back, rows);
    back.clear();
    ASSERT_TRUE(kyt::decodeBinary(kyt::encodeBinary(DUD, rows), DUD, back, error)) << error;
    expectSameRows(back, rows);
}

TEST(TableFormats, NanSurvivesBothFormats) {
    // The text keeps no more of a NaN than its sign, so the sign is compared below and not the
    // bits.
    const std::vector<TableRow> rows = {{d(std::nan("")), u(1), d(-std::nan(""))}};
    std::string text = kyt::encodeAscii(DUD, rows);
    EXPECT_NE(text.find("\nnan 1 -nan\n"), std::string::npos) << text;
    for (const std::string& bytes : {text, kyt::encodeBinary(DUD, rows)}) {
        std::vector<TableRow> back;
        std::string error;
        // The text is taken by decodeAscii; the binary bytes are refused there and go on to
        // decodeBinary, so one loop serves both.
        ASSERT_TRUE(kyt::decodeAscii(bytes, DUD, back, error) ||
                    kyt::decodeBinary(bytes, DUD, back, error));
        EXPECT_TRUE(std::isnan(back[0][0].d) && !std::signbit(back[0][0].d));
        EXPECT_TRUE(std::isnan(back[0][2].d) && std::signbit(back[0][2].d));
    }
}

TEST(AsciiFormat, CrLfLinesAreAccepted) {
    std::vector<TableRow> rows;
    std::string error;
    ASSERT_TRUE(
        kyt::decodeAscii("KYTABLES ascii 1\r\ncolumns 3 double unsigned double\r\n"
                         "rows 2\r\n1.5 7 -2\r\n0 65535 1e-3\r\n",
                         DUD, rows, error))
        << error;
    // The values need not be spelled as encodeAscii would write them either: 1e-3 reads as 0.001.
    expectSameRows(rows, {{d(1.5), u(7), d(-2)}, {d(0), u(65535), d(0.001)}});
}

TEST(AsciiFormat, DamagedTextsAreRefused) {
    const std::string head = "KYTABLES ascii 1\ncolumns 3 double unsigned double\n";
    // 65536 is one more than an unsigned cell holds, and 1e999 overflows a double and is refused,
    // not read as infinity, though an infinity that was written as such is accepted.
    const char* const damaged[] = {
        "",
        "KYTABLES ascii 2\ncolumns 3 double unsigned double\nrows 0\n",
        "KYTB",
        "KYTABLES ascii 1\ncolumns 2 double unsigned\nrows 0\n",                // too few
        "KYTABLES ascii 1\ncolumns 3 double double double\nrows 0\n",           // wrong type
        "KYTABLES ascii 1\ncolumns 4 double unsigned double double\nrows 0\n",  // too many
        "KYTABLES ascii 1\ncolumns 3 double unsigned double \nrows 0\n",        // trailing blank
        "KYTABLES ascii 1\ncolumns 3 double unsigned double\n",                 // no row count
        "KYTABLES ascii 1\ncolumns 3 double unsigned double\nrows -1\n",
        "KYTABLES ascii 1\ncolumns 3 double unsigned double\nrows x\n",
        "KYTABLES ascii 1\ncolumns 3 double unsigned double\nrows 32768\n",       // over the limit
        "KYTABLES ascii 1\ncolumns 3 double unsigned double\nrows 2\n1 2 3\n",    // a row short
        "KYTABLES ascii 1\ncolumns 3 double unsigned double\nrows 1\n1 2 3",      // no last LF
        "KYTABLES ascii 1\ncolumns 3 double unsigned double\nrows 1\n1 2 3\n\n",  // extra line
        "KYTABLES ascii 1\ncolumns 3 double unsigned double\nrows 1\n1 2 3\n4 5 6\n",
        "KYTABLES ascii 1\ncolumns 3 double unsigned double\nrows 1\n1 2\n",  // two values
        "KYTABLES ascii 1\ncolumns 3 double unsigned double\nrows 1\n1 2 3 4\n",
        "KYTABLES ascii 1\ncolumns 3 double unsigned double\nrows 1\n1  2 3\n",  // two blanks
        "KYTABLES ascii 1\ncolumns 3 double unsigned double\nrows 1\n1 2 3 \n",
        "KYTABLES ascii 1\ncolumns 3 double unsigned double\nrows 1\n1 65536 3\n",
        "KYTABLES ascii 1\ncolumns 3 double unsigned double\nrows 1\n1 -1 3\n",
        "KYTABLES ascii 1\ncolumns 3 double unsigned double\nrows 1\n1 2.5 3\n",
        "KYTABLES ascii 1\ncolumns 3 double unsigned double\nrows 1\n1 2 3x\n",
        "KYTABLES ascii 1\ncolumns 3 double unsigned double\nrows 1\n1 2 1e999\n",
        "KYTABLES ascii 1\ncolumns 3 double unsigned double\nrows 1\n1,5 2 3\n",
        "KYTABLES ascii 1\ncolumns 3 double unsigned double\nrows 1\n\t1 2 3\n",
    };
    for (const char* text : damaged) {
        std::vector<TableRow> rows;
        std::string error;
        EXPECT_FALSE(kyt::decodeAscii(text, DUD, rows, error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
    std::vector<TableRow> rows;
    std::string error;
    // The same head with no rows is accepted, so the texts above are refused for their damage and
    // not for what they share with it.
    EXPECT_TRUE(kyt::decodeAscii(head + "rows 0\n", DUD, rows, error)) << error;
}

TEST(BinaryFormat, DamagedBytesAreRefused) {
    const std::vector<int> types = {COL_DOUBLE, COL_UNSIGNED};
    const std::string good = kyt::encodeBinary(types, {{d(1.5), u(7)}, {d(-2.0), u(9)}});
    const std::string body = good.substr(0, good.size() - 4);
    // Changes one byte and seals the body again, so the checksum fits and the refusal has to come
    // from a check of the content.
    auto with = [&](size_t pos, int byte) {
        std::string b = body;
        b[pos] = static_cast<char>(byte);
        return sealed(b);
    };
    std::string flipped = good;
    // Byte 16 lies in the first double, bytes 14 to 21, and the checksum is left as it was: the
    // layout stays right and only the CRC shows the damage.
    flipped[16] = static_cast<char>(flipped[16] ^ 0x01);
    // A row count of 3 asks for ten bytes more than are there and 1 leaves ten over: the length
    // must fit exactly. Byte 12 is the third of the count, so a 1 there adds 65536 to the 2 rows.
    const struct {
        const char* what;
        std::string bytes;
    } damaged[] = {
        {"empty", ""},
        {"magic", with(0, 'k')},
        {"ascii instead", kyt::encodeAscii(types, {{d(1.5), u(7)}})},
        {"version", with(4, 2)},
        {"column count", with(6, 3)},
        {"column type", with(9, 5)},
        {"row count up", with(10, 3)},
        {"row count down", with(10, 1)},
        {"too many rows", with(12, 1)},  // 65538 rows
        {"cut in the header", good.substr(0, 9)},
        {"cut in a row", good.substr(0, 20)},
        {"no checksum", body},
        {"extra byte", good + std::string(1, '\0')},
        {"bad checksum", good.substr(0, good.size() - 1) + "\x01"},
        {"flipped bit in a value", flipped},
    };
    for (const auto& c : damaged) {
        std::vector<TableRow> rows;
        std::string error;
        EXPECT_FALSE(kyt::decodeBinary(c.bytes, types, rows, error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
    std::vector<TableRow> rows;
    std::string error;
    EXPECT_TRUE(kyt::decodeBinary(good, types, rows, error)) << error;
    // An undamaged file is refused as well when its types are not those asked for: nothing is
    // converted.
    EXPECT_FALSE(kyt::decodeBinary(good, {COL_DOUBLE, COL_DOUBLE}, rows, error));
}

TEST(TableFormats, RowsWithMissingCellsWriteZeros) {
    std::vector<TableRow> rows = {{d(2.5)}};
    EXPECT_EQ(kyt::encodeAscii(DUD, rows),
              "KYTABLES ascii 1\ncolumns 3 double unsigned double\nrows 1\n2.5 0 0\n");
    std::vector<TableRow> back;
    std::string error;
    ASSERT_TRUE(kyt::decodeBinary(kyt::encodeBinary(DUD, rows), DUD, back, error));
    // The row read back has all three cells; the missing ones have become stored zeros.
    expectSameRows(back, {{d(2.5), u(0), d(0)}});
}

}  // namespace
