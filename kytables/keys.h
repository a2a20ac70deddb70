// Key codes and the key decoder: terminal bytes in, keys out.
//
// The same decoder serves the terminal and stream input. It knows the
// sequences of xterm (normal and application mode), the Linux console, rxvt,
// PuTTY, screen and tmux, and accepts all of them whatever TERM says.
#pragma once

#include <cstddef>
#include <string>

namespace kyt {

// A key is a plain byte (0..255: printable characters and the control bytes
// that have no key of their own, such as Ctrl-N 0x0E and Ctrl-Y 0x19) or one
// of the codes below.
enum Key : int {
    KEY_NONE = -1,  // no complete key yet
    KEY_ENTER = 0x100,
    KEY_ESC,  // also Ctrl-C
    KEY_TAB,
    KEY_BTAB,  // Shift-Tab
    KEY_BACKSPACE,
    KEY_UP,
    KEY_DOWN,
    KEY_LEFT,
    KEY_RIGHT,
    KEY_HOME,
    KEY_END,
    KEY_PGUP,
    KEY_PGDN,
    KEY_INSERT,
    KEY_DELETE,
    KEY_F1,
    KEY_F2,
    KEY_F3,
    KEY_F4,
    KEY_F5,
    KEY_F6,
    KEY_F7,
    KEY_F8,
    KEY_F9,
    KEY_F10,
    KEY_F11,
    KEY_F12,
};

constexpr int CTRL_L = 0x0C;
constexpr int CTRL_N = 0x0E;
constexpr int CTRL_R = 0x12;
constexpr int CTRL_U = 0x15;
constexpr int CTRL_Y = 0x19;

// A key pressed with modifiers: the key's code with these bits added. Only
// a terminal's keys have them (see KeyDecoder): Alt as ESC before a key or
// as xterm's parameter, Shift and Ctrl from the modifier forms of the
// function and cursor keys (xterm's CSI 15;5~, rxvt's CSI 15^, the Linux
// console's and rxvt's codes of Shift-F3 to Shift-F10).
constexpr int KEY_ALT = 0x10000;
constexpr int KEY_SHIFT = 0x20000;
constexpr int KEY_CTRL = 0x40000;
constexpr int KEY_MODIFIERS = KEY_ALT | KEY_SHIFT | KEY_CTRL;
inline bool isAltKey(int key) {
    return key >= 0 && (key & KEY_ALT) != 0;
}
inline bool isModifiedKey(int key) {
    return key >= 0 && (key & KEY_MODIFIERS) != 0;
}

// How long a terminal's lone ESC waits for the rest of a sequence, in ms:
// as long as a slow link (SSH, a serial line) may take between the bytes of
// one key, and short enough not to be felt as a delay of Esc.
constexpr int DEFAULT_ESCAPE_WAIT_MS = 100;
constexpr int MAX_ESCAPE_WAIT_MS = 10000;
// The wait the user set in ESCDELAY (whole milliseconds, as ncurses reads
// it), or the default when it is unset, empty or not such a number; longer
// waits are cut to MAX_ESCAPE_WAIT_MS.
int escapeWaitMs(const char* escdelay);

// A readable name for a key ("Enter", "F5", "'a'", "Alt-x", "Ctrl-F5",
// "Ctrl-Shift-Up"), for messages and tests.
std::string keyName(int key);

class KeyDecoder {
public:
    // With terminalKeys set (a terminal, where bytes typed together arrive
    // together), ESC followed by a printable character is that character
    // with Alt (ESC x is Alt-x), ESC before a whole key sequence is that
    // key with Alt, and the modifier forms of the keys are keys of their
    // own (Ctrl-F5 is not F5). Without it (a stream, decided by the bytes
    // alone) ESC then a character is Esc and the character, as batch input
    // expects, and a key's modifiers are left out as they always were.
    explicit KeyDecoder(bool terminalKeys = false) : terminal_(terminalKeys) {}

    // Adds input bytes to the buffer.
    void feed(const unsigned char* bytes, std::size_t count);
    void feed(const std::string& bytes) {
        feed(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    }

    // The next complete key from the buffered bytes, or KEY_NONE when more
    // bytes are needed to decide. With `final` set no more bytes will come
    // soon (end of input, or the short wait on a terminal ran out): a pending
    // ESC is then Esc, and a cut-off sequence is resolved as best it can be.
    // Unknown complete sequences are consumed and skipped.
    int next(bool final);

    // True while bytes are buffered that have not yet become keys.
    bool pending() const { return pos_ < buf_.size(); }
    // Bytes held, decoded or not: what the buffer costs.
    std::size_t buffered() const { return buf_.size(); }

private:
    std::string buf_;
    std::size_t pos_ = 0;
    bool terminal_;
    bool afterCr_ = false;   // an LF right after a CR is part of the same Enter
    bool skipping_ = false;  // inside the tail of an over-long sequence

    int plainKey(unsigned char c);
    bool escapeKey(bool final, int& key);
    bool altOfSequence(bool final, int& key);
};

}  // namespace kyt
