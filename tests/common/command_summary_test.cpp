// The commands' one-line summaries, and that only a terminal shows them.
#include "common/command_summary.h"

#include <gtest/gtest.h>

#include "tests/support/scripted_io.h"

namespace {

// Checks the wording of the commands' summaries and where it is shown. Tables pair each summary
// call with its full expected line, and the length limits keep those lines fit for the status
// line. The screen tests then pass a text to showSummary and read row 23 of a scripted terminal,
// or the output of a stream, which must stay empty.
TEST(CommandSummary, SaysWhatTheCommandDidInOneLine) {
    // Counts of one take the singular and a count of zero points gives "nothing written". For
    // chainages the noun follows the total, not the rows filled: "0 of 1 row". Zero messages are
    // left out of the lot file's line.
    struct Case {
        std::string text, expected;
    } cases[] = {
        {skewSnapSummary(16, 4), "Run Snap: 16 points written on 4 sections"},
        {skewSnapSummary(1, 1), "Run Snap: 1 point written on 1 section"},
        {skewSnapSummary(0, 0), "Run Snap: nothing written"},
        {pointsWrittenSummary("Run Snap", 4, WalkEnd::Complete), "Run Snap: 4 points written"},
        {pointsWrittenSummary("Run Snap", 3, WalkEnd::ReadError),
         "Run Snap stopped by a read error: 3 points written"},
        {pointsWrittenSummary("Run Snap", 0, WalkEnd::Complete), "Run Snap: nothing written"},
        {roadChangeSummary(2, 99, WalkEnd::Complete), "Change RD: 2 points moved to road 99"},
        {roadChangeSummary(0, 99, WalkEnd::Complete), "Change RD: nothing written"},
        {roadChangeSummary(1, 7, WalkEnd::ReadError),
         "Change RD stopped by a read error: 1 point moved to road 7"},
        {chainagesSummary(3, 4, WalkEnd::Complete), "Chainages from DB: 3 of 4 rows filled"},
        {chainagesSummary(0, 1, WalkEnd::ReadError),
         "Chainages from DB stopped by a read error: 0 of 1 row filled"},
        {lotSummary(20, 0, false), "Read Lot File: 20 sections read"},
        {lotSummary(1, 2, false), "Read Lot File: 1 section read, 2 messages"},
        {lotSummary(32767, 1, true),
         "Read Lot File: 32767 sections read, 1 message, rest not read"},
        {abandonedSummary("Run Snap", "nothing written"), "Run Snap abandoned: nothing written"},
    };
    // Two lines are exactly 60 long, the 32767 sections with a message and the chainages stopped
    // by a read error, so one more character in either fails. The row count and its two spaces
    // take 20, which makes 80.
    for (const Case& c : cases) {
        EXPECT_EQ(c.text, c.expected);
        // Room beside the longest row count ("Row 32767 of 32767  ").
        EXPECT_LE(c.text.size(), 60u) << c.text;
    }
}

// A command the user stopped says what it wrote and how to take it back;
// the line stands alone on the status line when it leaves no room beside
// the row count.
TEST(CommandSummary, AStoppedCommandSaysHowToTakeItBack) {
    // The undo hint comes only with points written: neither a count of zero nor the chainage rows
    // carry it.
    struct Case {
        std::string text, expected;
    } cases[] = {
        {pointsWrittenSummary("Run Snap", 12, WalkEnd::Stopped),
         "Run Snap stopped: 12 points written; svjob undo takes them back"},
        {pointsWrittenSummary("Run Snap", 0, WalkEnd::Stopped),
         "Run Snap stopped: nothing written"},
        {roadChangeSummary(65535, 32000, WalkEnd::Stopped),
         "Change RD stopped: 65535 points moved to road 32000; svjob undo takes them back"},
        {roadChangeSummary(0, 9, WalkEnd::Stopped), "Change RD stopped: nothing written"},
        {chainagesSummary(1, 4, WalkEnd::Stopped), "Chainages from DB stopped: 1 of 4 rows filled"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.text, c.expected);
        // The longest, with 65535 points and road 32000, has 79 characters.
        EXPECT_LE(c.text.size(), 80u) << c.text;
    }
    kyt::testing::ScopedUi screen("", kyt::testing::TERMINAL);
    // 18 characters of row count, two spaces and the 79 of the text make 99, over 80, so the text
    // must start the row by itself.
    screen.ui().setStatusInfo("Row 32767 of 32767");
    showSummary(cases[2].text);
    screen.ui().drawStatusLine();
    screen.ui().present();
    EXPECT_EQ(screen.row(23).substr(0, cases[2].text.size()), cases[2].text);
    // Here 12 for the row count with its spaces and 63 for the text make 75, so both are shown.
    screen.ui().setStatusInfo("Row 1 of 4");
    showSummary(cases[0].text);
    screen.ui().drawStatusLine();
    EXPECT_EQ(screen.row(23).substr(0, 12 + cases[0].text.size()), "Row 1 of 4  " + cases[0].text);
}

TEST(CommandSummary, OnlyATerminalShowsIt) {
    kyt::testing::ScopedUi stream("", kyt::testing::STREAM);
    showSummary("Run Snap: nothing written");
    EXPECT_EQ(stream.output(), "");

    // showSummary is given no screen, so the same call must now reach this one, though the stream
    // is still in scope.
    kyt::testing::ScopedUi screen("", kyt::testing::TERMINAL);
    showSummary("Run Snap: nothing written");
    screen.ui().present();
    EXPECT_EQ(screen.row(23).substr(0, 25), "Run Snap: nothing written");
}

}  // namespace
