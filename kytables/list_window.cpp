// The scrolled list window (see list_window.h), built on TextWindow.
#include "kytables/list_window.h"

#include <algorithm>
#include <cstdint>

#include "kytables/keys.h"
#include "kytables/text_window.h"
#include "kytables/ui.h"

namespace kyt {

namespace {

// The whole width, so that no column of the table beside it looks like a
// stray character of the list.
constexpr int LIST_ROW = 1;
constexpr int LIST_WIDTH = SCREEN_COLS;
// Around the lines shown: the frame, the title, two blanks and the place.
constexpr int LIST_FRAME_LINES = 6;

// Lines of the list shown at once: from row 1 down to the key bar's second
// line (16 on 25 rows), so that the status line stays in sight.
int mostShown() {
    return keyBarMoreRow(ui().screen().rows()) - LIST_ROW + 1 - LIST_FRAME_LINES;
}

// Must name the same keys as scrolledTop: showList closes on a key missing here before scrolledTop
// can see it. Alt-Up carries the KEY_ALT bit, so it does not match KEY_UP and closes the list too.
bool scrolls(int key) {
    switch (key) {
        case KEY_UP:
        case KEY_DOWN:
        case KEY_PGUP:
        case KEY_PGDN:
        case KEY_HOME:
        case KEY_END:
            return true;
        default:
            return false;
    }
}

// "Lines 1-17 of 40", for a list longer than the window.
std::string placeText(int top, int shown, int count) {
    if (count <= shown) return std::string();
    return "Lines " + std::to_string(top + 1) + "-" + std::to_string(top + shown) + " of " +
           std::to_string(count);
}

}  // namespace

int scrolledTop(int top, int key, int count, int room) {
    // The highest top that still fills the window: 40 lines with room for 16 give 24. A list that
    // fits gives 0, so the clamp below has valid bounds.
    const int last = std::max(0, count - room);
    switch (key) {
        case KEY_UP:
            --top;
            break;
        case KEY_DOWN:
            ++top;
            break;
        case KEY_PGUP:
            top -= room;
            break;
        case KEY_PGDN:
            top += room;
            break;
        case KEY_HOME:
            top = 0;
            break;
        case KEY_END:
            top = last;
            break;
        default:
            break;
    }
    // The steps above may overshoot: Up at 0 gives -1 and becomes 0, PgDn from 20 gives 36 and
    // becomes 24.
    return std::clamp(top, 0, last);
}

void showList(const std::string& title, const std::vector<std::string>& lines) {
    Ui& u = ui();
    if (!u.screenMode()) {
        std::vector<std::string> all{title};
        all.insert(all.end(), lines.begin(), lines.end());
        u.windowShown(all);
        return;
    }
    const int count = static_cast<int>(lines.size());
    const int shown = std::min(count, mostShown());
    // Title, a blank, the lines shown, a blank, the place in the list.
    TextWindow box;
    box.open(static_cast<std::int16_t>(shown + LIST_FRAME_LINES), LIST_WIDTH, LIST_ROW,
             (SCREEN_COLS - LIST_WIDTH) / 2);
    box.setLine(title.c_str(), 0);
    BoxKeyBar keys(
        {{{"Up/Down", "Scroll"}, {"PgUp/PgDn", "Page"}, {"Any other key", "Close"}}, {}});
    int top = 0;
    for (;;) {
        for (int i = 0; i < shown; ++i) {
            box.setLine(lines[static_cast<std::size_t>(top + i)].c_str(),
                        static_cast<std::int16_t>(2 + i));
        }
        box.setLine(placeText(top, shown, count).c_str(), static_cast<std::int16_t>(shown + 3));
        box.show();
        const int key = u.readKey();
        if (!scrolls(key)) break;
        top = scrolledTop(top, key, count, shown);
    }
}

}  // namespace kyt
