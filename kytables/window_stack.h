// The stack of pop-up windows on the screen: each window saves the cells it
// covers when it is shown and brings them back when it is removed.
//
// Removal in any order is safe: a window removed from under others hands
// what it saved to the windows above it where they overlap, so that each
// of them still brings back the right picture when it goes.
#pragma once

#include <vector>

#include "kytables/screen.h"

namespace kyt {

class WindowStack {
public:
    explicit WindowStack(Screen& screen) : screen_(screen) {}
    WindowStack(const WindowStack&) = delete;
    WindowStack& operator=(const WindowStack&) = delete;

    // Saves the cells of the area (clipped to the screen) and gives an id
    // for remove(). Ids are unique across all stacks.
    int push(int row, int col, int rows, int cols);
    // Brings back what the window covered; an unknown id does nothing.
    void remove(int id);
    // Writes a cell of the picture beneath all windows: on the screen where
    // no window covers it, else into the save of the lowest window over it,
    // so it appears when that window goes.
    void putBase(int row, int col, const Cell& cell);
    int count() const { return static_cast<int>(windows_.size()); }

private:
    struct Saved {
        int id = 0;
        int row = 0, col = 0, rows = 0, cols = 0;
        std::vector<Cell> cells;  // row-major, rows x cols
        bool covers(int r, int c) const {
            return r >= row && r < row + rows && c >= col && c < col + cols;
        }
        Cell& at(int r, int c) {
            return cells[static_cast<std::size_t>((r - row) * cols + (c - col))];
        }
    };
    Screen& screen_;
    std::vector<Saved> windows_;  // bottom first
};

}  // namespace kyt
