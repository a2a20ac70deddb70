// Bad lot files: random text, very long lines, NUL bytes and lone CRs go
// through the reads and the parser without a cell outside the table.
// Every case is seeded, so a failure repeats exactly.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "jobdata/lot_parse.h"

namespace {

using Rng = std::mt19937;

int pick(Rng& rng, int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(rng);
}

// The characters of lot files and their damage: item letters, end marks,
// numbers, signs, dots, blanks, line ends, lone CRs and NULs.
const std::string LOT_ALPHABET =
    std::string("LlOoPpDdEe*,,  \t\n\n\r\r0123456789..-+;x") + std::string(2, '\0');

std::string randomLot(Rng& rng) {
    std::string text;
    int lines = pick(rng, 0, 12);
    for (int l = 0; l < lines; ++l) {
        // Now and then a line far longer than the line buffer.
        int length = pick(rng, 0, 9) == 0 ? pick(rng, 255, 1200) : pick(rng, 0, 40);
        for (int i = 0; i < length; ++i) {
            text += pick(rng, 0, 19) == 0
                        ? static_cast<char>(pick(rng, 0, 255))
                        : LOT_ALPHABET[static_cast<std::size_t>(
                              pick(rng, 0, static_cast<int>(LOT_ALPHABET.size()) - 1))];
        }
        if (pick(rng, 0, 4) > 0) text += pick(rng, 0, 2) == 0 ? "\r\n" : "\n";
    }
    return text;
}

std::string withoutCrLf(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out += text[i];
    }
    return out;
}

TEST(LotReadsRobustness, ReadsFitTheLineBufferAndLoseNothingButNuls) {
    Rng rng(6001);
    for (int i = 0; i < 3000; ++i) {
        const std::string text = randomLot(rng);
        const std::vector<std::string> reads = splitLotReads(text);
        std::string joined;
        for (const std::string& read : reads) {
            ASSERT_LE(read.size(), static_cast<std::size_t>(LOT_LINE_MAX - 1));
            ASSERT_EQ(read.find('\0'), std::string::npos);
            const std::size_t lf = read.find('\n');
            ASSERT_TRUE(lf == std::string::npos || lf + 1 == read.size());
            joined += read;
        }
        if (text.find('\0') == std::string::npos) {
            ASSERT_EQ(joined, withoutCrLf(text));
        }
    }
}

// The import's cells all lie in the rows it began and in the four columns
// it fills, each point column at most once per row and in order.
void expectCellsInside(const LotImport& import, std::int32_t maxRecords, std::size_t reads) {
    ASSERT_GE(import.records, 0);
    ASSERT_LE(import.records, maxRecords);
    ASSERT_LE(static_cast<std::size_t>(import.records), reads);
    if (import.overflow) {
        ASSERT_EQ(import.records, maxRecords);
    }
    std::vector<int> pointsInRow(static_cast<std::size_t>(import.records), 0);
    for (const LotCell& cell : import.cells) {
        ASSERT_GE(cell.row, 0);
        ASSERT_LT(cell.row, import.records);
        ASSERT_GE(cell.col, 0);
        ASSERT_LE(cell.col, 3);
        if (cell.col == 0) continue;
        int& seen = pointsInRow[static_cast<std::size_t>(cell.row)];
        ASSERT_EQ(cell.col, seen + 1) << "row " << cell.row;
        ++seen;
    }
}

TEST(LotParseRobustness, RandomTextNeverPutsACellOutsideTheTable) {
    Rng rng(6002);
    for (int i = 0; i < 3000; ++i) {
        const std::vector<std::string> reads = splitLotReads(randomLot(rng));
        const std::int32_t maxRecords = i % 5 == 0 ? 32767 : pick(rng, 0, 8);
        const LotImport import = parseLot(reads, maxRecords);
        expectCellsInside(import, maxRecords, reads.size());
        if (HasFatalFailure()) return;
    }
}

TEST(LotParseRobustness, AFileOfMoreRecordsThanTheTableStopsAtTheCap) {
    // One short record a line, well past what a table holds.
    std::string text;
    for (int i = 0; i < 40000; ++i) text += std::to_string(i % 1000) + " 2 3 4 e\n";
    const std::vector<std::string> reads = splitLotReads(text);
    const LotImport import = parseLot(reads, 32767);
    EXPECT_TRUE(import.overflow);
    EXPECT_EQ(import.records, 32767);
    expectCellsInside(import, 32767, reads.size());
    EXPECT_EQ(import.cells.size(), 3u * 32767);
}

TEST(LotNumberRobustness, TheCursorMovesOnAndStaysInsideTheText) {
    Rng rng(6003);
    for (int i = 0; i < 5000; ++i) {
        const std::string text = randomLot(rng).substr(0, 60);
        LotCursor cursor{text, static_cast<std::size_t>(pick(rng, 0, 70))};
        const std::size_t before = cursor.pos;
        std::string messages;
        readLotNumber(cursor, messages);
        ASSERT_LE(cursor.pos, text.size());
        if (before < text.size()) {
            ASSERT_GT(cursor.pos, before) << text;
        }
    }
}

}  // namespace
