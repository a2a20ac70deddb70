// The key bar: the keys that work at the moment and what they do, on the
// bottom rows of the screen.
#pragma once

#include <string>
#include <vector>

#include "kytables/screen.h"

namespace kyt {

// A key and what it does ("F5", "Run Snap"), as the key bar and the help
// show it.
struct KeyHint {
    std::string key;
    std::string label;
    bool operator==(const KeyHint&) const = default;
};

// The bar has two lines: the main one on the bottom row, and one above the
// status line for keys of a second kind (the editor's row keys).
struct KeyBar {
    std::vector<KeyHint> keys;
    std::vector<KeyHint> moreKeys;
    bool empty() const { return keys.empty() && moreKeys.empty(); }
    bool operator==(const KeyBar&) const = default;
};

// The bottom rows of a screen of `rows` rows: the key bar's main line on
// the last, the status line above it, the bar's second line above that.
constexpr int keyBarRow(int rows) {
    return rows - 1;
}
constexpr int statusRow(int rows) {
    return rows - 2;
}
constexpr int keyBarMoreRow(int rows) {
    return rows - 3;
}

// The bars of a box that waits: for any key, and for a typed answer.
KeyBar anyKeyBar();
KeyBar answerKeyBar();

// One line of the bar, 80 cells: each key name in reverse video, a blank
// and its label, two blanks between entries; entries that do not fit
// whole are left out.
std::vector<Cell> keyBarLine(const std::vector<KeyHint>& keys);

}  // namespace kyt
