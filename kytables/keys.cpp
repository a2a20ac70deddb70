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

// The keys as data: the code or final byte a terminal sends, and the key.
// A key with modifiers in the table is one that only a terminal's decoder
// gives; a stream skips its sequence, as it always did.
struct CodeKey {
    int code;
    int key;
};

// "CSI n ~", and the same numbers before rxvt's modifier finals.
constexpr CodeKey NUMBER_KEYS[] = {
    {1, KEY_HOME},
    {2, KEY_INSERT},
    {3, KEY_DELETE},
    {4, KEY_END},
    {5, KEY_PGUP},
    {6, KEY_PGDN},
    {7, KEY_HOME},
    {8, KEY_END},
    {11, KEY_F1},
    {12, KEY_F2},
    {13, KEY_F3},
    {14, KEY_F4},
    {15, KEY_F5},
    {17, KEY_F6},
    {18, KEY_F7},
    {19, KEY_F8},
    {20, KEY_F9},
    {21, KEY_F10},
    {23, KEY_F11},
    {24, KEY_F12},
    // What rxvt and the Linux console send for Shift-F3 to Shift-F10 (their
    // F13 to F20; Shift-F1 and Shift-F2 are F11 and F12 there).
    {25, KEY_SHIFT | KEY_F3},
    {26, KEY_SHIFT | KEY_F4},
    {28, KEY_SHIFT | KEY_F5},
    {29, KEY_SHIFT | KEY_F6},
    {31, KEY_SHIFT | KEY_F7},
    {32, KEY_SHIFT | KEY_F8},
    {33, KEY_SHIFT | KEY_F9},
    {34, KEY_SHIFT | KEY_F10},
};

// rxvt's finals after the number: the modifiers they stand for.
constexpr CodeKey NUMBER_FINALS[] = {
    {'~', 0},
    {'$', KEY_SHIFT},
    {'^', KEY_CTRL},
    {'@', KEY_CTRL | KEY_SHIFT},
};

// Keys whose final byte alone tells them, after CSI or SS3.
constexpr CodeKey LETTER_KEYS[] = {
    {'A', KEY_UP},  {'B', KEY_DOWN}, {'C', KEY_RIGHT}, {'D', KEY_LEFT}, {'H', KEY_HOME},
    {'F', KEY_END}, {'P', KEY_F1},   {'Q', KEY_F2},    {'R', KEY_F3},   {'S', KEY_F4},
};

// After CSI only: Shift-Tab, and rxvt's Shift-arrows.
constexpr CodeKey CSI_ONLY_KEYS[] = {
    {'Z', KEY_BTAB},
    {'a', KEY_SHIFT | KEY_UP},
    {'b', KEY_SHIFT | KEY_DOWN},
    {'c', KEY_SHIFT | KEY_RIGHT},
    {'d', KEY_SHIFT | KEY_LEFT},
};

// After SS3 only: keypad Enter, in application keypad mode the keypad's
// digits and signs, and rxvt's Ctrl-arrows.
constexpr CodeKey SS3_ONLY_KEYS[] = {
    {'M', KEY_ENTER},
    {'p', '0'},
    {'q', '1'},
    {'r', '2'},
    {'s', '3'},
    {'t', '4'},
    {'u', '5'},
    {'v', '6'},
    {'w', '7'},
    {'x', '8'},
    {'y', '9'},
    {'n', '.'},
    {'k', '+'},
    {'m', '-'},
    {'j', '*'},
    {'o', '/'},
    {'X', '='},
    {'a', KEY_CTRL | KEY_UP},
    {'b', KEY_CTRL | KEY_DOWN},
    {'c', KEY_CTRL | KEY_RIGHT},
    {'d', KEY_CTRL | KEY_LEFT},
};

template <std::size_t N>
int lookUp(const CodeKey (&table)[N], int code, int none = KEY_NONE) {
    for (const CodeKey& entry : table) {
        if (entry.code == code) return entry.key;
    }
    return none;
}

// A final byte's key after CSI (csi set) or SS3.
int finalKey(unsigned char final, bool csi) {
    const int key = lookUp(LETTER_KEYS, final);
    if (key != KEY_NONE) return key;
    return csi ? lookUp(CSI_ONLY_KEYS, final) : lookUp(SS3_ONLY_KEYS, final);
}

// xterm's modifier parameter: 1 plus the bits Shift 1, Alt 2, Ctrl 4 and
// Meta 8 (taken as Alt); 1 or none is no modifier.
int modifierKeys(int parameter) {
    if (parameter < 2 || parameter > 16) return 0;
    const int bits = parameter - 1;
    int modifiers = 0;
    if (bits & 1) modifiers |= KEY_SHIFT;
    if (bits & (2 | 8)) modifiers |= KEY_ALT;
    if (bits & 4) modifiers |= KEY_CTRL;
    return modifiers;
}

// Outcome of looking at the bytes after ESC.
struct Scan {
    enum Kind { INCOMPLETE, KEY, SKIP, TOO_LONG } kind;
    int key = KEY_NONE;    // for KEY
    std::size_t used = 0;  // bytes of the sequence (ESC included)
};

// A whole sequence of `used` bytes: the table's key with the modifiers the
// sequence added. A stream leaves the modifiers out, and skips a key that
// is one only with its modifiers.
Scan keyOf(int key, int modifiers, bool terminal, std::size_t used) {
    if (key == KEY_NONE || (!terminal && isModifiedKey(key))) return {Scan::SKIP, KEY_NONE, used};
    return {Scan::KEY, terminal ? key | modifiers : key, used};
}

// The first two numbers of a CSI parameter string ("15;2" gives 15 and 2);
// a number left out is 1.
struct Parameters {
    int first = 1;
    int second = 1;
};

Parameters parameters(const std::string& buf, std::size_t from, std::size_t to) {
    int numbers[2] = {0, 0};
    bool any[2] = {false, false};
    int at = 0;
    for (std::size_t i = from; i < to; ++i) {
        const char c = buf[i];
        if (c == ';') {
            if (++at == 2) break;
        } else if (c >= '0' && c <= '9') {
            if (numbers[at] < 10000) numbers[at] = numbers[at] * 10 + (c - '0');
            any[at] = true;
        } else {
            break;
        }
    }
    return {any[0] ? numbers[0] : 1, any[1] ? numbers[1] : 1};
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
Scan scanCsi(const std::string& buf, std::size_t start, bool terminal) {
    std::size_t p = start + 2;
    if (p < buf.size() && buf[p] == '[') return scanLinuxFunctionKey(buf, start);
    std::size_t paramsEnd = p;
    bool privateMarker =
        p < buf.size() && (buf[p] == '<' || buf[p] == '=' || buf[p] == '>' || buf[p] == '?');
    bool intermediates = false;
    for (; p < buf.size(); ++p) {
        if (p - start >= MAX_SEQUENCE) return {Scan::TOO_LONG, KEY_NONE, p - start};
        auto c = static_cast<unsigned char>(buf[p]);
        const std::size_t used = p - start + 1;
        if (c == '$' && !intermediates) {
            // rxvt's shifted keys end in '$', which is not a CSI final byte.
            if (privateMarker) return {Scan::SKIP, KEY_NONE, used};
            const int key = lookUp(NUMBER_KEYS, parameters(buf, start + 2, paramsEnd).first);
            return keyOf(key, KEY_SHIFT, terminal, used);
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
        if (privateMarker || intermediates) return {Scan::SKIP, KEY_NONE, used};
        const Parameters numbers = parameters(buf, start + 2, paramsEnd);
        const int finalModifiers = lookUp(NUMBER_FINALS, c, -1);
        const int modifiers = modifierKeys(numbers.second);
        if (finalModifiers >= 0) {
            return keyOf(lookUp(NUMBER_KEYS, numbers.first), modifiers | finalModifiers, terminal,
                         used);
        }
        return keyOf(finalKey(c, true), modifiers, terminal, used);
    }
    return {Scan::INCOMPLETE};
}

// ESC O final, with the modifier some terminals put before the final byte
// (ESC O 2 P is Shift-F1).
Scan scanSs3(const std::string& buf, std::size_t start, bool terminal) {
    for (std::size_t p = start + 2; p < buf.size(); ++p) {
        if (p - start >= MAX_SEQUENCE) return {Scan::TOO_LONG, KEY_NONE, p - start};
        auto c = static_cast<unsigned char>(buf[p]);
        if (isParameterByte(c)) continue;
        const std::size_t used = p - start + 1;
        if (!isFinalByte(c)) return {Scan::SKIP, KEY_NONE, p - start};
        const int modifiers = modifierKeys(parameters(buf, start + 2, p).first);
        return keyOf(finalKey(c, false), modifiers, terminal, used);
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
    if (isModifiedKey(key)) {
        std::string name;
        if (key & KEY_CTRL) name += "Ctrl-";
        if (key & KEY_ALT) name += "Alt-";
        if (key & KEY_SHIFT) name += "Shift-";
        const int plain = key & ~KEY_MODIFIERS;
        if (plain >= 0x20 && plain < 0x7f) return name + static_cast<char>(plain);
        return name + keyName(plain);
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
    if (terminal_ && second == static_cast<char>(ESC)) return altOfSequence(final, key);
    if (second != '[' && second != 'O') {
        if (terminal_ && second >= 0x20 && second < 0x7f) {
            pos_ += 2;
            key = KEY_ALT | second;
            return true;
        }
        ++pos_;  // Esc; the next byte is a key of its own
        key = KEY_ESC;
        return true;
    }
    Scan scan = second == '[' ? scanCsi(buf_, pos_, terminal_) : scanSs3(buf_, pos_, terminal_);
    switch (scan.kind) {
        case Scan::INCOMPLETE:
            if (!final) return false;
            // On a terminal ESC [ or ESC O with nothing after it is Alt-[ or
            // Alt-O. Any other sequence cut off where input paused or ended
            // is dropped: its bytes could only become stray characters.
            if (terminal_ && pos_ + 2 == buf_.size()) {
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
        Scan scan = buf_[inner + 1] == '[' ? scanCsi(buf_, inner, terminal_)
                                           : scanSs3(buf_, inner, terminal_);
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
