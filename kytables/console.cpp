// getch and console text: the programs' plain console, on the current Ui.
#include "kytables/console.h"

#include "kytables/ui.h"

namespace {

// A key read while a box is up answers the box: the key bar says so.
int readKeyForBox(kyt::Ui& u) {
    if (u.windows().count() == 0) return u.readKey();
    kyt::BoxKeyBar keys(kyt::anyKeyBar());
    return u.readKey();
}

}  // namespace

int getch() {
    kyt::Ui& u = kyt::ui();
    // After console text the key is awaited with the cursor after it.
    bool atConsole = u.cursorToConsole();
    int key = readKeyForBox(u);
    if (atConsole) u.hideCursor();
    // The keys that have a byte of their own are given as that byte.
    switch (key) {
        case kyt::KEY_ESC:
            return 0x1B;
        case kyt::KEY_ENTER:
            return 0x0D;
        case kyt::KEY_TAB:
            return 0x09;
        case kyt::KEY_BACKSPACE:
            return 0x08;
        default:
            return key;
    }
}

void consoleWrite(const char* text) {
    if (text) kyt::ui().consoleText(text);
}
