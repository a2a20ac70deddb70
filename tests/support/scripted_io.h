// The scripted terminal for tests: an Io whose input is a script of bytes
// (and pauses and resizes), whose output is captured, and a fixture that
// installs a Ui on it for one scope.
//
//   kyt::testing::ScopedUi term("7\r\x1b");          // stream mode, keys "7", Enter, Esc
//   ... code that calls kyt::ui(), TextWindow, getch ...
//   EXPECT_EQ(term.output(), "...");                 // what stdout would get
//
//   kyt::testing::ScopedUi screen("x", kyt::testing::TERMINAL);  // screen mode
//   EXPECT_EQ(screen.row(15).substr(10, 5), "+----");            // the cells drawn
//
// After the script every read gives Io::END (so the Ui reads Esc forever).
#pragma once

#include <deque>
#include <string>
#include <string_view>

#include "kytables/ui.h"

namespace kyt::testing {

class ScriptedIo : public Io {
public:
    explicit ScriptedIo(std::string_view input = {}, bool terminal = false, bool utf8 = false);

    // More of the script, after what is already there.
    ScriptedIo& keys(std::string_view bytes);
    // A pause in typing: a read that waits (a terminal's short wait for the
    // rest of a sequence) gives TIMEOUT here; a read without limit skips it.
    ScriptedIo& pause();
    // The terminal takes this size when the script gets here; the read
    // gives RESIZED.
    ScriptedIo& resize(int cols, int rows);
    // The program is asked to end when the script gets here: the read gives
    // TERMINATED.
    ScriptedIo& terminate();

    void setSize(int cols, int rows) { cols_ = cols, rows_ = rows; }
    void setTerminal(bool terminal) { terminal_ = terminal; }
    void setUtf8(bool utf8) { utf8_ = utf8; }

    // Everything written so far, and the number of write calls.
    const std::string& output() const { return output_; }
    int writeCount() const { return writes_; }
    void clearOutput() { output_.clear(), writes_ = 0; }
    // True when the whole script has been read.
    bool scriptDone() const { return script_.empty(); }
    // The longest wait a read was given (-1: none had a limit).
    int longestWait() const { return longestWait_; }

    int readByte(int timeoutMs) override;
    void write(std::string_view bytes) override;
    bool isTerminal() const override { return terminal_; }
    bool size(int& cols, int& rows) const override;
    bool utf8() const override { return utf8_; }

private:
    struct Event {
        int byte;  // 0..255, or Io::TIMEOUT for a pause, Io::RESIZED, Io::TERMINATED
        int cols = 0, rows = 0;
    };
    std::deque<Event> script_;
    std::string output_;
    int writes_ = 0;
    int longestWait_ = -1;
    bool terminal_;
    bool utf8_;
    int cols_ = SCREEN_COLS, rows_ = SCREEN_ROWS;
};

constexpr bool TERMINAL = true;
constexpr bool STREAM = false;

// A Ui on a ScriptedIo, installed with setUi for the scope; the Ui that was
// installed before comes back at the end.
class ScopedUi {
public:
    explicit ScopedUi(std::string_view input = {}, bool terminal = STREAM, bool utf8 = false);
    ~ScopedUi();
    ScopedUi(const ScopedUi&) = delete;
    ScopedUi& operator=(const ScopedUi&) = delete;

    Ui& ui() { return ui_; }
    ScriptedIo& io() { return io_; }
    Screen& screen() { return ui_.screen(); }
    // What the Ui has written, progress marks it still holds included.
    const std::string& output() {
        ui_.flushProgress();
        return io_.output();
    }
    // One row of the screen as UTF-8 text, trailing blanks kept.
    std::string row(int r) const { return ui_.screen().rowText(r); }
    // The whole screen: 25 rows, trailing blanks removed, each ended by LF.
    std::string screenText() const;

private:
    ScriptedIo io_;
    Ui ui_;
    Ui* previous_;
};

}  // namespace kyt::testing
