// The scripted terminal: script events in, output captured.
#include "tests/support/scripted_io.h"

namespace kyt::testing {

// Plays a queue of events to its reader and collects what is written. The constructor and the
// chained calls append to that one queue, so call order is script order, and readByte consumes it
// from the front. ScopedUi builds the ScriptedIo before the Ui that uses it, and its destructor
// puts the previous Ui back.
ScriptedIo::ScriptedIo(std::string_view input, bool terminal, bool utf8)
    : terminal_(terminal), utf8_(utf8) {
    keys(input);
}

ScriptedIo& ScriptedIo::keys(std::string_view bytes) {
    for (char c : bytes) script_.push_back(Event{static_cast<unsigned char>(c)});
    return *this;
}

ScriptedIo& ScriptedIo::pause() {
    script_.push_back(Event{Io::TIMEOUT});
    return *this;
}

ScriptedIo& ScriptedIo::resize(int cols, int rows) {
    script_.push_back(Event{Io::RESIZED, cols, rows});
    return *this;
}

ScriptedIo& ScriptedIo::terminate() {
    script_.push_back(Event{Io::TERMINATED});
    return *this;
}

int ScriptedIo::readByte(int timeoutMs) {
    if (timeoutMs > longestWait_) longestWait_ = timeoutMs;
    while (!script_.empty()) {
        Event e = script_.front();
        script_.pop_front();
        if (e.byte == Io::TIMEOUT) {
            if (timeoutMs >= 0) return Io::TIMEOUT;
            continue;  // a read without limit waits through the pause
        }
        // The new size is stored before the read returns, so a caller that reacts to RESIZED by
        // calling size already gets it.
        if (e.byte == Io::RESIZED) setSize(e.cols, e.rows);
        return e.byte;
    }
    return Io::END;
}

void ScriptedIo::write(std::string_view bytes) {
    output_ += bytes;
    ++writes_;
}

bool ScriptedIo::size(int& cols, int& rows) const {
    cols = cols_;
    rows = rows_;
    return true;
}

ScopedUi::ScopedUi(std::string_view input, bool terminal, bool utf8)
    : io_(input, terminal, utf8), ui_(io_), previous_(setUi(&ui_)) {}

ScopedUi::~ScopedUi() {
    setUi(previous_);
}

std::string ScopedUi::screenText() const {
    std::string text;
    for (int r = 0; r < SCREEN_ROWS; ++r) {
        std::string line = row(r);
        // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole row is
        // erased.
        line.erase(line.find_last_not_of(' ') + 1);
        text += line + '\n';
    }
    return text;
}

}  // namespace kyt::testing
