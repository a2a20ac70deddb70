// ListWindow: a framed list of lines, more than a box holds at once, that
// the user scrolls through and closes with a key (the lot import's item
// messages, the help). Always a local object, like TextWindow.
#pragma once

#include <string>
#include <vector>

namespace kyt {

// Shows the title and the lines in a box over the screen, the first lines
// at the top, and waits: Up, Down, PgUp, PgDn, Home and End scroll, any
// other key closes it; it is gone again when this returns. In stream mode
// the title and the lines are written as a window's text and nothing is
// waited for.
void showList(const std::string& title, const std::vector<std::string>& lines);

// The first line shown after `key` moves from `top`, with `count` lines in
// all and `room` shown at once: never past either end.
int scrolledTop(int top, int key, int count, int room);

}  // namespace kyt
