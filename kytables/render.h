// Turning the wanted screen into terminal output: only the cells that
// differ from what the terminal is believed to show, in one byte string.
#pragma once

#include <string>

#include "kytables/screen.h"

namespace kyt {

struct CursorState {
    int row = 0;
    int col = 0;
    bool visible = false;
};

// What the terminal shows, as far as we know.
struct ShownScreen {
    Screen cells;
    bool known = false;  // false: nothing is known, repaint every cell
    CursorState cursor;
};

// The VT bytes that bring `shown` to `wanted` (cells, attributes, cursor)
// and updates `shown` to match. Moves the cursor only when the next changed
// cell is not right after the last one written; changes attributes only
// when they differ. Characters are sent as UTF-8 when utf8 is set, else
// anything outside ASCII as '?'. Empty when nothing changed.
std::string renderChanges(const Screen& wanted, const CursorState& cursor, ShownScreen& shown,
                          bool utf8);

}  // namespace kyt
