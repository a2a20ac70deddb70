// The library's link to the outside world: bytes in and out (Io), and the
// one Ui that turns them into keys, a screen picture or stream text.
//
// Two ways to run. On a terminal (stdin and stdout both terminals) the Ui
// is in screen mode: the picture is drawn from the Screen, only changed
// cells are sent. Otherwise it is in stream mode: nothing is drawn, and
// standard output gets the console texts, the text lines of each window
// shown, the progress marks and the status messages, in order.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "kytables/key_bar.h"
#include "kytables/keys.h"
#include "kytables/render.h"
#include "kytables/screen.h"
#include "kytables/window_stack.h"

namespace kyt {

class Io {
public:
    static constexpr int TIMEOUT = -1;  // nothing arrived within the wait
    static constexpr int END = -2;      // end of input
    static constexpr int RESIZED = -3;  // the terminal changed size, or came back after a stop
    // The program is asked to end (termination.h): a termination signal,
    // or a terminal that is gone. Every later read gives it again.
    static constexpr int TERMINATED = -4;

    virtual ~Io() = default;
    // Next input byte (0..255) or one of the codes above. A negative
    // timeoutMs waits as long as it takes.
    virtual int readByte(int timeoutMs) = 0;
    // Writes all the bytes (the real one loops on short writes and EINTR).
    virtual void write(std::string_view bytes) = 0;
    // Screen mode when true.
    virtual bool isTerminal() const = 0;
    // The terminal's size; false when it cannot be told.
    virtual bool size(int& cols, int& rows) const = 0;
    // True when frames may use box-drawing characters (a UTF-8 locale).
    virtual bool utf8() const = 0;
    // Ctrl-Z on a terminal: gives the terminal back to the shell as it was
    // and stops the program as a job; returns once it is continued, with
    // the terminal taken again. True when that happened (the picture on
    // the terminal is gone), false where there is no job control.
    virtual bool suspend() { return false; }
    // True, once, after the terminal was given back and taken again (a
    // stop sent from outside): the whole picture must be drawn anew.
    virtual bool takePictureLost() { return false; }
};

class Ui {
public:
    explicit Ui(Io& io);
    Ui(const Ui&) = delete;
    Ui& operator=(const Ui&) = delete;

    bool screenMode() const { return screenMode_; }
    Io& io() { return io_; }

    // The next key. In stream mode, once input has ended, every call gives
    // KEY_ESC. On a terminal a lone ESC is told from a sequence by a short
    // wait (ESCDELAY ms, else DEFAULT_ESCAPE_WAIT_MS); a resize repaints
    // the picture while waiting; Ctrl-Z suspends the program (see
    // Io::suspend) and repaints when it is back. Some keys never reach the
    // caller: Ctrl-L (on a terminal it repaints the whole screen), a key
    // with Alt, Ctrl or Shift (the status line says it has no use; Shift-Tab
    // is a key of its own), and on a terminal too small for the picture
    // every key: there Esc, F10 and Ctrl-C leave the program as the editor
    // does (leaveProgram, termination.h), the others wait. A request to end runs
    // the termination routine (termination.h) at once; while it runs (the
    // table being saved), and in any case after it, every key is KEY_ESC.
    int readKey();

    Screen& screen() { return screen_; }
    const Screen& screen() const { return screen_; }
    // The pop-up windows over the screen.
    WindowStack& windows() { return windows_; }
    // Brings the terminal up to date with the screen: only changed cells,
    // in one write (every cell when the Io says the picture was lost).
    // Nothing in stream mode. On a terminal of 24 lines the screen has 24
    // rows (see Screen::rows); on one smaller than 80x24 a message asking
    // for a larger one is shown instead.
    void present();
    // The screen's rows for the terminal as it is now (its height is
    // otherwise taken when the picture is brought up to date): what a box
    // opened before the first picture is placed within.
    int fittedRows();
    // What draws the picture anew when the screen's height changes (the
    // editor's own drawing); none: nothing.
    void setRelayout(std::function<void()> relayout) { relayout_ = std::move(relayout); }
    // The next present() repaints every cell.
    void repaintAll();
    // The terminal cursor: shown at an input field, hidden otherwise.
    void setCursor(int row, int col);
    void hideCursor();
    const CursorState& cursor() const { return cursor_; }

    // Text that a program writes to its console (printf-like). Stream: the
    // bytes as they are. Screen: "\e[2J" at the start clears the screen and
    // starts at the top left; the text is drawn at the console cursor.
    void consoleText(std::string_view text);
    // Screen mode, while console text waits unread: the cursor is put right
    // after it, as on a plain console, so a key read then (a console
    // notice) shows where the program waits. True when it was put there.
    bool cursorToConsole();
    // Screen mode: the console text drawn since a key was last read, which
    // nobody has had the time to read before the editor draws over it, as
    // one line (line breaks and tabs become blanks); empty when there is
    // none. Taking it forgets it.
    std::string takeUnreadConsoleText();
    // Stream mode: a window was shown with these text lines.
    void windowShown(const std::vector<std::string>& lines);

    // The status line (row 23 in screen mode). The info is the editor's own
    // part (row number and count); a message stays until cleared; progress
    // marks add up until cleared.
    void setStatusInfo(std::string_view info);
    void statusMessage(std::string_view message);  // stream: one line
    // What a command did, in one line, on the status line until the next
    // key. Stream mode: nothing, so batch transcripts stay as they are.
    void commandSummary(std::string_view summary);
    void clearStatusMessage();
    // Stream mode: the mark itself, held back with the marks after it and
    // written with them before any other output, before a key is read, at
    // the end of a command (flushProgress) and at the program's end: the
    // same bytes in the same order, in a few writes instead of one a mark.
    void progress(std::string_view mark);
    void flushProgress();
    void clearProgress();
    // A command that walks the point database runs between these two. On a
    // terminal, Esc or Ctrl-C typed while it runs asks it to stop
    // (command_stop.h); at its end every key typed meanwhile is dropped, so
    // that nothing typed blind acts on what the command left. Stream mode:
    // nothing, the keys are a script.
    void beginCommand();
    void endCommand();
    // True once Esc or Ctrl-C was typed since the command began. The input
    // is looked at when a few milliseconds have passed since the last look;
    // the other keys found there are dropped, Ctrl-Z still stops the
    // program as a shell job and a resize still repaints.
    bool stopKeyTyped();
    bool stopKeyWasTyped() const { return stopKeyTyped_; }

    // Draws the status line into its row of the screen (statusRow),
    // beneath any windows (screen mode).
    void drawStatusLine();

    // The key bar of what is on the screen (the editor's); an empty bar is
    // none. Drawn beneath any windows (screen mode).
    void setKeyBar(const KeyBar& bar);
    // While a box waits for its answer, the bar shows only the keys that
    // work there (when a bar is shown at all); pop brings back the one
    // before. See BoxKeyBar.
    void pushKeyBar(const KeyBar& bar);
    void popKeyBar();

    bool utf8Frames() const { return utf8Frames_; }

private:
    Io& io_;
    bool screenMode_;
    bool utf8Frames_;
    int escapeWaitMs_;
    KeyDecoder decoder_;
    bool inputEnded_ = false;
    std::string altNotice_;  // the status message a modified key put up
    Screen screen_;
    WindowStack windows_{screen_};
    ShownScreen shown_;
    CursorState cursor_;
    bool tooSmallShown_ = false;
    std::function<void()> relayout_;
    bool stopKeyTyped_ = false;
    long long lastStopLookMs_ = 0;
    long long lastStopByteMs_ = 0;
    unsigned stopChecks_ = 0;
    int tooSmallCols_ = 0, tooSmallRows_ = 0;
    int consoleRow_ = 0, consoleCol_ = 0;
    std::string unreadConsole_;  // screen mode: console text since the last key
    bool streamAtLineStart_ = true;
    std::string statusInfo_, statusMessage_, progress_;
    std::string heldMarks_;  // stream mode: marks not yet written
    bool statusDirty_ = false;
    KeyBar keyBar_;
    std::vector<KeyBar> boxKeyBars_;
    bool keyBarDirty_ = false;
    bool keyBarDrawn_ = false;
    long long lastProgressDrawMs_ = -1000;

    void streamWrite(std::string_view text);
    void streamLine(std::string_view line);
    bool showTooSmall(int cols, int rows);
    void fitRows(int rows);
    bool takesKey(int key);
    void consoleByte(unsigned char byte);
    void consoleNewLine();
    void suspend();
    void dropTypedKeys();
    void drawKeyBar();
};

// The key bar of a box for as long as it waits for its answer.
class BoxKeyBar {
public:
    explicit BoxKeyBar(const KeyBar& bar);
    ~BoxKeyBar();
    BoxKeyBar(const BoxKeyBar&) = delete;
    BoxKeyBar& operator=(const BoxKeyBar&) = delete;

private:
    Ui& ui_;
};

// The current Ui. The first call makes one for the real standard input and
// output (a terminal or a stream), kept to the very end of the program.
// Tests install their own with setUi, which gives back the one installed
// before (null for none); null brings back the real one.
Ui& ui();
Ui* setUi(Ui* replacement);

}  // namespace kyt
