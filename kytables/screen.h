// The screen of cells that the editor and the windows draw on, and that the
// terminal shows: 80 columns and 25 rows, or 24 on a terminal of 24 lines
// (the common default), where the lines from the editor's row keys down
// stand one row higher.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kyt {

constexpr int SCREEN_ROWS = 25;      // the rows of a full picture
constexpr int MIN_SCREEN_ROWS = 24;  // the fewest the picture is drawn in
constexpr int SCREEN_COLS = 80;

enum CellAttr : std::uint8_t {
    ATTR_NORMAL = 0,
    ATTR_REVERSE = 1,
    ATTR_BOLD = 2,
};

struct Cell {
    char32_t ch = U' ';
    std::uint8_t attr = ATTR_NORMAL;
    bool operator==(const Cell&) const = default;
};

// Appends the character's UTF-8 bytes.
void appendUtf8(std::string& out, char32_t ch);

class Screen {
public:
    Cell& at(int row, int col) { return cells_[row][col]; }
    const Cell& at(int row, int col) const { return cells_[row][col]; }

    // Writes text (one cell per byte) from (row, col), clipped to the screen.
    void put(int row, int col, std::string_view text, std::uint8_t attr = ATTR_NORMAL);
    // Writes `count` copies of ch from (row, col), clipped.
    void fill(int row, int col, int count, char32_t ch, std::uint8_t attr = ATTR_NORMAL);
    void clear();

    // The row's characters as UTF-8, trailing blanks kept (tests and stream use).
    std::string rowText(int row) const;

    // The rows shown (MIN_SCREEN_ROWS to SCREEN_ROWS); the cells below them
    // are kept but not shown.
    int rows() const { return rows_; }
    void setRows(int rows);

    bool operator==(const Screen&) const = default;

private:
    Cell cells_[SCREEN_ROWS][SCREEN_COLS];
    int rows_ = SCREEN_ROWS;
};

}  // namespace kyt
