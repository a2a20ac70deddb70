// The renderer: the VT bytes that turn what the terminal shows into the
// wanted screen, sending only the cells that differ.
#include "kytables/render.h"

#include <algorithm>

namespace kyt {

namespace {

// The terminal's cursor and attributes while the output is being built.
// A column of -1 means the position is not known (after a character whose
// width we cannot be sure of, or after the last column, where terminals
// differ about wrapping): the next cell is positioned absolutely.
struct Pen {
    int row = -1;
    int col = -1;
    std::uint8_t attr = ATTR_NORMAL;
};

void moveTo(std::string& out, Pen& pen, int row, int col) {
    if (pen.row == row && pen.col == col) return;
    out += "\x1b[";
    out += std::to_string(row + 1);
    out += ';';
    out += std::to_string(col + 1);
    out += 'H';
    pen.row = row;
    pen.col = col;
}

void setAttr(std::string& out, Pen& pen, std::uint8_t attr) {
    if (pen.attr == attr) return;
    if ((pen.attr & ~attr) != 0) {
        out += "\x1b[m";  // an attribute must go: start from none
        pen.attr = ATTR_NORMAL;
    }
    if ((attr & ATTR_BOLD) && !(pen.attr & ATTR_BOLD)) out += "\x1b[1m";
    if ((attr & ATTR_REVERSE) && !(pen.attr & ATTR_REVERSE)) out += "\x1b[7m";
    pen.attr = attr;
}

// Characters that every terminal shows one column wide: Latin text and the
// punctuation, arrows, box-drawing and block ranges.
bool surelyNarrow(char32_t ch) {
    return ch < 0x300 || (ch >= 0x2000 && ch <= 0x25ff);
}

// A cell's character as terminal bytes. Control characters (C0 and C1) and
// invalid code points become '?', so no cell can send a control sequence.
void putChar(std::string& out, char32_t ch, bool utf8) {
    bool control = ch < 0x20 || (ch >= 0x7f && ch < 0xa0);
    bool invalid = ch > 0x10ffff || (ch >= 0xd800 && ch <= 0xdfff);
    if (control || invalid || (!utf8 && ch >= 0x80)) {
        out += '?';
    } else {
        appendUtf8(out, ch);
    }
}

void writeCell(std::string& out, Pen& pen, int row, int col, const Cell& cell, bool utf8) {
    moveTo(out, pen, row, col);
    setAttr(out, pen, cell.attr);
    putChar(out, cell.ch, utf8);
    bool narrow = surelyNarrow(cell.ch) || (!utf8 && cell.ch >= 0x80);
    pen.col = (narrow && col + 1 < SCREEN_COLS) ? col + 1 : -1;
}

CursorState clampCursor(CursorState cursor, int rows) {
    cursor.row = std::clamp(cursor.row, 0, rows - 1);
    cursor.col = std::clamp(cursor.col, 0, SCREEN_COLS - 1);
    return cursor;
}

}  // namespace

std::string renderChanges(const Screen& wanted, const CursorState& cursorWanted, ShownScreen& shown,
                          bool utf8) {
    const CursorState cursor = clampCursor(cursorWanted, wanted.rows());
    // A picture of another height than the one shown is drawn anew.
    const bool repaint = !shown.known || shown.cells.rows() != wanted.rows();
    std::string out;
    Pen pen;
    if (repaint) out += "\x1b[m\x1b[H\x1b[2J";
    // The cursor is hidden while cells are drawn, so it never runs along
    // them. After a repaint its state is unknown: it may be showing, so it
    // is hidden before drawing, and it may be hidden, so it is shown at the
    // end even when nothing was drawn.
    bool mayShow = repaint || shown.cursor.visible;
    bool cursorOn = !repaint && shown.cursor.visible;
    auto hideCursor = [&] {
        if (!mayShow) return;
        out += "\x1b[?25l";
        mayShow = cursorOn = false;
    };
    if (!cursor.visible) hideCursor();

    bool drewCells = false;
    for (int row = 0; row < wanted.rows(); ++row) {
        for (int col = 0; col < SCREEN_COLS; ++col) {
            const Cell& cell = wanted.at(row, col);
            // After the clear every cell is a blank: only the others are sent.
            const Cell& before = repaint ? Cell{} : shown.cells.at(row, col);
            if (cell == before) continue;
            hideCursor();
            writeCell(out, pen, row, col, cell, utf8);
            drewCells = true;
        }
    }
    setAttr(out, pen, ATTR_NORMAL);

    if (cursor.visible) {
        bool moved = drewCells || repaint || shown.cursor.row != cursor.row ||
                     shown.cursor.col != cursor.col || !shown.cursor.visible;
        if (moved) moveTo(out, pen, cursor.row, cursor.col);
        if (!cursorOn) out += "\x1b[?25h";
    }

    shown.cells = wanted;
    shown.known = true;
    shown.cursor = cursor;
    return out;
}

}  // namespace kyt
