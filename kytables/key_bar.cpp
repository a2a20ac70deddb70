// The key bar's lines as cells.
#include "kytables/key_bar.h"

namespace kyt {

// Builds the key lists for boxes that wait, and lays a list of key hints out as one row of 80
// cells.
KeyBar anyKeyBar() {
    return {{{"Any key", "Continue"}}, {}};
}

KeyBar answerKeyBar() {
    return {{{"Enter", "Answer"}, {"Backspace", "Erase"}, {"Esc", "Cancel"}}, {}};
}

std::vector<Cell> keyBarLine(const std::vector<KeyHint>& keys) {
    std::vector<Cell> line(SCREEN_COLS);
    int x = 0;
    for (const KeyHint& k : keys) {
        int start = x > 0 ? x + 2 : 0;
        int end = start + static_cast<int>(k.key.size() + 1 + k.label.size());
        // The first entry that does not fit ends the line, so later, shorter ones are left out
        // too.
        if (end > SCREEN_COLS) break;
        x = start;
        for (char c : k.key) line[x++] = Cell{static_cast<unsigned char>(c), ATTR_REVERSE};
        ++x;
        for (char c : k.label) line[x++] = Cell{static_cast<unsigned char>(c), ATTR_NORMAL};
    }
    return line;
}

}  // namespace kyt
