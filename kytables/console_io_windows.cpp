// The real Io on Windows (see posix_io.h): standard input and output
// through their handles. On a console the picture, written as the escape
// sequences a terminal takes, is drawn through the console's own calls on a
// screen buffer of the program's own (a terminal's alternate screen), and
// the console is put back as it was on every way out. Keys the console gives
// as virtual-key codes (a console without virtual-terminal input, such as
// Wine's) are turned into the bytes a terminal sends for them, so that one
// key decoder serves both. A window resize and a termination request wake
// the key wait. Otherwise it is a plain stream, in binary mode.
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "kytables/posix_io.h"
#include "kytables/screen.h"
#include "kytables/termination.h"
#include "kytables/wake_event_windows.h"
#include "kytables/wake_pipe.h"

namespace kyt {

namespace {

constexpr int HANGUP = 1;  // a console or pipe that is gone is a hangup

// The console as it was, put back on every way out.
struct SavedConsole {
    DWORD inputMode = 0;
    DWORD outputMode = 0;
    UINT outputCodePage = 0;
};
SavedConsole saved;
volatile LONG consoleActive = 0;
bool consoleUtf8 = false;
bool exitHandlerRegistered = false;

constexpr const char ENTER_BYTES[] = "\x1b[?1049h\x1b[m\x1b[?25l\x1b[H\x1b[2J";
constexpr const char LEAVE_BYTES[] = "\x1b[?25h\x1b[m\x1b[?1049l";

HANDLE input() {
    return GetStdHandle(STD_INPUT_HANDLE);
}

HANDLE output() {
    return GetStdHandle(STD_OUTPUT_HANDLE);
}

// The screen buffer the picture is drawn on while the program runs, so that
// the console's own buffer (the commands typed before, their output) is
// shown again as it was when the program ends; the console's buffer itself
// where no other could be made. It is never closed: a picture drawn after
// the console was put back goes to a buffer no longer shown.
HANDLE ownScreen = INVALID_HANDLE_VALUE;

HANDLE screen() {
    return ownScreen != INVALID_HANDLE_VALUE ? ownScreen : output();
}

// Shows a screen buffer of the program's own, as large as the console's
// window (no scroll bar beside the picture); false where there is none.
bool showOwnScreen(HANDLE console) {
    if (ownScreen == INVALID_HANDLE_VALUE) {
        ownScreen = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                              CONSOLE_TEXTMODE_BUFFER, nullptr);
        if (ownScreen == INVALID_HANDLE_VALUE) return false;
        CONSOLE_SCREEN_BUFFER_INFO info;
        if (GetConsoleScreenBufferInfo(console, &info)) {
            const COORD window = {static_cast<SHORT>(info.srWindow.Right - info.srWindow.Left + 1),
                                  static_cast<SHORT>(info.srWindow.Bottom - info.srWindow.Top + 1)};
            SetConsoleScreenBufferSize(ownScreen, window);
        }
    }
    if (SetConsoleActiveScreenBuffer(ownScreen)) return true;
    ownScreen = INVALID_HANDLE_VALUE;  // left open: it is never shown
    return false;
}

void writeAll(HANDLE to, const char* bytes, std::size_t count) {
    while (count > 0) {
        DWORD put = 0;
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(count, 1U << 20));
        if (!WriteFile(to, bytes, chunk, &put, nullptr) || put == 0) return;
        bytes += put;
        count -= put;
    }
}

// The picture drawn through the console's own calls: the few sequences the
// screen sends (cursor position, clear, attributes, cursor shown or hidden)
// and the text between them are laid into a copy of the console's window,
// which one WriteConsoleOutputW puts up whole; then the cursor is placed.
// Consoles that pass sequences on to a terminal of their own (Wine's) tear
// the picture when they are sent as bytes, and show a picture drawn call by
// call half drawn meanwhile.
class ConsoleDrawing {
public:
    // The colours the console had: plain text, and reversed for the bars.
    void setPlain(WORD attribute) { plain_ = attribute; }
    WORD plain() const { return plain_; }

    void write(HANDLE to, const char* bytes, std::size_t count) {
        CONSOLE_SCREEN_BUFFER_INFO info;
        if (!GetConsoleScreenBufferInfo(to, &info)) return;
        const int cols = info.srWindow.Right - info.srWindow.Left + 1;
        const int rows = info.srWindow.Bottom - info.srWindow.Top + 1;
        if (cols <= 0 || rows <= 0) return;
        if (cols != cols_ || rows != rows_) {
            cols_ = cols;
            rows_ = rows;
            cells_.assign(static_cast<std::size_t>(cols) * static_cast<std::size_t>(rows), blank());
        }
        std::size_t text = 0;
        for (std::size_t i = 0; i < count;) {
            if (bytes[i] != '\x1b' || i + 1 >= count || bytes[i + 1] != '[') {
                ++i;
                continue;
            }
            put(bytes + text, i - text);
            std::size_t end = i + 2;
            while (end < count && !(bytes[end] >= 0x40 && bytes[end] <= 0x7e)) ++end;
            if (end >= count) {
                text = count;  // an unfinished sequence is not drawn
                break;
            }
            sequence(to, std::string_view(bytes + i + 2, end - i - 2), bytes[end]);
            i = text = end + 1;
        }
        put(bytes + text, count - text);
        SMALL_RECT area = info.srWindow;
        WriteConsoleOutputW(to, cells_.data(),
                            COORD{static_cast<SHORT>(cols_), static_cast<SHORT>(rows_)},
                            COORD{0, 0}, &area);
        const COORD at = {static_cast<SHORT>(info.srWindow.Left + col_),
                          static_cast<SHORT>(info.srWindow.Top + row_)};
        SetConsoleCursorPosition(to, at);
    }

private:
    WORD plain_ = FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE;
    WORD pen_ = FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE;
    bool reverse_ = false;
    bool bold_ = false;
    int cols_ = 0;
    int rows_ = 0;
    int row_ = 0;
    int col_ = 0;
    std::vector<CHAR_INFO> cells_;

    CHAR_INFO blank() const {
        CHAR_INFO cell;
        cell.Char.UnicodeChar = L' ';
        cell.Attributes = plain_;
        return cell;
    }

    // Text at the cursor, which stops at the end of the line.
    void put(const char* bytes, std::size_t count) {
        if (count == 0) return;
        const int units =
            MultiByteToWideChar(CP_UTF8, 0, bytes, static_cast<int>(count), nullptr, 0);
        if (units <= 0) return;
        std::wstring wide(static_cast<std::size_t>(units), L' ');
        MultiByteToWideChar(CP_UTF8, 0, bytes, static_cast<int>(count), wide.data(), units);
        for (const wchar_t unit : wide) {
            if (col_ >= cols_ || row_ >= rows_) break;
            CHAR_INFO& cell =
                cells_[static_cast<std::size_t>(row_) * static_cast<std::size_t>(cols_) +
                       static_cast<std::size_t>(col_)];
            cell.Char.UnicodeChar = unit;
            cell.Attributes = pen_;
            ++col_;
        }
    }

    void sequence(HANDLE to, std::string_view params, char final) {
        if (final == 'H') {
            int row = 1, col = 1;
            const std::size_t semicolon = params.find(';');
            if (!params.empty()) row = std::atoi(std::string(params.substr(0, semicolon)).c_str());
            if (semicolon != std::string_view::npos) {
                col = std::atoi(std::string(params.substr(semicolon + 1)).c_str());
            }
            row_ = std::clamp(row, 1, rows_) - 1;
            col_ = std::clamp(col, 1, cols_) - 1;
        } else if (final == 'J' && params == "2") {
            std::fill(cells_.begin(), cells_.end(), blank());
        } else if (final == 'm') {
            if (params.empty() || params == "0") reverse_ = bold_ = false;
            if (params == "1") bold_ = true;
            if (params == "7") reverse_ = true;
            pen_ = plain_;
            if (reverse_) pen_ = static_cast<WORD>((plain_ & 0x0f) << 4 | (plain_ & 0xf0) >> 4);
            if (bold_) pen_ |= FOREGROUND_INTENSITY;
        } else if (final == 'h' || final == 'l') {
            if (params != "?25") return;
            CONSOLE_CURSOR_INFO cursor;
            if (!GetConsoleCursorInfo(to, &cursor)) return;
            cursor.bVisible = final == 'h';
            SetConsoleCursorInfo(to, &cursor);
        }
    }
};
ConsoleDrawing drawing;

void drawAll(HANDLE to, const char* bytes, std::size_t count) {
    drawing.write(to, bytes, count);
}

void restoreConsole() {
    if (InterlockedExchange(&consoleActive, 0) == 0) return;
    drawAll(screen(), LEAVE_BYTES, sizeof LEAVE_BYTES - 1);
    if (ownScreen != INVALID_HANDLE_VALUE) SetConsoleActiveScreenBuffer(output());
    SetConsoleMode(output(), saved.outputMode);
    SetConsoleTextAttribute(output(), drawing.plain());
    SetConsoleMode(input(), saved.inputMode);
    if (saved.outputCodePage != 0) SetConsoleOutputCP(saved.outputCodePage);
}

// A fault: the console is put back before Windows ends the program.
LONG WINAPI onFault(EXCEPTION_POINTERS*) {
    restoreConsole();
    return EXCEPTION_CONTINUE_SEARCH;
}

void onExit() {
    restoreConsole();
}

// Raw keys and the picture drawn by calls. Box characters are UTF-8 when
// the console takes that code page; otherwise frames are plain ASCII.
bool enterConsole() {
    HANDLE in = input(), out = output();
    if (!GetConsoleMode(in, &saved.inputMode) || !GetConsoleMode(out, &saved.outputMode)) {
        return false;
    }
    saved.outputCodePage = GetConsoleOutputCP();
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (GetConsoleScreenBufferInfo(out, &info)) drawing.setPlain(info.wAttributes);
    consoleUtf8 = SetConsoleOutputCP(CP_UTF8) != 0;
    // Line input, echo and Ctrl-C as a signal off (Ctrl-C arrives as its
    // byte, as in raw mode); resizes reported.
    SetConsoleMode(in, ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS | ENABLE_VIRTUAL_TERMINAL_INPUT);
    // No wrap at the end of a line: the last cell of the last row must not
    // scroll the picture.
    SetConsoleMode(out, ENABLE_PROCESSED_OUTPUT);
    if (showOwnScreen(out)) SetConsoleMode(ownScreen, ENABLE_PROCESSED_OUTPUT);
    consoleActive = 1;
    drawAll(screen(), ENTER_BYTES, sizeof ENTER_BYTES - 1);
    return true;
}

long long nowMs() {
    return static_cast<long long>(GetTickCount64());
}

// What an xterm sends for a key that has no character.
const char* sequenceOf(WORD virtualKey, bool shift) {
    switch (virtualKey) {
        case VK_UP:
            return "\x1b[A";
        case VK_DOWN:
            return "\x1b[B";
        case VK_RIGHT:
            return "\x1b[C";
        case VK_LEFT:
            return "\x1b[D";
        case VK_HOME:
            return "\x1b[H";
        case VK_END:
            return "\x1b[F";
        case VK_INSERT:
            return "\x1b[2~";
        case VK_DELETE:
            return "\x1b[3~";
        case VK_PRIOR:
            return "\x1b[5~";
        case VK_NEXT:
            return "\x1b[6~";
        case VK_F1:
            return "\x1bOP";
        case VK_F2:
            return "\x1bOQ";
        case VK_F3:
            return "\x1bOR";
        case VK_F4:
            return "\x1bOS";
        case VK_F5:
            return "\x1b[15~";
        case VK_F6:
            return "\x1b[17~";
        case VK_F7:
            return "\x1b[18~";
        case VK_F8:
            return "\x1b[19~";
        case VK_F9:
            return "\x1b[20~";
        case VK_F10:
            return "\x1b[21~";
        case VK_F11:
            return "\x1b[23~";
        case VK_F12:
            return "\x1b[24~";
        case VK_TAB:
            return shift ? "\x1b[Z" : "\t";
        case VK_ESCAPE:  // Wine's console gives Esc without its character
            return "\x1b";
        default:
            return nullptr;
    }
}

class ConsoleKeys {
public:
    // The bytes of one key event, appended to `bytes`.
    void add(const KEY_EVENT_RECORD& key, std::string& bytes) {
        if (!key.bKeyDown) return;
        const bool shift = (key.dwControlKeyState & SHIFT_PRESSED) != 0;
        const bool alt = (key.dwControlKeyState & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) != 0;
        const wchar_t unit = key.uChar.UnicodeChar;
        std::string one;
        if (unit == L'\t' || unit == 0) {
            if (const char* sequence = sequenceOf(key.wVirtualKeyCode, shift)) one = sequence;
        } else if (unit >= 0xD800 && unit < 0xDC00) {
            highSurrogate_ = unit;
            return;
        } else if (unit >= 0xDC00 && unit < 0xE000) {
            const char32_t c = highSurrogate_ != 0
                                   ? 0x10000 +
                                         ((static_cast<char32_t>(highSurrogate_) - 0xD800) << 10) +
                                         (static_cast<char32_t>(unit) - 0xDC00)
                                   : 0xFFFD;
            appendUtf8(one, c);
        } else {
            appendUtf8(one, unit);
        }
        highSurrogate_ = 0;
        if (one.empty()) return;
        // A key with Alt: Esc and the key at once, as a terminal sends it.
        if (alt && one[0] != '\x1b') one.insert(one.begin(), '\x1b');
        for (WORD i = 0; i < std::max<WORD>(key.wRepeatCount, 1); ++i) bytes += one;
    }

private:
    wchar_t highSurrogate_ = 0;
};

class WindowsIo : public Io {
public:
    WindowsIo(bool console, bool utf8) : console_(console), utf8_(utf8) {
        if (!console_) {
            const DWORD type = GetFileType(input());
            pipe_ = type == FILE_TYPE_PIPE;
        }
    }
    ~WindowsIo() override {
        if (console_) restoreTerminal();
    }

    int readByte(int timeoutMs) override {
        if (terminationRequested()) return TERMINATED;
        if (next_ < pending_.size()) return static_cast<unsigned char>(pending_[next_++]);
        if (resizePending_) {
            resizePending_ = false;
            return RESIZED;
        }
        if (ended_) return END;
        return console_ ? waitForKeys(timeoutMs) : readStream();
    }

    void write(std::string_view bytes) override {
        if (console_) {
            drawAll(screen(), bytes.data(), bytes.size());
        } else {
            writeAll(output(), bytes.data(), bytes.size());
        }
    }

    bool isTerminal() const override { return console_; }

    bool size(int& cols, int& rows) const override {
        CONSOLE_SCREEN_BUFFER_INFO info;
        if (!GetConsoleScreenBufferInfo(screen(), &info)) return false;
        cols = info.srWindow.Right - info.srWindow.Left + 1;
        rows = info.srWindow.Bottom - info.srWindow.Top + 1;
        return cols > 0 && rows > 0;
    }

    bool utf8() const override { return utf8_; }

private:
    bool console_;
    bool utf8_;
    bool pipe_ = false;
    bool ended_ = false;
    bool resizePending_ = false;  // a resize that came with keys, told after them
    std::string pending_;
    std::size_t next_ = 0;
    ConsoleKeys keys_;

    int take(std::string bytes) {
        pending_ = std::move(bytes);
        next_ = 1;
        return static_cast<unsigned char>(pending_[0]);
    }

    // A console never ends by itself: one that is gone is a hangup.
    int inputGone() {
        ended_ = true;
        if (!console_) return END;
        requestTermination(HANGUP);
        return TERMINATED;
    }

    // A stream waits as long as it takes. A pipe is read once it holds
    // bytes, so that a request to end is seen meanwhile; where the pipe
    // cannot be looked into, the read blocks and a wake-up cancels it.
    int readStream() {
        HANDLE in = input();
        for (;;) {
            if (pipe_) {
                DWORD waiting = 0;
                if (!PeekNamedPipe(in, nullptr, 0, nullptr, &waiting, nullptr)) {
                    const DWORD error = GetLastError();
                    if (error == ERROR_BROKEN_PIPE || error == ERROR_PIPE_NOT_CONNECTED) {
                        return inputGone();
                    }
                    pipe_ = false;  // read it as any other stream
                } else if (waiting == 0) {
                    WaitForSingleObject(static_cast<HANDLE>(wakeEvent()), 10);
                    if (terminationRequested()) return TERMINATED;
                    continue;
                }
            }
            char buffer[4096];
            DWORD got = 0;
            setBlockedReader(readerThread());
            const bool read =
                terminationRequested() ? false : ReadFile(in, buffer, sizeof buffer, &got, nullptr);
            const DWORD error = read ? 0 : GetLastError();
            setBlockedReader(nullptr);
            if (terminationRequested()) return TERMINATED;
            if (read && got > 0) return take(std::string(buffer, got));
            if (!read && error == ERROR_OPERATION_ABORTED) continue;
            return inputGone();  // the end of the input, or an error that stays
        }
    }

    static HANDLE readerThread() {
        static HANDLE thread = [] {
            HANDLE own = nullptr;
            DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &own, 0,
                            FALSE, DUPLICATE_SAME_ACCESS);
            return own;
        }();
        return thread;
    }

    int waitForKeys(int timeoutMs) {
        const long long deadline = timeoutMs < 0 ? -1 : nowMs() + timeoutMs;
        HANDLE in = input();
        HANDLE wake = static_cast<HANDLE>(wakeEvent());
        for (;;) {
            HANDLE handles[2] = {in, wake};
            const DWORD count = wake != nullptr ? 2 : 1;
            const DWORD wait =
                deadline < 0 ? INFINITE : static_cast<DWORD>(std::max(0LL, deadline - nowMs()));
            const DWORD ready = WaitForMultipleObjects(count, handles, FALSE, wait);
            if (ready == WAIT_TIMEOUT) return TIMEOUT;
            if (ready == WAIT_OBJECT_0 + 1) {
                if (terminationRequested()) return TERMINATED;
                continue;
            }
            if (ready != WAIT_OBJECT_0) return inputGone();
            INPUT_RECORD records[64];
            DWORD got = 0;
            if (!ReadConsoleInputW(in, records, 64, &got)) return inputGone();
            std::string bytes;
            bool resized = false;
            for (DWORD i = 0; i < got; ++i) {
                if (records[i].EventType == KEY_EVENT) keys_.add(records[i].Event.KeyEvent, bytes);
                if (records[i].EventType == WINDOW_BUFFER_SIZE_EVENT) resized = true;
            }
            if (!bytes.empty()) {
                resizePending_ = resized;
                return take(std::move(bytes));
            }
            if (resized) return RESIZED;
        }
    }
};

}  // namespace

void restoreTerminal() {
    restoreConsole();
}

std::unique_ptr<Io> makeStandardIo() {
    installTerminationHandlers();
    DWORD mode = 0;
    const bool console = GetConsoleMode(input(), &mode) && GetConsoleMode(output(), &mode);
    if (console && consoleActive == 0) {
        if (!exitHandlerRegistered) {
            std::atexit(onExit);
            SetUnhandledExceptionFilter(onFault);
            exitHandlerRegistered = true;
        }
        enterConsole();
    }
    return std::make_unique<WindowsIo>(console, console && consoleUtf8);
}

}  // namespace kyt
