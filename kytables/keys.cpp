// The key decoder: turns the bytes that terminals send for keys into key
// codes, one key at a time, keeping bytes that do not yet make a whole key.
#include "kytables/keys.h"

#include <cstdio>

namespace kyt {

namespace {

constexpr unsigned char ESC = 0x1b;

// Longest escape sequence we wait for. Anything longer is not a key of any
// terminal we know; it is skipped up to its final byte.
constexpr std::size_t MAX_SEQUENCE = 32;

bool isParameterByte(unsigned char c) {
    return c >= 0x30 && c <= 0x3f;
}
bool isIntermediateByte(unsigned char c) {
    return c >= 0x20 && c <= 0x2f;
}
bool isFinalByte(unsigned char c) {
    return c >= 0x40 && c <= 0x7e;
}

// The key of "CSI n ~" (also rxvt's "CSI n ^", "CSI n @", "CSI n $", the
// same keys with modifiers), or KEY_NONE for a number that is no key.
int tildeKey(int n) {
    switch (n) {
        case 1:
        case 7:
            return KEY_HOME;
        case 2:
            return KEY_INSERT;
        case 3:
            return KEY_DELETE;
        case 4:
        case 8:
            return KEY_END;
        case 5:
            return KEY_PGUP;
        case 6:
            return KEY_PGDN;
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
            return KEY_F1 + (n - 11);
        case 17:
        case 18:
        case 19:
        case 20:
        case 21:
            return KEY_F6 + (n - 17);
        case 23:
            return KEY_F11;
        case 24:
            return KEY_F12;
        default:
            return KEY_NONE;
    }
}

// Keys whose final byte alone tells them, after CSI or SS3 (any parameters,
// such as xterm's modifiers, are ignored).
int letterKey(unsigned char final) {
    switch (final) {
        case 'A':
            return KEY_UP;
        case 'B':
            return KEY_DOWN;
        case 'C':
            return KEY_RIGHT;
        case 'D':
            return KEY_LEFT;
        case 'H':
            return KEY_HOME;
        case 'F':
            return KEY_END;
        case 'P':
            return KEY_F1;
        case 'Q':
            return KEY_F2;
        case 'R':
            return KEY_F3;
        case 'S':
            return KEY_F4;
        default:
            return KEY_NONE;
    }
}

// SS3 finals beyond the letter keys: keypad Enter and, in application
// keypad mode, the keypad's digits and signs.
int ss3Key(unsigned char final) {
    if (final == 'M') return KEY_ENTER;
    if (final >= 'p' && final <= 'y') return '0' + (final - 'p');
    switch (final) {
        case 'n':
            return '.';
        case 'k':
            return '+';
        case 'm':
            return '-';
        case 'j':
            return '*';
        case 'o':
            return '/';
        case 'X':
            return '=';
        default:
            return letterKey(final);
    }
}

// Outcome of looking at the bytes after ESC.
struct Scan {
    enum Kind { INCOMPLETE, KEY, SKIP, TOO_LONG } kind;
    int key = KEY_NONE;    // for KEY
    std::size_t used = 0;  // bytes of the sequence (ESC included)
};

// The first number of a CSI parameter string ("15;2" gives 15), 1 if empty.
int firstParameter(const std::string& buf, std::size_t from, std::size_t to) {
    int n = 0;
    bool any = false;
    for (std::size_t i = from; i < to && buf[i] >= '0' && buf[i] <= '9'; ++i) {
        if (n < 10000) n = n * 10 + (buf[i] - '0');
        any = true;
    }
    return any ? n : 1;
}

// ESC [ [ A..E: the Linux console's F1 to F5 (not a valid CSI).
Scan scanLinuxFunctionKey(const std::string& buf, std::size_t start) {
    std::size_t p = start + 3;
    if (p >= buf.size()) return {Scan::INCOMPLETE};
    auto c = static_cast<unsigned char>(buf[p]);
    if (c >= 'A' && c <= 'E') return {Scan::KEY, KEY_F1 + (c - 'A'), 4};
    if (isFinalByte(c)) return {Scan::SKIP, KEY_NONE, 4};
    return {Scan::SKIP, KEY_NONE, 3};  // malformed: c is decoded afresh
}

// ESC [ parameters intermediates final.
Scan scanCsi(const std::string& buf, std::size_t start) {
    std::size_t p = start + 2;
    if (p < buf.size() && buf[p] == '[') return scanLinuxFunctionKey(buf, start);
    std::size_t paramsEnd = p;
    bool privateMarker =
        p < buf.size() && (buf[p] == '<' || buf[p] == '=' || buf[p] == '>' || buf[p] == '?');
    bool intermediates = false;
    for (; p < buf.size(); ++p) {
        if (p - start >= MAX_SEQUENCE) return {Scan::TOO_LONG, KEY_NONE, p - start};
        auto c = static_cast<unsigned char>(buf[p]);
        if (c == '$' && !intermediates) {
            // rxvt's shifted keys end in '$', which is not a CSI final byte.
            int key = privateMarker ? KEY_NONE : tildeKey(firstParameter(buf, start + 2, p));
            return {key == KEY_NONE ? Scan::SKIP : Scan::KEY, key, p - start + 1};
        }
        if (isParameterByte(c) && !intermediates) {
            paramsEnd = p + 1;
            continue;
        }
        if (isIntermediateByte(c)) {
            intermediates = true;
            continue;
        }
        if (!isFinalByte(c)) return {Scan::SKIP, KEY_NONE, p - start};  // c decoded afresh
        int key = KEY_NONE;
        if (!privateMarker && !intermediates) {
            if (c == '~' || c == '^' || c == '@') {
                key = tildeKey(firstParameter(buf, start + 2, paramsEnd));
            } else if (c == 'Z') {
                key = KEY_BTAB;
            } else {
                key = letterKey(c);
            }
        }
        return {key == KEY_NONE ? Scan::SKIP : Scan::KEY, key, p - start + 1};
    }
    return {Scan::INCOMPLETE};
}

// ESC O final, with the parameters some terminals put before the final
// byte for modifiers (ESC O 2 P).
Scan scanSs3(const std::string& buf, std::size_t start) {
    for (std::size_t p = start + 2; p < buf.size(); ++p) {
        if (p - start >= MAX_SEQUENCE) return {Scan::TOO_LONG, KEY_NONE, p - start};
        auto c = static_cast<unsigned char>(buf[p]);
        if (isParameterByte(c)) continue;
        if (!isFinalByte(c)) return {Scan::SKIP, KEY_NONE, p - start};
        int key = ss3Key(c);
        return {key == KEY_NONE ? Scan::SKIP : Scan::KEY, key, p - start + 1};
    }
    return {Scan::INCOMPLETE};
}

}  // namespace

int escapeWaitMs(const char* escdelay) {
    if (escdelay == nullptr || *escdelay == '\0') return DEFAULT_ESCAPE_WAIT_MS;
    long ms = 0;
    for (const char* p = escdelay; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return DEFAULT_ESCAPE_WAIT_MS;
        if (ms <= MAX_ESCAPE_WAIT_MS) ms = ms * 10 + (*p - '0');
    }
    return ms > MAX_ESCAPE_WAIT_MS ? MAX_ESCAPE_WAIT_MS : static_cast<int>(ms);
}

std::string keyName(int key) {
    if (isAltKey(key)) {
        int plain = key & ~KEY_ALT;
        if (plain >= 0x20 && plain < 0x7f) return std::string("Alt-") + static_cast<char>(plain);
        return "Alt-" + keyName(plain);
    }
    static const char* const names[] = {
        "Enter", "Esc", "Tab",  "Shift-Tab", "Backspace", "Up",     "Down", "Left", "Right",
        "Home",  "End", "PgUp", "PgDn",      "Insert",    "Delete", "F1",   "F2",   "F3",
        "F4",    "F5",  "F6",   "F7",        "F8",        "F9",     "F10",  "F11",  "F12"};
    constexpr int count = sizeof names / sizeof names[0];
    if (key == KEY_NONE) return "none";
    if (key >= KEY_ENTER && key < KEY_ENTER + count) return names[key - KEY_ENTER];
    char text[16];
    if (key >= 0x20 && key < 0x7f) {
        std::snprintf(text, sizeof text, "'%c'", static_cast<char>(key));
    } else if (key >= 0 && key < 0x20) {
        std::snprintf(text, sizeof text, "Ctrl-%c", static_cast<char>('@' + key));
    } else {
        std::snprintf(text, sizeof text, "0x%02x", static_cast<unsigned>(key));
    }
    return text;
}

void KeyDecoder::feed(const unsigned char* bytes, std::size_t count) {
    // Drop what has been decoded before growing the buffer.
    if (pos_ > 0 && (pos_ == buf_.size() || pos_ >= 4096)) {
        buf_.erase(0, pos_);
        pos_ = 0;
    }
    buf_.append(reinterpret_cast<const char*>(bytes), count);
}

int KeyDecoder::next(bool final) {
    while (pos_ < buf_.size()) {
        auto c = static_cast<unsigned char>(buf_[pos_]);
        if (skipping_) {
            // The tail of an over-long sequence: up to and with its final byte.
            if (isParameterByte(c) || isIntermediateByte(c)) {
                ++pos_;
                continue;
            }
            skipping_ = false;
            if (isFinalByte(c)) ++pos_;
            continue;
        }
        bool lfAfterCr = afterCr_ && c == '\n';
        afterCr_ = false;
        if (lfAfterCr) {
            ++pos_;
            continue;
        }
        if (c != ESC) {
            ++pos_;
            return plainKey(c);
        }
        int key = KEY_NONE;
        if (!escapeKey(final, key)) return KEY_NONE;  // the sequence is not complete yet
        if (key != KEY_NONE) return key;
    }
    return KEY_NONE;
}

int KeyDecoder::plainKey(unsigned char c) {
    switch (c) {
        case '\r':
            afterCr_ = true;
            return KEY_ENTER;
        case '\n':
            return KEY_ENTER;
        case 0x7f:
        case 0x08:
            return KEY_BACKSPACE;
        case '\t':
            return KEY_TAB;
        case 0x03:
            return KEY_ESC;
        default:
            return c;
    }
}

// At an ESC: false when more bytes are needed (nothing is consumed). Else
// the ESC and what follows it are consumed and `key` is their key, or
// KEY_NONE for a sequence that was skipped.
bool KeyDecoder::escapeKey(bool final, int& key) {
    key = KEY_NONE;
    if (pos_ + 1 >= buf_.size()) {
        if (!final) return false;
        ++pos_;
        key = KEY_ESC;
        return true;
    }
    char second = buf_[pos_ + 1];
    if (second == '\t') {
        pos_ += 2;
        key = KEY_BTAB;  // the Linux console's Shift-Tab
        return true;
    }
    if (altKeys_ && second == static_cast<char>(ESC)) return altOfSequence(final, key);
    if (second != '[' && second != 'O') {
        if (altKeys_ && second >= 0x20 && second < 0x7f) {
            pos_ += 2;
            key = KEY_ALT | second;
            return true;
        }
        ++pos_;  // Esc; the next byte is a key of its own
        key = KEY_ESC;
        return true;
    }
    Scan scan = second == '[' ? scanCsi(buf_, pos_) : scanSs3(buf_, pos_);
    switch (scan.kind) {
        case Scan::INCOMPLETE:
            if (!final) return false;
            // On a terminal ESC [ or ESC O with nothing after it is Alt-[ or
            // Alt-O. Any other sequence cut off where input paused or ended
            // is dropped: its bytes could only become stray characters.
            if (altKeys_ && pos_ + 2 == buf_.size()) {
                key = KEY_ALT | second;
                pos_ += 2;
                return true;
            }
            pos_ = buf_.size();
            return true;
        case Scan::KEY:
            key = scan.key;
            break;
        case Scan::TOO_LONG:
            skipping_ = true;
            break;
        case Scan::SKIP:
            break;
    }
    pos_ += scan.used;
    return true;
}

// At ESC ESC on a terminal: ESC before a whole key sequence is that key
// with Alt (rxvt's Alt-Up is ESC ESC [ A). Anything else makes the first ESC
// an Esc of its own, and the second is decoded afresh.
bool KeyDecoder::altOfSequence(bool final, int& key) {
    std::size_t inner = pos_ + 1;
    if (inner + 1 >= buf_.size() && !final) return false;
    if (inner + 1 < buf_.size() && (buf_[inner + 1] == '[' || buf_[inner + 1] == 'O')) {
        Scan scan = buf_[inner + 1] == '[' ? scanCsi(buf_, inner) : scanSs3(buf_, inner);
        if (scan.kind == Scan::INCOMPLETE && !final) return false;
        if (scan.kind == Scan::KEY) {
            key = KEY_ALT | scan.key;
            pos_ = inner + scan.used;
            return true;
        }
    }
    ++pos_;
    key = KEY_ESC;
    return true;
}

}  // namespace kyt
