// The lot file's format: the reads of the line buffer, the items of a
// record, the end marks and the messages.
#include "jobdata/lot_parse.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {}  // namespace

// Checks the lot file parser in its two stages and as a whole. splitLotReads cuts the text into
// reads as a line buffer of limited size would, and parseLot turns the reads into records, cells
// and messages up to a given capacity; parseLotText starts from the whole text and is checked for
// the line of each message. The cases compare a compact text form of the cells, so a wrong row,
// column, value or order shows in one string. This function gives a failed comparison of messages
// a readable form, such as "2:error in lot".
void PrintTo(const LotMessage& m, std::ostream* out) {
    *out << m.line << ":" << m.text;
}

namespace {

// The cells as "row.col=value", in the order they are stored.
std::string describe(const LotImport& import) {
    std::string text;
    for (const LotCell& cell : import.cells) {
        char item[64];
        // Column 0 holds the chainage, a double, and the other columns a point number. 17
        // significant digits are enough to tell any two doubles apart, so a slightly wrong
        // chainage cannot print like the right one.
        if (cell.col == 0) {
            std::snprintf(item, sizeof item, "%d.0=%.17g", cell.row, cell.chainage);
        } else {
            std::snprintf(item, sizeof item, "%d.%d=%u", cell.row, cell.col, unsigned{cell.point});
        }
        if (!text.empty()) text += ' ';
        text += item;
    }
    return text;
}

LotImport parseText(const std::string& text) {
    // 32767 is the capacity in records, far above what the case tables need, so overflow must stay
    // false there.
    return parseLot(splitLotReads(text), 32767);
}

// records also counts records without cells: a lone "e" line adds 1 to it and nothing to cells.
// messages is the run-together console text.
struct LotCase {
    const char* name;
    std::string file;
    std::int32_t records;
    const char* cells;
    const char* messages;
};

// These two messages begin with a line feed and "error in lot" does not, so two of the latter run
// together as "error in loterror in lot".
const char* const DOT = "\ndot command not supported";
const char* const SIGN = "\nerror in lot file";

TEST(LotFormat, RecordsItemsAndMessages) {
    // 11 characters and 243 blanks make 254, which fills the buffer exactly. The first read then
    // has no line feed and its record ends there, so 104 and 105 become points of a second record.
    const std::string longLine = "101 102 103" + std::string(243, ' ') + "104 105\n";
    // Many results follow from a number taking the one character after its digits with it. In
    // "106e" the e is used up that way and no longer ends the record, so 107 on the next line
    // becomes a fourth point and gives "error in lot". In "-7" the minus ends a number without
    // digits, giving 0, and 7 is the next point. Points keep 16 bits: 70000 - 65536 = 4464.
    const LotCase cases[] = {
        {"a chainage and three points", "LOT*1250.000,101,102,103\n", 1,
         "0.0=1250 0.1=101 0.2=102 0.3=103", ""},
        {"blank separators and an end mark", "LOT*1275.5,104 105 106 e\n", 1,
         "0.0=1275.5 0.1=104 0.2=105 0.3=106", ""},
        {"one record per line", "LOT*1,1,2,3\nLOT*2,4,5,6\n", 2,
         "0.0=1 0.1=1 0.2=2 0.3=3 1.0=2 1.1=4 1.2=5 1.3=6", ""},
        {"CR LF line ends", "LOT*1,1,2,3\r\nLOT*2,4,5,6\r\n", 2,
         "0.0=1 0.1=1 0.2=2 0.3=3 1.0=2 1.1=4 1.2=5 1.3=6", ""},
        {"tabs separate", "7\t8\t9\n", 1, "0.1=7 0.2=8 0.3=9", ""},
        {"a dot joins the digits", "12.5\n", 1, "0.1=125", DOT},
        {"a minus gives 0 and the digits after it", "-7\n", 1, "0.1=0 0.2=7", SIGN},
        {"a plus gives 0 and the digits after it", "+7\n", 1, "0.1=0 0.2=7", SIGN},
        {"fourth and fifth points", "1,2,3,4,5\n", 1, "0.1=1 0.2=2 0.3=3",
         "error in loterror in lot"},
        {"two blanks before e make it a point", "104 105 106  e\n", 1, "0.1=104 0.2=105 0.3=106",
         "error in lot"},
        {"e right after the digits is the separator", "104 105 106e\n107\n", 1,
         "0.1=104 0.2=105 0.3=106", "error in lot"},
        {"upper case end mark", "1 2 E 3\n", 1, "0.1=1 0.2=2", ""},
        {"an end mark line is an empty record", "e\nLOT*5,1,2,3\n", 2, "1.0=5 1.1=1 1.2=2 1.3=3",
         ""},
        {"a blank before e hides it", " e\n", 1, "0.1=0", ""},
        {"blanks before the line end go on", "101 \n102 103\n", 1, "0.1=101 0.2=102 0.3=103", ""},
        {"an end mark after a line break ends the record", "101,102,\ne\n9\n", 2,
         "0.1=101 0.2=102 1.1=9", ""},
        {"a blank line at the start goes on", "\n101 102 103\n", 1, "0.1=101 0.2=102 0.3=103", ""},
        {"the last line without a line end", "101 102 103", 1, "0.1=101 0.2=102 0.3=103", ""},
        {"a line break at the end of the file", "LOT*5,1 \n", 1, "0.0=5 0.1=1", ""},
        {"points modulo 65536, numbers modulo 2^32", "65537 70000 4294967297\n", 1,
         "0.1=1 0.2=4464 0.3=1", ""},
        {"ignored items", "P12 L7 D:5 101\n", 1, "0.1=101", ""},
        {"the last chainage wins", "LOT*1,LOT*2,101\n", 1, "0.0=2 0.1=101", ""},
        {"chainage word in any case, no star", "lOt 12.5 , 7\n", 1, "0.0=12.5 0.1=7", ""},
        {"a chainage without a comma ends the record", "LOT*5 101 102\n", 1, "0.0=5", ""},
        {"a chainage without a number is 0", "LOTX,101\n", 1, "0.0=0 0.1=101", ""},
        {"the chainage word is cut at the line end", "LO", 1, "0.0=0", ""},
        {"a D item cut at the line end", "D", 1, "", ""},
        {"a line longer than the buffer is cut", longLine, 2,
         "0.1=101 0.2=102 0.3=103 1.1=104 1.2=105", ""},
        {"an empty file", "", 0, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const LotImport import = parseText(c.file);
        EXPECT_EQ(import.records, c.records);
        EXPECT_EQ(describe(import), c.cells);
        EXPECT_EQ(import.messages, c.messages);
        EXPECT_FALSE(import.overflow);
    }
}

TEST(LotFormat, ReadsOfTheLineBuffer) {
    struct ReadCase {
        const char* name;
        std::string file;
        std::vector<std::string> reads;
    };
    const std::string full(254, 'x');
    // A read holds at most 254 characters, line feed included. CR LF counts as a single LF, so
    // after 254 characters just "\n" is left for the next read. The NUL case passes its length of
    // 10, because a string built from the literal alone would stop at the NUL.
    const ReadCase cases[] = {
        {"lines keep their line feed", "ab\ncd\n", {"ab\n", "cd\n"}},
        {"CR LF becomes LF, a lone CR stays", "a\r\nb\rc\n", {"a\n", "b\rc\n"}},
        {"254 characters fill the buffer", full + "\n", {full, "\n"}},
        {"253 characters and the line feed fit", full.substr(1) + "\n", {full.substr(1) + "\n"}},
        {"CR LF across the buffer's edge", full + "\r\n", {full, "\n"}},
        {"a NUL ends the read's text", std::string("12\0 34\n56\n", 10), {"12", "56\n"}},
        {"no line end at the end", "ab", {"ab"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(splitLotReads(c.file), c.reads);
    }
}

// Each message also stands alone with the file's line it is about: lines
// counted by their line ends, so a line cut into several reads, or one
// whose text a NUL ended, still counts once.
TEST(LotFormat, MessagesOneByOneWithTheirLines) {
    const std::string longLine = "1 2 3" + std::string(260, ' ') + "-4\n";
    struct Case {
        const char* name;
        std::string file;
        std::vector<LotMessage> items;
    } cases[] = {
        {"one per line",
         "LOT*1,-1,2\nLOT*2,4.5,6,7\nLOT*3,1,2,3,4\n",
         {{1, "error in lot file"}, {2, "dot command not supported"}, {3, "error in lot"}}},
        {"several in one item",
         "1.2.3\n",
         {{1, "dot command not supported"}, {1, "dot command not supported"}}},
        {"a record over two lines", "1,\n\n-2\n", {{3, "error in lot file"}}},
        {"a line longer than the buffer",
         "\n" + longLine + "-5\n",
         {{2, "error in lot file"}, {3, "error in lot file"}}},
        {"after a NUL in a line", std::string("1\0x\n-2\n", 7), {{2, "error in lot file"}}},
        {"none", "LOT*1,1,2,3\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // parseLotText is given the whole text because the reads alone do not show where lines
        // end: a full read has no line feed, and one cut by a NUL has lost it.
        const LotImport import = parseLotText(c.file, 32767);
        EXPECT_EQ(import.items, c.items);
        EXPECT_EQ(import.messageCount, static_cast<long long>(c.items.size()));
        // The console's text is the same messages run together, as always.
        EXPECT_EQ(import.messages, parseText(c.file).messages);
        std::string joined;
        for (const LotMessage& m : import.items) {
            // Puts back the leading line feed that the list leaves out, which "error in lot" does
            // not have in the console text either.
            joined += (m.text == "error in lot" ? "" : "\n") + m.text;
        }
        EXPECT_EQ(joined, import.messages);
    }
}

// However many messages a file gives, the list keeps the first ones and
// the count of all.
TEST(LotFormat, ManyMessagesKeepTheFirstOnesAndTheCount) {
    std::string file;
    // Each line gives one message: the minus is reported, and the 1 after it is an ordinary point.
    for (int i = 0; i < 3000; ++i) file += "-1\n";
    const LotImport import = parseLotText(file, 32767);
    EXPECT_EQ(import.messageCount, 3000);
    ASSERT_EQ(import.items.size(), LOT_ITEMS_HELD);
    EXPECT_EQ(import.items.back(),
              (LotMessage{static_cast<int>(LOT_ITEMS_HELD), "error in lot file"}));
}

TEST(LotFormat, ReadLotNumberStepsOverOneCharacter) {
    struct NumberCase {
        const char* text;
        std::uint32_t value;
        std::size_t end;
        const char* messages;
    };
    // end is the position after the character stepped over: in "  42,x" two blanks, two digits and
    // the comma make 5. At the end of the text there is nothing to step over, so "42" ends at 2
    // and "" at 0. In "1..2" the first dot is reported and passed, the second ends the number, and
    // the 2 is left for the next call.
    const NumberCase cases[] = {
        {"  42,x", 42, 5, ""}, {"42", 42, 2, ""}, {"-5", 0, 1, SIGN}, {",", 0, 1, ""},
        {"1..2", 1, 3, DOT},   {"\n", 0, 1, ""},  {"", 0, 0, ""},     {"9\t", 9, 2, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        LotCursor cursor{c.text, 0};
        std::string messages;
        EXPECT_EQ(readLotNumber(cursor, messages), c.value);
        EXPECT_EQ(cursor.pos, c.end);
        EXPECT_EQ(messages, c.messages);
    }
}

TEST(LotFormat, StopsAtTheTableCapacity) {
    // Five records meet a capacity of 3: the first three are kept whole, the rest leave no cells,
    // and overflow tells the caller that something was dropped.
    const LotImport capped = parseLot(splitLotReads("1\n2\n3\n4\n5\n"), 3);
    EXPECT_EQ(capped.records, 3);
    EXPECT_TRUE(capped.overflow);
    EXPECT_EQ(describe(capped), "0.1=1 1.1=2 2.1=3");
    // Exactly as many records as the table takes is no overflow.
    EXPECT_FALSE(parseLot(splitLotReads("1\n2\n3\n"), 3).overflow);
}

TEST(LotFormat, ALongRecordNeverWrapsBackToStoringPoints) {
    // More point items than a 16-bit counter can count, over continued lines.
    const std::vector<std::string> reads(65540, "7 \n");
    const LotImport import = parseLot(reads, 32767);
    EXPECT_EQ(import.records, 1);
    EXPECT_EQ(describe(import), "0.1=7 0.2=7 0.3=7");
    // Three items are stored and each of the other 65537 adds one 12-character message.
    EXPECT_EQ(import.messages.size(), (65540u - 3u) * std::string("error in lot").size());
}

}  // namespace
