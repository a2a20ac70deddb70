// The Ui: keys from the Io's bytes, the picture brought to the terminal,
// console text, window text and the status line in either way of running.
#include "kytables/ui.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>

#include "kytables/posix_io.h"
#include "kytables/termination.h"

namespace kyt {

namespace {

constexpr std::string_view CLEAR_SEQUENCE = "\x1b[2J";
// Ctrl-Z: with the terminal's own signal keys off it arrives as this byte.
constexpr int SUSPEND_BYTE = 0x1A;
constexpr int PROGRESS_REDRAW_MS = 33;  // at most about 30 redraws a second
// Stream mode: held progress marks are written at the latest when they come
// to this many bytes, so that a long command still shows them as it goes.
// More than PIPE_BUF: such a write fills a pipe as far as it goes, as the
// single marks did, instead of waiting until all of it fits.
constexpr std::size_t HELD_MARKS_LIMIT = 8192;
// Under the request for a larger terminal: how to leave meanwhile; no
// other key acts unseen.
constexpr const char* TOO_SMALL_LEAVE = "Esc, F10 or Ctrl-C leaves the program";
constexpr const char* TOO_SMALL_LEAVE_SAVED =
    "Esc, F10 or Ctrl-C leaves the program, the table saved";
constexpr const char* TOO_SMALL_WAIT = "Other keys wait until then";

long long nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::string_view withoutTrailingBlanks(std::string_view text) {
    std::size_t end = text.find_last_not_of(" \t");
    return end == std::string_view::npos ? std::string_view{} : text.substr(0, end + 1);
}

Ui* installed = nullptr;

}  // namespace

Ui::Ui(Io& io)
    : io_(io),
      screenMode_(io.isTerminal()),
      utf8Frames_(io.utf8()),
      escapeWaitMs_(escapeWaitMs(std::getenv("ESCDELAY"))),
      decoder_(screenMode_) {}

// ---- keys ----

int Ui::readKey() {
    flushProgress();
    present();
    unreadConsole_.clear();  // whatever was on the console has been seen
    for (;;) {
        int key = decoder_.next(inputEnded_);
        if (key != KEY_NONE) {
            if (takesKey(key)) return key;
            continue;
        }
        // Once input has ended every read is Esc, so prompts and the editor
        // always come to an end.
        if (inputEnded_) return KEY_ESC;
        // On a terminal a pending ESC or cut-off sequence waits only briefly;
        // a pipe decides by the bytes that follow.
        int wait = screenMode_ && decoder_.pending() ? escapeWaitMs_ : -1;
        int byte = io_.readByte(wait);
        if (byte == SUSPEND_BYTE && screenMode_) {
            suspend();
        } else if (byte >= 0) {
            auto b = static_cast<unsigned char>(byte);
            decoder_.feed(&b, 1);
        } else if (byte == Io::END) {
            inputEnded_ = true;
        } else if (byte == Io::TERMINATED) {
            inputEnded_ = true;
            runTerminationRoutine();
        } else if (byte == Io::TIMEOUT) {
            if (decoder_.pending()) {
                key = decoder_.next(true);
                if (key != KEY_NONE && takesKey(key)) return key;
            }
        } else if (byte == Io::RESIZED && screenMode_) {
            repaintAll();
            present();
        }
    }
}

// False for a key that is dealt with here and never reaches the caller.
bool Ui::takesKey(int key) {
    if (key == CTRL_L) {
        // Output of another program may have garbled the picture.
        if (screenMode_) {
            repaintAll();
            present();
        }
        return false;
    }
    // Keys typed while the picture is hidden would act blind; only the keys
    // that leave do, as they would from the editor. While the end routine
    // runs (a box of the save waits) Esc answers it.
    if (screenMode_ && tooSmallShown_) {
        if (key != KEY_ESC && key != KEY_F10) return false;
        if (endRoutineRunning()) return true;
        leaveProgram();
    }
    // A key with a modifier is not the key without it: Ctrl-F5 must not run
    // what F5 runs.
    if (isModifiedKey(key)) {
        altNotice_ = keyName(key) + " has no use here";
        statusMessage(altNotice_);
        present();
        return false;
    }
    // The notice stands until the next key, unless something else has
    // taken the status line since.
    if (!altNotice_.empty() && statusMessage_ == altNotice_) clearStatusMessage();
    altNotice_.clear();
    return true;
}

// ---- a command that walks the point database ----

namespace {
// The input is looked at during a command at most this often: a key is
// felt at once, and the walk pays a clock read per record otherwise.
constexpr long long STOP_LOOK_MS = 10;
constexpr unsigned CHECKS_PER_CLOCK_READ = 16;
}  // namespace

void Ui::beginCommand() {
    stopKeyTyped_ = false;
    stopChecks_ = 0;
    lastStopLookMs_ = nowMs();
}

void Ui::endCommand() {
    dropTypedKeys();
    stopKeyTyped_ = false;
}

bool Ui::stopKeyTyped() {
    if (stopKeyTyped_ || !screenMode_) return stopKeyTyped_;
    if (++stopChecks_ % CHECKS_PER_CLOCK_READ != 0) return false;
    const long long now = nowMs();
    if (now - lastStopLookMs_ < STOP_LOOK_MS) return false;
    lastStopLookMs_ = now;
    for (;;) {
        const int byte = io_.readByte(0);
        if (byte == SUSPEND_BYTE) {
            suspend();
        } else if (byte >= 0) {
            auto b = static_cast<unsigned char>(byte);
            decoder_.feed(&b, 1);
            lastStopByteMs_ = now;
        } else if (byte == Io::RESIZED) {
            repaintAll();
            present();
        } else {
            break;  // nothing more typed, or a request to end (asked apart)
        }
    }
    for (int key = decoder_.next(false); key != KEY_NONE; key = decoder_.next(false)) {
        if (key == KEY_ESC) stopKeyTyped_ = true;
    }
    // A lone ESC is Esc once the wait for the rest of a sequence is over.
    if (decoder_.pending() && now - lastStopByteMs_ >= escapeWaitMs_) {
        for (int key = decoder_.next(true); key != KEY_NONE; key = decoder_.next(true)) {
            if (key == KEY_ESC) stopKeyTyped_ = true;
        }
    }
    return stopKeyTyped_;
}

// Every byte typed so far, and what the decoder holds of them, is dropped.
void Ui::dropTypedKeys() {
    if (!screenMode_) return;
    for (;;) {
        const int byte = io_.readByte(0);
        if (byte == Io::RESIZED) {
            repaintAll();
        } else if (byte < 0) {
            break;
        }
    }
    decoder_ = KeyDecoder(screenMode_);
}

// The program stops as a shell job; what the terminal showed is gone when
// it is back. In stream mode the byte is an ordinary key.
void Ui::suspend() {
    if (!io_.suspend()) return;
    repaintAll();
    present();
}

// ---- the picture ----

void Ui::present() {
    if (!screenMode_) return;
    if (io_.takePictureLost()) repaintAll();
    int cols = 0, rows = 0;
    if (!io_.size(cols, rows)) cols = SCREEN_COLS, rows = SCREEN_ROWS;
    if (showTooSmall(cols, rows)) return;
    fitRows(rows);
    if (statusDirty_) drawStatusLine();
    if (keyBarDirty_) drawKeyBar();
    // A full repaint (after a resize, the too-small message or console
    // text) clears the terminal first: the renderer does that when nothing
    // is known of what it shows.
    std::string out = renderChanges(screen_, cursor_, shown_, io_.utf8());
    if (!out.empty()) io_.write(out);
}

void Ui::repaintAll() {
    shown_.known = false;
    tooSmallShown_ = false;  // the message, too, is written again
}

void Ui::setCursor(int row, int col) {
    cursor_ = CursorState{row, col, true};
}

void Ui::hideCursor() {
    cursor_.visible = false;
}

int Ui::fittedRows() {
    int cols = 0, rows = 0;
    if (screenMode_ && io_.size(cols, rows) && cols >= SCREEN_COLS && rows >= MIN_SCREEN_ROWS) {
        fitRows(rows);
    }
    return screen_.rows();
}

// The screen takes the terminal's height, as far as the picture goes; the
// lines at the bottom move with it, and the picture is drawn anew.
void Ui::fitRows(int rows) {
    const int fitted = std::min(rows, SCREEN_ROWS);
    if (fitted == screen_.rows()) return;
    const int before = screen_.rows();
    screen_.setRows(fitted);
    // The bottom lines where they stood are gone from the picture beneath
    // the windows; the editor (relayout) or nothing fills those rows again.
    for (int r = keyBarMoreRow(std::min(before, fitted)); r < SCREEN_ROWS; ++r) {
        for (int c = 0; c < SCREEN_COLS; ++c) windows_.putBase(r, c, Cell{});
    }
    statusDirty_ = keyBarDirty_ = true;
    shown_.known = false;
    if (relayout_) relayout_();
}

// True while the terminal is too small for the picture; the message asking
// for a larger one is written once per size.
bool Ui::showTooSmall(int cols, int rows) {
    if (cols >= SCREEN_COLS && rows >= MIN_SCREEN_ROWS) {
        if (tooSmallShown_) {
            tooSmallShown_ = false;
            shown_.known = false;
        }
        return false;
    }
    if (tooSmallShown_ && cols == tooSmallCols_ && rows == tooSmallRows_) return true;
    const std::string message[] = {"Please make the terminal at least 80x24 (now " +
                                       std::to_string(cols) + "x" + std::to_string(rows) + ")",
                                   hasEndRoutine() ? TOO_SMALL_LEAVE_SAVED : TOO_SMALL_LEAVE,
                                   TOO_SMALL_WAIT};
    std::string out = "\x1b[?25l\x1b[m\x1b[H\x1b[2J";
    // Broken into pieces of the terminal's width, so nothing wraps by itself.
    std::size_t width = static_cast<std::size_t>(cols > 0 ? cols : 1);
    int line = 0;
    for (const std::string& text : message) {
        for (std::size_t at = 0; at < text.size() && line < (rows > 0 ? rows : 1);
             at += width, ++line) {
            out += "\x1b[" + std::to_string(line + 1) + ";1H" + text.substr(at, width);
        }
    }
    io_.write(out);
    tooSmallShown_ = true;
    tooSmallCols_ = cols;
    tooSmallRows_ = rows;
    shown_.known = false;
    return true;
}

// ---- console text ----

void Ui::consoleText(std::string_view text) {
    if (!screenMode_) {
        streamWrite(text);
        return;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.substr(i, CLEAR_SEQUENCE.size()) == CLEAR_SEQUENCE) {
            screen_.clear();
            keyBarDrawn_ = false;
            consoleRow_ = consoleCol_ = 0;
            i += CLEAR_SEQUENCE.size() - 1;
        } else if (text[i] == '\x1b') {
            // Other control sequences are not drawn as characters.
            if (i + 1 < text.size() && text[i + 1] == '[') {
                i += 2;
                while (i < text.size() && !(text[i] >= 0x40 && text[i] <= 0x7e)) ++i;
            }
        } else {
            consoleByte(static_cast<unsigned char>(text[i]));
        }
    }
    unreadConsole_.append(text);
    present();
}

void Ui::consoleNewLine() {
    consoleCol_ = 0;
    const int rows = screen_.rows();
    if (consoleRow_ < rows - 1) {
        ++consoleRow_;
        return;
    }
    for (int r = 0; r + 1 < rows; ++r) {
        for (int c = 0; c < SCREEN_COLS; ++c) screen_.at(r, c) = screen_.at(r + 1, c);
    }
    screen_.fill(rows - 1, 0, SCREEN_COLS, U' ');
}

void Ui::consoleByte(unsigned char byte) {
    switch (byte) {
        case '\n':
            consoleNewLine();
            return;
        case '\r':
            consoleCol_ = 0;
            return;
        case '\t':
            consoleCol_ = (consoleCol_ / 8 + 1) * 8;
            if (consoleCol_ >= SCREEN_COLS) consoleNewLine();
            return;
        case '\a':
            io_.write("\a");
            return;
        case '\b':
            if (consoleCol_ > 0) --consoleCol_;
            return;
        default:
            break;
    }
    if (byte < 0x20 || byte == 0x7f) return;
    if (consoleCol_ >= SCREEN_COLS) consoleNewLine();
    screen_.at(consoleRow_, consoleCol_) = Cell{static_cast<char32_t>(byte), ATTR_NORMAL};
    ++consoleCol_;
}

bool Ui::cursorToConsole() {
    if (!screenMode_ || unreadConsole_.empty()) return false;
    setCursor(consoleRow_, std::min(consoleCol_, SCREEN_COLS - 1));
    return true;
}

std::string Ui::takeUnreadConsoleText() {
    std::string line;
    for (std::size_t i = 0; i < unreadConsole_.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(unreadConsole_[i]);
        if (unreadConsole_.compare(i, CLEAR_SEQUENCE.size(), CLEAR_SEQUENCE) == 0) {
            i += CLEAR_SEQUENCE.size() - 1;
        } else if (c >= 0x20 && c != 0x7f) {
            line += static_cast<char>(c);
        } else if (c == '\n' || c == '\t' || c == '\r') {
            if (!line.empty() && line.back() != ' ') line += ' ';
        }
    }
    unreadConsole_.clear();
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}

// ---- stream output ----

void Ui::streamWrite(std::string_view text) {
    if (text.empty()) return;
    flushProgress();
    io_.write(text);
    streamAtLineStart_ = text.back() == '\n';
}

// One line of its own: on a fresh line, ended by a line end.
void Ui::streamLine(std::string_view line) {
    std::string out;
    if (!streamAtLineStart_) out += '\n';
    out += line;
    out += '\n';
    streamWrite(out);
}

void Ui::windowShown(const std::vector<std::string>& lines) {
    if (screenMode_) return;
    for (const std::string& line : lines) {
        std::string_view text = withoutTrailingBlanks(line);
        if (!text.empty()) streamLine(text);
    }
}

// ---- status line ----

void Ui::setStatusInfo(std::string_view info) {
    statusInfo_ = info;
    statusDirty_ = true;
}

void Ui::statusMessage(std::string_view message) {
    if (!screenMode_) {
        streamLine(message);
        return;
    }
    statusMessage_ = message;
    statusDirty_ = true;
}

void Ui::commandSummary(std::string_view summary) {
    if (screenMode_) statusMessage(summary);
}

void Ui::clearStatusMessage() {
    if (statusMessage_.empty()) return;
    statusMessage_.clear();
    statusDirty_ = true;
}

namespace {

// The text before the progress marks: the info, then the message.
std::string statusPrefix(const std::string& info, const std::string& message) {
    std::string text = info;
    if (!message.empty()) {
        if (!text.empty()) text += "  ";
        text += message;
    }
    if (!text.empty()) text += ' ';
    return text;
}

}  // namespace

void Ui::progress(std::string_view mark) {
    if (!screenMode_) {
        if (mark.empty()) return;
        // Held marks count as written: everything after them follows them.
        heldMarks_ += mark;
        streamAtLineStart_ = mark.back() == '\n';
        if (heldMarks_.size() >= HELD_MARKS_LIMIT) flushProgress();
        return;
    }
    std::size_t room =
        SCREEN_COLS -
        std::min<std::size_t>(statusPrefix(statusInfo_, statusMessage_).size(), SCREEN_COLS);
    // A full line of marks starts over.
    if (progress_.size() + mark.size() > room) progress_.clear();
    progress_ += mark;
    statusDirty_ = true;
    long long now = nowMs();
    if (now - lastProgressDrawMs_ >= PROGRESS_REDRAW_MS) {
        lastProgressDrawMs_ = now;
        present();
    }
}

void Ui::flushProgress() {
    if (heldMarks_.empty()) return;
    io_.write(heldMarks_);
    heldMarks_.clear();
}

void Ui::clearProgress() {
    if (progress_.empty()) return;
    progress_.clear();
    statusDirty_ = true;
}

void Ui::drawStatusLine() {
    statusDirty_ = false;
    // A message too long to stand after the editor's part stands alone.
    const bool fits = statusInfo_.size() + 2 + statusMessage_.size() <= SCREEN_COLS;
    std::string text = statusPrefix(fits ? statusInfo_ : std::string(), statusMessage_) + progress_;
    for (int c = 0; c < SCREEN_COLS; ++c) {
        char32_t ch = c < static_cast<int>(text.size())
                          ? static_cast<char32_t>(static_cast<unsigned char>(text[c]))
                          : U' ';
        windows_.putBase(statusRow(screen_.rows()), c, Cell{ch, ATTR_NORMAL});
    }
}

// ---- key bar ----

void Ui::setKeyBar(const KeyBar& bar) {
    keyBar_ = bar;
    keyBarDirty_ = true;
}

void Ui::pushKeyBar(const KeyBar& bar) {
    boxKeyBars_.push_back(bar);
    keyBarDirty_ = true;
}

void Ui::popKeyBar() {
    if (boxKeyBars_.empty()) return;
    boxKeyBars_.pop_back();
    keyBarDirty_ = true;
}

void Ui::drawKeyBar() {
    keyBarDirty_ = false;
    if (keyBar_.empty() && !keyBarDrawn_) return;  // no bar, and none to take away
    KeyBar none;
    const KeyBar& bar =
        keyBar_.empty() ? none : (boxKeyBars_.empty() ? keyBar_ : boxKeyBars_.back());
    const int rows = screen_.rows();
    const std::pair<int, const std::vector<KeyHint>*> lines[] = {
        {keyBarRow(rows), &bar.keys}, {keyBarMoreRow(rows), &bar.moreKeys}};
    for (const auto& [row, keys] : lines) {
        std::vector<Cell> cells = keyBarLine(*keys);
        for (int c = 0; c < SCREEN_COLS; ++c) windows_.putBase(row, c, cells[c]);
    }
    keyBarDrawn_ = !bar.empty();
}

BoxKeyBar::BoxKeyBar(const KeyBar& bar) : ui_(ui()) {
    ui_.pushKeyBar(bar);
}

BoxKeyBar::~BoxKeyBar() {
    ui_.popKeyBar();
}

// ---- the current Ui ----

Ui& ui() {
    if (installed) return *installed;
    // Made once and never destroyed: the terminal must stay usable until
    // the standard Io has restored it at the very end.
    static Ui* real = [] {
        Io* io = makeStandardIo().release();
        // Marks held when the program ends are still written.
        std::atexit([] { ui().flushProgress(); });
        return new Ui(*io);
    }();
    return *real;
}

Ui* setUi(Ui* replacement) {
    Ui* previous = installed;
    installed = replacement;
    return previous;
}

}  // namespace kyt
