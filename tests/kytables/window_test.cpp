// TextWindow: placement, frames, save-under, the input field and what a
// stream gets when a window is shown.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "kytables/list_window.h"
#include "kytables/text_window.h"
#include "kytables/ui.h"
#include "tests/support/scripted_io.h"

namespace kyt {
namespace {

using testing::ScopedUi;
using testing::STREAM;
using testing::TERMINAL;

// Top-left corner of the frame drawn on a blank screen.
std::pair<int, int> frameCorner(const ScopedUi& term) {
    for (int r = 0; r < SCREEN_ROWS; ++r) {
        std::string text = term.row(r);
        std::size_t c = text.find('+');
        if (c != std::string::npos) return {r, static_cast<int>(c)};
    }
    return {-1, -1};
}

TEST(TextWindow, IsMovedUpOrLeftJustEnoughToFit) {
    struct Case {
        int lines, width, row, col, expectRow, expectCol;
    };
    const Case cases[] = {
        {3, 60, 15, 10, 15, 10},  // fits: stays
        {5, 40, 22, 7, 19, 7},    // the boxes at row 22: off the key bar's row 24
        {3, 40, 22, 7, 21, 7},    // ends on row 23, above the key bar
        {4, 40, 20, 5, 20, 5},    // ends on row 23 exactly
        {4, 35, 20, 60, 20, 45},  // past column 79
        {3, 10, 24, 79, 21, 70},  // past both
        {3, 10, -4, -2, 0, 0},
    };
    for (const Case& c : cases) {
        ScopedUi term("", TERMINAL);
        TextWindow w;
        w.open(c.lines, c.width, c.row, c.col);
        w.show();
        auto [r, col] = frameCorner(term);
        EXPECT_EQ(r, c.expectRow) << c.lines << "x" << c.width << " at " << c.row << "," << c.col;
        EXPECT_EQ(col, c.expectCol) << c.lines << "x" << c.width << " at " << c.row << "," << c.col;
        // The whole frame is on the screen: the bottom right corner too.
        EXPECT_EQ(term.screen().at(r + c.lines - 1, col + c.width - 1).ch, U'+');
    }
}

TEST(TextWindow, DrawsAFrameAndItsTextWithAMargin) {
    ScopedUi term("", TERMINAL);
    TextWindow w;
    w.open(4, 12, 1, 2);
    w.setLine("Road", 0);
    w.setLine("far too long a line", 1);
    w.setLine("no such line", 2);  // only lines 0 and 1 exist
    w.show();
    EXPECT_EQ(term.row(1).substr(0, 16), "  +----------+  ");
    EXPECT_EQ(term.row(2).substr(0, 16), "  | Road     |  ");
    EXPECT_EQ(term.row(3).substr(0, 16), "  | far too l|  ");
    EXPECT_EQ(term.row(4).substr(0, 16), "  +----------+  ");
    EXPECT_EQ(term.row(5).substr(0, 16), std::string(16, ' '));
}

TEST(TextWindow, UsesBoxDrawingCharactersInAUtf8Locale) {
    ScopedUi term("", TERMINAL, true);
    TextWindow w;
    w.open(3, 6, 0, 0);
    w.setLine("ab", 0);
    w.show();
    EXPECT_EQ(term.row(0).substr(0, 6 * 3), "┌────┐");
    EXPECT_EQ(term.row(1).substr(0, 2 * 3 + 4), "│ ab │");
    EXPECT_EQ(term.row(2).substr(0, 6 * 3), "└────┘");
}

TEST(TextWindow, StackedWindowsBringBackWhatTheyCovered) {
    ScopedUi term("", TERMINAL);
    for (int r = 0; r < SCREEN_ROWS; ++r) term.screen().fill(r, 0, SCREEN_COLS, U'a' + r % 26);
    const Screen picture = term.screen();
    {
        TextWindow prompt;
        prompt.open(3, 60, 15, 10);
        prompt.setLine("Enter road number for extra chainages ? ", 0);
        prompt.show();
        const Screen withPrompt = term.screen();
        {
            TextWindow box;
            box.open(4, 35, 20, 12);
            box.setLine("Road Number out of range", 0);
            box.setLine("Hit a key to continue", 1);
            box.show();
            EXPECT_NE(term.row(21).find("Road Number out of range"), std::string::npos);
        }
        EXPECT_EQ(term.screen(), withPrompt);
    }
    EXPECT_EQ(term.screen(), picture);
}

TEST(TextWindow, AWindowNeverShownRemovesNothing) {
    ScopedUi term("", TERMINAL);
    term.screen().put(15, 10, "keep me");
    const Screen picture = term.screen();
    {
        TextWindow w;
        w.open(3, 60, 15, 10);
        w.setLine("text", 0);
    }
    EXPECT_EQ(term.screen(), picture);
}

struct InputCase {
    int maxLength;
    const char* keys;
    const char* answer;
};

const InputCase INPUT_CASES[] = {
    {1, "x", "x"},
    {1, "\r", ""},        // Enter ends a one-character field, with nothing typed
    {1, "\x1b[A", ""},    // so does any other key
    {1, "\x1b", "\x1b"},  // Esc
    {5, "12\r", "12"},
    {5, "123456789\r", "12345"},  // beyond the length: refused
    {5,
     "12\x7f"
     "3\r",
     "13"},  // Backspace
    {5,
     "\x08\x08"
     "7\r",
     "7"},  // Backspace on an empty field, Ctrl-H
    {5,
     "1\x1b[D\x1b[B"
     "2\r",
     "12"},  // other keys are ignored
    {5, "12\x1b", "\x1b"},
    {5, "12", "\x1b"},    // input ran out
    {5, "\x03", "\x1b"},  // Ctrl-C is Esc
};

TEST(TextWindow, InputEndsAndEditsAsItsLengthSays) {
    for (bool terminal : {STREAM, TERMINAL}) {
        for (const InputCase& c : INPUT_CASES) {
            ScopedUi term(c.keys, terminal);
            TextWindow w;
            w.open(3, 60, 15, 10);
            w.setLine("Answer ? ", 0);
            w.show();
            EXPECT_EQ(std::string(w.input(static_cast<std::int16_t>(c.maxLength))), c.answer)
                << "keys " << ::testing::PrintToString(std::string(c.keys)) << " terminal "
                << terminal;
        }
    }
}

// Over a screen with a key bar (the editor's), the bar shows only the keys
// that work while the box waits, and comes back as it was afterwards. With
// no bar on the screen (the road prompt) none is drawn.
TEST(TextWindow, WhileABoxWaitsTheKeyBarShowsOnlyItsKeys) {
    struct Case {
        int maxLength;
        bool barBefore;
        std::vector<std::string> shown;
    } cases[] = {
        {5, true, {"Enter", "Answer", "Backspace", "Erase", "Esc", "Cancel"}},
        {1, true, {"Any key", "Continue"}},
        {5, false, {}},
    };
    for (const Case& c : cases) {
        ScopedUi term("7\r", TERMINAL);
        const KeyBar editor{{{"F1", "Help"}, {"F10", "Leave"}}, {{"Ins", "Insert row"}}};
        if (c.barBefore) term.ui().setKeyBar(editor);
        term.ui().present();
        term.io().clearOutput();
        {
            TextWindow w;
            w.open(3, 40, 10, 10);
            w.setLine("Road ? ", 0);
            w.input(static_cast<std::int16_t>(c.maxLength));
        }
        for (const std::string& word : c.shown) {
            EXPECT_NE(term.output().find(word), std::string::npos) << word << " " << c.maxLength;
        }
        if (!c.barBefore) {
            EXPECT_EQ(term.output().find("Enter"), std::string::npos);
        }
        std::string bottom = c.barBefore ? "F1 Help  F10 Leave" : "";
        std::string above = c.barBefore ? "Ins Insert row" : "";
        EXPECT_EQ(term.row(24), bottom + std::string(80 - bottom.size(), ' '));
        EXPECT_EQ(term.row(22), above + std::string(80 - above.size(), ' '));
    }
}

// A list longer than its window scrolls by line, by page and to either
// end, never past them.
TEST(ListWindow, ScrollsWithinTheList) {
    struct Case {
        int top, key, count, room, expected;
    } cases[] = {
        {0, KEY_DOWN, 20, 16, 1},  {4, KEY_DOWN, 20, 16, 4},  {0, KEY_UP, 20, 16, 0},
        {3, KEY_UP, 20, 16, 2},    {0, KEY_PGDN, 40, 16, 16}, {20, KEY_PGDN, 40, 16, 24},
        {20, KEY_PGUP, 40, 16, 4}, {5, KEY_HOME, 40, 16, 0},  {5, KEY_END, 40, 16, 24},
        {0, KEY_END, 10, 16, 0},   {0, KEY_DOWN, 10, 16, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(scrolledTop(c.top, c.key, c.count, c.room), c.expected)
            << keyName(c.key) << " from " << c.top << " of " << c.count;
    }
}

// A scripted terminal that keeps the screen as it stands at every read.
class SnapshotIo : public testing::ScriptedIo {
public:
    using ScriptedIo::ScriptedIo;
    Ui* ui = nullptr;
    std::vector<std::string> screens;
    int readByte(int timeoutMs) override {
        std::string text;
        for (int r = 0; r < SCREEN_ROWS; ++r) text += ui->screen().rowText(r) + "\n";
        screens.push_back(text);
        return ScriptedIo::readByte(timeoutMs);
    }
};

// The list on a terminal: 16 lines at a time with its place; any key but
// the scrolling ones closes it. A stream gets its lines at once.
TEST(ListWindow, ShowsAPageAndClosesOnAnyOtherKey) {
    std::vector<std::string> lines;
    for (int i = 1; i <= 20; ++i) lines.push_back("item " + std::to_string(i));
    SnapshotIo io("\x1b[6~x", TERMINAL);
    Ui terminal(io);
    io.ui = &terminal;
    Ui* before = setUi(&terminal);
    showList("Title", lines);
    setUi(before);
    EXPECT_TRUE(io.scriptDone());  // PgDn scrolled, x closed it
    ASSERT_FALSE(io.screens.empty());
    const std::string& first = io.screens.front();
    EXPECT_NE(first.find("Lines 1-16 of 20"), std::string::npos) << first;
    EXPECT_NE(first.find("item 16 "), std::string::npos);
    EXPECT_EQ(first.find("item 17"), std::string::npos);
    const std::string& last = io.screens.back();
    EXPECT_NE(last.find("Lines 5-20 of 20"), std::string::npos) << last;
    EXPECT_NE(last.find("item 20"), std::string::npos);
    EXPECT_EQ(last.find("item 4 "), std::string::npos);
    EXPECT_EQ(terminal.screen().rowText(5).find("item"), std::string::npos);  // gone again

    ScopedUi stream("x", STREAM);
    showList("Title", {"one", "two"});
    EXPECT_EQ(stream.output(), "Title\none\ntwo\n");
    EXPECT_FALSE(stream.io().scriptDone());  // nothing waited for
}

TEST(TextWindow, OneCharacterFieldTakesOnlyOneKey) {
    ScopedUi term("ab", STREAM);
    TextWindow w;
    w.open(3, 40, 20, 5);
    w.show();
    EXPECT_STREQ(w.input(1), "a");
    EXPECT_STREQ(w.input(1), "b");
    EXPECT_STREQ(w.input(1), "\x1b");
}

TEST(TextWindow, FieldStandsAfterTheTextOfTheLastNonEmptyLine) {
    struct Case {
        const char* line0;
        const char* line1;
        int fieldRow, fieldCol;
    };
    const Case cases[] = {
        {"Enter road number [A for all] ? ", "", 16, 12 + 32},      // ends in a blank
        {"Enter road number for correction", "", 16, 12 + 32 + 1},  // one blank added
        {"first", "second", 17, 12 + 6 + 1},
        {"", "", 16, 12},
    };
    for (const Case& c : cases) {
        ScopedUi term("12\r", TERMINAL);
        TextWindow w;
        w.open(5, 60, 15, 10);
        w.setLine(c.line0, 0);
        w.setLine(c.line1, 1);
        w.show();
        w.input(5);
        EXPECT_EQ(term.row(c.fieldRow).substr(static_cast<std::size_t>(c.fieldCol), 3), "12 ")
            << c.line0 << "/" << c.line1;
        EXPECT_EQ(term.row(c.fieldRow).substr(static_cast<std::size_t>(c.fieldCol) - 1, 1), " ");
    }
}

// Notes where the terminal cursor is each time a key is waited for.
class CursorWatchIo : public testing::ScriptedIo {
public:
    using ScriptedIo::ScriptedIo;
    int readByte(int timeoutMs) override {
        const CursorState& c = kyt::ui().cursor();
        seen.push_back(c.visible ? std::to_string(c.row) + "," + std::to_string(c.col) : "-");
        return ScriptedIo::readByte(timeoutMs);
    }
    std::vector<std::string> seen;
};

TEST(TextWindow, CursorFollowsTheTypingAndIsHiddenAfterwards) {
    CursorWatchIo io("ab\x7f\r", testing::TERMINAL);
    Ui term(io);
    Ui* previous = setUi(&term);
    {
        TextWindow w;
        w.open(3, 60, 15, 10);
        w.setLine("Road ? ", 0);
        w.show();
        w.input(5);
    }
    EXPECT_EQ(io.seen, (std::vector<std::string>{"16,19", "16,20", "16,21", "16,20"}));
    EXPECT_FALSE(term.cursor().visible);
    setUi(previous);
}

TEST(TextWindow, FullFieldRingsTheBellOnATerminal) {
    ScopedUi term("123", TERMINAL);
    TextWindow w;
    w.open(3, 20, 0, 0);
    w.show();
    term.io().clearOutput();
    w.input(2);
    EXPECT_NE(term.output().find('\a'), std::string::npos);
}

TEST(TextWindow, StreamGetsTheTextLinesAndNoTyping) {
    ScopedUi term("42\r", STREAM);
    term.ui().progress(".");
    term.ui().progress(".");
    {
        TextWindow w;
        w.open(6, 40, 20, 5);
        w.setLine("Enter road number ? ", 0);
        w.setLine("   ", 1);
        w.setLine("", 2);
        w.setLine("  indented  ", 3);
        w.show();
        EXPECT_STREQ(w.input(5), "42");
    }
    term.ui().progress(".");
    EXPECT_EQ(term.output(), "..\nEnter road number ?\n  indented\n.");
}

TEST(TextWindow, RemovalIsPresentedOnTheTerminal) {
    ScopedUi term("", TERMINAL);
    term.screen().put(16, 12, "beneath");
    term.ui().present();
    {
        TextWindow w;
        w.open(3, 30, 15, 10);
        w.setLine("over", 0);
        w.show();
        term.io().clearOutput();
    }
    // The cells that come back are written to the terminal at once.
    EXPECT_NE(term.output().find("beneath"), std::string::npos);
}

}  // namespace
}  // namespace kyt
