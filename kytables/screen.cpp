// The cell grid: writing text and runs of one character, clipped to
// the screen, and reading a row back as text.
#include "kytables/screen.h"

namespace kyt {

namespace {

// Tests against the full 25 rows, not rows(), so row 24 can still be written and read while only
// 24 rows are shown.
bool rowOnScreen(int row) {
    return row >= 0 && row < SCREEN_ROWS;
}

}  // namespace

void appendUtf8(std::string& out, char32_t ch) {
    auto c = static_cast<std::uint32_t>(ch);
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        // For example, U+00E9 gives 0xC0 | 3 = 0xC3 here, then 0x80 | 0x29 = 0xA9.
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

void Screen::put(int row, int col, std::string_view text, std::uint8_t attr) {
    if (!rowOnScreen(row)) return;
    for (std::size_t i = 0; i < text.size(); ++i) {
        long c = static_cast<long>(col) + static_cast<long>(i);
        if (c >= SCREEN_COLS) break;
        // Text starting left of the screen loses only its hidden part: "abc" at column -1 puts 'b'
        // in column 0.
        if (c < 0) continue;
        // One cell per byte: a byte above 127 stands for the Latin-1 character.
        cells_[row][c] = Cell{static_cast<char32_t>(static_cast<unsigned char>(text[i])), attr};
    }
}

// A count of zero or less writes nothing.
void Screen::fill(int row, int col, int count, char32_t ch, std::uint8_t attr) {
    if (!rowOnScreen(row)) return;
    for (int i = 0; i < count; ++i) {
        long c = static_cast<long>(col) + i;
        if (c >= SCREEN_COLS) break;
        if (c < 0) continue;
        cells_[row][c] = Cell{ch, attr};
    }
}

// Blanks the cells below rows() too, and leaves the row count as it was.
void Screen::clear() {
    for (auto& row : cells_) {
        for (auto& cell : row) cell = Cell{};
    }
}

void Screen::setRows(int rows) {
    // 10 becomes 24 and 30 becomes 25; no cell is touched.
    rows_ = rows < MIN_SCREEN_ROWS ? MIN_SCREEN_ROWS : (rows > SCREEN_ROWS ? SCREEN_ROWS : rows);
}

// Empty for a row off the screen; otherwise 80 characters, but more bytes when some lie outside
// ASCII.
std::string Screen::rowText(int row) const {
    std::string out;
    if (!rowOnScreen(row)) return out;
    for (const Cell& cell : cells_[row]) appendUtf8(out, cell.ch);
    return out;
}

}  // namespace kyt
