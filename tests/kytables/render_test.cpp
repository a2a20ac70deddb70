// The renderer, checked by playing its bytes on a small VT terminal model:
// the picture must come out right, and only the changes may be sent.
#include "kytables/render.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace kyt {
namespace {

// An 80x25 VT terminal with autowrap, as far as the renderer may use it:
// CUP, ED 2, SGR 0/1/7, DECTCEM and text in UTF-8. Anything else it meets,
// and any scrolling, is a test failure.
class VtModel {
  public:
    Cell cells[SCREEN_ROWS][SCREEN_COLS];
    // Both count from 0, while the positions in a CUP sequence count from 1.
    int row = 0, col = 0;
    bool cursorVisible = true;
    std::uint8_t attr = ATTR_NORMAL;
    // Goes up by one for each decoded character, whatever its width; erasing with ED 2 does not
    // count.
    int drawnUnderVisibleCursor = 0;  // characters written while the cursor showed

    // Each helper returns the index just past what it consumed, so the loop has no step of its
    // own. The model keeps its state between calls, so the output of successive renders adds up on
    // one screen as it would on a real terminal.
    void play(const std::string& bytes) {
        for (std::size_t i = 0; i < bytes.size();) {
            auto c = static_cast<unsigned char>(bytes[i]);
            if (c == 0x1b) {
                i = sequence(bytes, i);
            } else if (c < 0x20 || c == 0x7f) {
                // CR, LF, tab and backspace land here too: the renderer may move the cursor only
                // by CUP or by writing text.
                ADD_FAILURE() << "control byte " << int(c) << " sent";
                ++i;
            } else {
                i = text(bytes, i);
            }
        }
    }

    // Stops at the first wrong cell, so a broken picture gives one message and not up to 2000.
    bool shows(const Screen& wanted) const {
        for (int r = 0; r < SCREEN_ROWS; ++r)
            for (int c = 0; c < SCREEN_COLS; ++c)
                if (!(cells[r][c] == wanted.at(r, c))) {
                    ADD_FAILURE() << "cell " << r << "," << c << " shows U+" << std::hex
                                  << unsigned(cells[r][c].ch) << " attr " << int(cells[r][c].attr)
                                  << ", wanted U+" << unsigned(wanted.at(r, c).ch) << " attr "
                                  << int(wanted.at(r, c).attr);
                    return false;
                }
        return true;
    }

  private:
    // Set once a character fills the last column: the cursor stays there, and the wrap happens
    // only when another character follows. This is what lets the bottom right cell be drawn
    // without scrolling.
    bool pendingWrap_ = false;

    // Parses one sequence starting at the ESC at index i and applies it. Missing parameters stay
    // 0, and each final byte gives that its own meaning.
    std::size_t sequence(const std::string& b, std::size_t i) {
        if (i + 1 >= b.size() || b[i + 1] != '[') {
            ADD_FAILURE() << "ESC not followed by [";
            return i + 1;
        }
        std::size_t p = i + 2;
        bool priv = p < b.size() && b[p] == '?';
        if (priv) ++p;
        int params[4] = {0, 0, 0, 0};
        int n = 0;
        bool any = false;
        for (; p < b.size() && ((b[p] >= '0' && b[p] <= '9') || b[p] == ';'); ++p) {
            if (b[p] == ';') {
                // n is the index of the last parameter; holding it at 3 keeps it inside the array
                // however many semicolons come.
                if (n < 3) ++n;
            } else {
                params[n] = params[n] * 10 + (b[p] - '0');
                any = true;
            }
        }
        if (p >= b.size()) {
            ADD_FAILURE() << "cut-off sequence";
            return p;
        }
        char final = b[p];
        if (priv && params[0] == 25 && (final == 'h' || final == 'l')) {
            cursorVisible = final == 'h';
        } else if (!priv && final == 'H') {
            // A missing or zero parameter means 1, so a bare "H" goes to the top left, and "6;7H"
            // gives row 5, column 6.
            row = std::max(params[0], 1) - 1;
            col = std::max(params[1], 1) - 1;
            EXPECT_LT(row, SCREEN_ROWS);
            EXPECT_LT(col, SCREEN_COLS);
            // An explicit move cancels the delayed wrap; otherwise the next character would jump
            // to the start of the following row.
            pendingWrap_ = false;
        } else if (!priv && final == 'J' && params[0] == 2) {
            // Erased cells take the current attributes, as on most terminals.
            for (auto& line : cells)
                for (Cell& cell : line) cell = Cell{U' ', attr};
        } else if (!priv && final == 'm') {
            // Parameters apply from left to right and add up: "1;7m" gives bold and reverse. A
            // bare "m" still makes one pass, with params[0] at 0, and so resets.
            for (int k = 0; k <= n; ++k) {
                if (!any || params[k] == 0)
                    attr = ATTR_NORMAL;
                else if (params[k] == 1)
                    attr |= ATTR_BOLD;
                else if (params[k] == 7)
                    attr |= ATTR_REVERSE;
                else
                    ADD_FAILURE() << "SGR " << params[k];
            }
        } else {
            ADD_FAILURE() << "unexpected sequence " << b.substr(i + 1, p - i);
        }
        return p + 1;
    }

    // Decodes one UTF-8 character and puts it at the cursor. The lead byte tells how many bytes
    // follow: for E2 94 80 that is two, and the value grows from 0x2 to 0x94 to 0x2500.
    std::size_t text(const std::string& b, std::size_t i) {
        if (cursorVisible) ++drawnUnderVisibleCursor;
        auto c = static_cast<unsigned char>(b[i]);
        int extra = c < 0x80 ? 0 : c < 0xe0 ? 1 : c < 0xf0 ? 2 : 3;
        char32_t ch = extra == 0 ? c : extra == 1 ? (c & 0x1f) : extra == 2 ? (c & 0x0f) : (c & 7);
        for (int k = 1; k <= extra; ++k) {
            EXPECT_LT(i + k, b.size());
            ch = (ch << 6) | (static_cast<unsigned char>(b[i + k]) & 0x3f);
        }
        // The wrap put off by the last column is carried out now, before the new character is
        // placed. From the bottom row it would scroll a real terminal, which counts as a failure.
        if (pendingWrap_) {
            pendingWrap_ = false;
            col = 0;
            if (++row == SCREEN_ROWS) {
                ADD_FAILURE() << "the screen scrolled";
                row = SCREEN_ROWS - 1;
            }
        }
        // Emoji take two columns, as on real terminals.
        int width = ch >= 0x1f000 ? 2 : 1;
        for (int k = 0; k < width && col < SCREEN_COLS; ++k) {
            cells[row][col] = Cell{k == 0 ? ch : U' ', attr};
            if (col + 1 < SCREEN_COLS)
                ++col;
            else
                pendingWrap_ = true;
        }
        return i + 1 + extra;
    }
};

int countOf(const std::string& text, const std::string& part) {
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

TEST(Render, RandomChangesAlwaysGiveTheWantedPicture) {
    const char32_t chars[] = {U' ',      U'a',      U'7',      U'.',      U'~',     U'\u2500',
                              U'\u2502', U'\u250c', U'\u2518', U'\u00e9', U'\u00b0'};
    const std::uint8_t attrs[] = {ATTR_NORMAL, ATTR_REVERSE, ATTR_BOLD, ATTR_REVERSE | ATTR_BOLD};
    // The fixed seed gives the same rounds on every run, so a round number in a failure message
    // can be reproduced.
    std::mt19937 random(12345);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };

    // All three live through every round: each render starts from what the previous ones left, so
    // an error in the bookkeeping surfaces in a later picture.
    Screen wanted;
    ShownScreen shown;
    VtModel terminal;
    for (int round = 0; round < 300; ++round) {
        // Runs of changed cells, single cells, and now and then the corners.
        int changes = pick(4) == 0 ? 0 : 1 + pick(60);
        for (int k = 0; k < changes; ++k) {
            int r = pick(SCREEN_ROWS), c = pick(SCREEN_COLS), run = 1 + pick(12);
            // Columns 77 to 79 of the bottom row, where a careless write would wrap and scroll.
            if (pick(10) == 0) r = SCREEN_ROWS - 1, c = SCREEN_COLS - 1 - pick(3);
            // The bounds 11 and 4 are the sizes of the two arrays above and must change with them.
            Cell cell{chars[pick(11)], attrs[pick(4)]};
            for (int j = 0; j < run && c + j < SCREEN_COLS; ++j) wanted.at(r, c + j) = cell;
        }
        if (round % 50 == 17) shown.known = false;  // a full repaint now and then
        CursorState cursor{pick(SCREEN_ROWS), pick(SCREEN_COLS), pick(2) == 0};
        terminal.play(renderChanges(wanted, cursor, shown, true));
        ASSERT_TRUE(terminal.shows(wanted)) << "round " << round;
        ASSERT_EQ(terminal.cursorVisible, cursor.visible) << "round " << round;
        // The position of a hidden cursor is left free.
        if (cursor.visible) {
            ASSERT_EQ(terminal.row, cursor.row) << "round " << round;
            ASSERT_EQ(terminal.col, cursor.col) << "round " << round;
        }
        ASSERT_EQ(terminal.attr, ATTR_NORMAL) << "attributes left set after round " << round;
        // The cursor never runs along the cells being drawn.
        ASSERT_EQ(terminal.drawnUnderVisibleCursor, 0) << "round " << round;
        // The next call works out its changes from shown, so it must match the picture just sent.
        ASSERT_TRUE(shown.cells == wanted);
    }
}

TEST(Render, SendsOnlyTheChanges) {
    Screen wanted;
    ShownScreen shown;
    CursorState hidden;
    renderChanges(wanted, hidden, shown, true);
    EXPECT_EQ(renderChanges(wanted, hidden, shown, true), "");

    wanted.at(10, 20).ch = U'x';
    std::string one = renderChanges(wanted, hidden, shown, true);
    // Moving to row 10, column 20 takes the 8 bytes of ESC[11;21H and the x one more, 9 in all;
    // even a needless ESC[m would exceed the limit.
    EXPECT_LE(one.size(), 10u) << one;
    EXPECT_EQ(renderChanges(wanted, hidden, shown, true), "");

    // A run of adjacent cells needs one cursor move; a gap needs another.
    for (int c = 30; c < 40; ++c) wanted.at(5, c) = Cell{U'n', ATTR_REVERSE};
    wanted.at(5, 60).ch = U'm';
    std::string runs = renderChanges(wanted, hidden, shown, true);
    // Counting the letter H counts the cursor moves, because the text drawn here is only n and m.
    EXPECT_EQ(countOf(runs, "H"), 2) << runs;
    EXPECT_EQ(countOf(runs, "\x1b[7m"), 1) << runs;
    EXPECT_EQ(countOf(runs, "\x1b[m"), 1) << runs;
    // Two moves of 7 bytes, 4 to set reverse, 3 to reset it and 11 characters come to 32.
    EXPECT_LE(runs.size(), 40u) << runs;

    // Moving a visible cursor alone sends one move, and nothing when it stays.
    renderChanges(wanted, CursorState{3, 4, true}, shown, true);
    std::string moved = renderChanges(wanted, CursorState{3, 9, true}, shown, true);
    EXPECT_EQ(countOf(moved, "H"), 1) << moved;
    // The cursor was already showing, so neither a hide nor a show sequence is needed.
    EXPECT_EQ(countOf(moved, "?25"), 0) << moved;
    EXPECT_EQ(renderChanges(wanted, CursorState{3, 9, true}, shown, true), "");
}

TEST(Render, UnknownScreenIsClearedAndRepainted) {
    Screen wanted;
    wanted.at(0, 0).ch = U'A';
    wanted.at(24, 79).ch = U'Z';
    ShownScreen shown;
    shown.known = true;
    shown.cells = wanted;  // believed right, but now declared unknown
    // The cells already equal the wanted ones, so a renderer that still compared them would send
    // nothing and leave the debris standing.
    shown.known = false;
    VtModel terminal;
    for (auto& line : terminal.cells)
        for (Cell& cell : line) cell = Cell{U'#', ATTR_REVERSE};  // debris
    // The model erases with the current attributes, so the renderer has to reset them before it
    // clears, or the blanks would come out reversed.
    terminal.attr = ATTR_REVERSE;
    terminal.play(renderChanges(wanted, CursorState{}, shown, true));
    EXPECT_TRUE(terminal.shows(wanted));
    EXPECT_FALSE(terminal.cursorVisible);
}

// After an unknown screen (a stop, the too-small message) the terminal may
// have the cursor hidden: a wanted cursor is shown, also when the picture is
// all blank and no cell is drawn.
TEST(Render, AWantedCursorIsShownOnAnUnknownScreen) {
    for (bool blank : {true, false}) {
        SCOPED_TRACE(blank ? "blank picture" : "one cell");
        Screen wanted;
        if (!blank) wanted.at(7, 8).ch = U'x';
        ShownScreen shown;
        VtModel terminal;
        // The model starts with its cursor showing; unless hidden here, the check below would pass
        // even if no show sequence were sent.
        terminal.cursorVisible = false;
        terminal.play(renderChanges(wanted, CursorState{5, 6, true}, shown, true));
        EXPECT_TRUE(terminal.shows(wanted));
        EXPECT_TRUE(terminal.cursorVisible);
        EXPECT_EQ(terminal.row, 5);
        EXPECT_EQ(terminal.col, 6);
    }
}

TEST(Render, CharactersThatATerminalCannotTakeShowAsQuestionMarks) {
    struct Case {
        char32_t ch;
        bool utf8;
        char32_t shownAs;
    } cases[] = {
        {U'\u2500', true, U'\u2500'}, {U'\u2500', false, U'?'},
        {U'\u00e9', false, U'?'},     {0x1b, true, U'?'},
        {0x07, true, U'?'},           {0x9b, true, U'?'},
        {0x7f, true, U'?'},           {0xd800, true, U'?'},
        {0x110000, true, U'?'},       {U'\U0001F600', true, U'\U0001F600'},
    };
    for (const Case& c : cases) {
        Screen wanted;
        wanted.at(2, 3).ch = c.ch;
        // The neighbour shows whether the column is still right after the special character. The
        // emoji covers columns 3 and 4 in the model and leaves the cursor at 5, so k comes out
        // right only if it is placed at column 4 by a move.
        wanted.at(2, 4).ch = U'k';
        ShownScreen shown;
        VtModel terminal;
        terminal.play(renderChanges(wanted, CursorState{}, shown, c.utf8));
        Screen expected = wanted;
        expected.at(2, 3).ch = c.shownAs;
        EXPECT_TRUE(terminal.shows(expected)) << "U+" << std::hex << unsigned(c.ch);
    }
}

}  // namespace
}  // namespace kyt
