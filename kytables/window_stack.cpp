// Saving and restoring the cells under pop-up windows.
#include "kytables/window_stack.h"

#include <algorithm>

namespace kyt {

namespace {
// Shared by all stacks and counted up from 1, so the default id 0 of a Saved is not one handed out
// first.
int nextWindowId = 1;
}

int WindowStack::push(int row, int col, int rows, int cols) {
    Saved s;
    s.id = nextWindowId++;
    // Both edges are clipped before the size is taken: row -2 with 5 rows gives start 0, end 3 and
    // so 3 rows, not 5.
    s.row = std::clamp(row, 0, SCREEN_ROWS);
    s.col = std::clamp(col, 0, SCREEN_COLS);
    s.rows = std::clamp(row + rows, 0, SCREEN_ROWS) - s.row;
    s.cols = std::clamp(col + cols, 0, SCREEN_COLS) - s.col;
    // A negative size would put the end before the start; it becomes an empty save that covers no
    // cell.
    s.rows = std::max(s.rows, 0);
    s.cols = std::max(s.cols, 0);
    s.cells.reserve(static_cast<std::size_t>(s.rows * s.cols));
    for (int r = s.row; r < s.row + s.rows; ++r) {
        for (int c = s.col; c < s.col + s.cols; ++c) s.cells.push_back(screen_.at(r, c));
    }
    windows_.push_back(std::move(s));
    return windows_.back().id;
}

void WindowStack::remove(int id) {
    auto it =
        std::find_if(windows_.begin(), windows_.end(), [id](const Saved& s) { return s.id == id; });
    if (it == windows_.end()) return;
    Saved& gone = *it;
    // Only the nearest covering window above takes each cell, since any window higher up saved
    // that one's picture, not this one's.
    for (int r = gone.row; r < gone.row + gone.rows; ++r) {
        for (int c = gone.col; c < gone.col + gone.cols; ++c) {
            // The window shown next above this one over the cell saved this
            // window's own picture there: it must bring back what lay beneath.
            auto above = std::find_if(it + 1, windows_.end(),
                                      [r, c](const Saved& s) { return s.covers(r, c); });
            if (above == windows_.end()) {
                screen_.at(r, c) = gone.at(r, c);
            } else {
                above->at(r, c) = gone.at(r, c);
            }
        }
    }
    // Erased last, because `gone` and `it` refer to this element until then.
    windows_.erase(it);
}

void WindowStack::putBase(int row, int col, const Cell& cell) {
    if (row < 0 || row >= SCREEN_ROWS || col < 0 || col >= SCREEN_COLS) return;
    // Bottom first, so the first match is the lowest window and the saves above it stay as they
    // are.
    for (Saved& s : windows_) {
        if (s.covers(row, col)) {
            s.at(row, col) = cell;
            return;
        }
    }
    screen_.at(row, col) = cell;
}

}  // namespace kyt
