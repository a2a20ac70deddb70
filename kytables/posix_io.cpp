// The real Io: standard input and output through POSIX calls. On a terminal
// it sets raw mode and the alternate screen, and puts both back on every way
// out (exit, guard, fault signals, and a termination request once the table
// is saved). A stop (Ctrl-Z, or SIGTSTP from outside) gives the terminal
// back for the time the program is stopped and takes it again when it is
// continued. The resize signal, the return from a stop and a termination
// request reach the input loop through the wake-up pipe.
#include "kytables/posix_io.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "kytables/termination.h"
#include "kytables/wake_pipe.h"

namespace kyt {

namespace {

// Terminal state shared with the signal handlers: set up before a handler
// can run and only read there.
struct termios savedTermios;
volatile std::sig_atomic_t terminalActive = 0;
bool exitHandlerRegistered = false;
struct termios rawTermios;
// Set by the stop handler once the terminal is taken back; read by the Ui.
volatile std::sig_atomic_t pictureLost = 0;
// Set when the program gives the terminal back itself before it stops its
// job (Ctrl-Z): the stop handler then takes it again on continue.
volatile std::sig_atomic_t retakeAfterStop = 0;
bool stopHandlerInstalled = false;

// The bytes that enter and leave the full-screen picture, prepared in
// advance so that a signal handler only has to write them. Leaving: show
// the cursor, reset the attributes, leave the alternate screen (the Linux
// console has none: clear).
char enterBytes[32], leaveBytes[32];
std::size_t enterLength = 0, leaveLength = 0;

// The signals whose default action ends the process and that say the
// program is at fault or is to dump its core: nothing is saved from a state
// that cannot be trusted, but the terminal is put back before the end. The
// requests to end (TERM, HUP, ...) are termination.h's.
const int FAULT_SIGNALS[] = {
    SIGQUIT,   SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};
constexpr int SIGNAL_COUNT = sizeof FAULT_SIGNALS / sizeof FAULT_SIGNALS[0];
struct sigaction previousActions[SIGNAL_COUNT];

// Writes all bytes to a descriptor; async-signal-safe.
void writeAll(int fd, const char* bytes, std::size_t count) {
    while (count > 0) {
        ssize_t n = ::write(fd, bytes, count);
        if (n > 0) {
            bytes += n;
            count -= static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            pollfd out{fd, POLLOUT, 0};
            ::poll(&out, 1, 100);
        } else {
            return;  // the output is gone; nothing more can be done
        }
    }
}

// The restore itself. Inside a signal handler stdio must not be touched;
// elsewhere any text still buffered there goes out before the settings
// change, on the main screen.
void restoreRaw(bool inSignalHandler) {
    if (!terminalActive) return;
    terminalActive = 0;
    int savedErrno = errno;
    writeAll(STDOUT_FILENO, leaveBytes, leaveLength);
    if (!inSignalHandler) std::fflush(stdout);
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTermios);
    errno = savedErrno;
}

// Raw mode and the full-screen picture; async-signal-safe. The settings go
// first: a program continued in the background is stopped there again by
// the terminal (SIGTTOU) before it writes over the shell's lines.
void enterRaw() {
    int savedErrno = errno;
    terminalActive = 1;  // from here on every way out restores
    ::tcsetattr(STDIN_FILENO, TCSANOW, &rawTermios);
    writeAll(STDOUT_FILENO, enterBytes, enterLength);
    errno = savedErrno;
}

void onFaultSignal(int sig) {
    restoreRaw(true);
    // End as the signal would have ended us: the handler that was there
    // before (normally the default action), then the signal again.
    for (int i = 0; i < SIGNAL_COUNT; ++i) {
        if (FAULT_SIGNALS[i] == sig) ::sigaction(sig, &previousActions[i], nullptr);
    }
    ::raise(sig);
}

void onResize(int) {
    wakeKeyWait();
}

// SIGTSTP: the terminal as it was before the program, the stop itself
// (the default action, so a shell sees its job stopped), and on SIGCONT the
// terminal taken again and the main loop told to repaint.
void onStop(int) {
    int savedErrno = errno;
    bool active = terminalActive != 0 || retakeAfterStop != 0;
    retakeAfterStop = 0;
    restoreRaw(true);
    struct sigaction stop, ours;
    std::memset(&stop, 0, sizeof stop);
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    ::sigaction(SIGTSTP, &stop, &ours);
    sigset_t tstp;
    sigemptyset(&tstp);
    sigaddset(&tstp, SIGTSTP);
    ::sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
    ::raise(SIGTSTP);  // stopped here until continued
    ::sigprocmask(SIG_BLOCK, &tstp, nullptr);
    ::sigaction(SIGTSTP, &ours, nullptr);
    if (active) {
        enterRaw();
        pictureLost = 1;
        wakeKeyWait();
    }
    errno = savedErrno;
}

void installSignalHandlers() {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = onFaultSignal;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < SIGNAL_COUNT; ++i) {
        int sig = FAULT_SIGNALS[i];
        ::sigaction(sig, nullptr, &previousActions[i]);
        // A signal the user chose to ignore (nohup) stays ignored.
        if (previousActions[i].sa_handler == SIG_IGN) continue;
        ::sigaction(sig, &action, nullptr);
    }
    if (openWakePipe()) {
        struct sigaction resize;
        std::memset(&resize, 0, sizeof resize);
        resize.sa_handler = onResize;
        resize.sa_flags = SA_RESTART;
        sigemptyset(&resize.sa_mask);
        ::sigaction(SIGWINCH, &resize, nullptr);

        // A program started where stops are ignored (no job control) is
        // left so; then Ctrl-Z does nothing.
        struct sigaction previous;
        ::sigaction(SIGTSTP, nullptr, &previous);
        if (previous.sa_handler != SIG_IGN) {
            struct sigaction stop;
            std::memset(&stop, 0, sizeof stop);
            stop.sa_handler = onStop;
            sigemptyset(&stop.sa_mask);
            for (int sig : FAULT_SIGNALS) sigaddset(&stop.sa_mask, sig);
            ::sigaction(SIGTSTP, &stop, nullptr);
            stopHandlerInstalled = true;
        }
    }
}

void prepareScreenBytes() {
    const char* term = std::getenv("TERM");
    bool linuxConsole = term != nullptr && std::strcmp(term, "linux") == 0;
    const char* enter =
        linuxConsole ? "\x1b[m\x1b[?25l\x1b[H\x1b[2J" : "\x1b[?1049h\x1b[m\x1b[?25l\x1b[H\x1b[2J";
    const char* leave =
        linuxConsole ? "\x1b[?25h\x1b[m\x1b[H\x1b[2J" : "\x1b[?25h\x1b[m\x1b[?1049l";
    enterLength = std::strlen(enter);
    std::memcpy(enterBytes, enter, enterLength);
    leaveLength = std::strlen(leave);
    std::memcpy(leaveBytes, leave, leaveLength);
}

void onExit() {
    restoreTerminal();
}

// Raw mode as cfmakeraw sets it, reading one byte at a time without a timer.
struct termios rawSettings(const struct termios& from) {
    struct termios raw = from;
    raw.c_iflag &=
        ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    return raw;
}

// True when the first of LC_ALL, LC_CTYPE and LANG that is set names UTF-8.
bool localeIsUtf8() {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(name);
        if (value == nullptr || *value == '\0') continue;
        std::string lower;
        for (const char* p = value; *p != '\0'; ++p) {
            char c = *p;
            lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        }
        return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
    }
    return false;
}

long long nowMs() {
    timespec now;
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

class PosixIo : public Io {
public:
    explicit PosixIo(bool terminal) : terminal_(terminal), utf8_(localeIsUtf8()) {}
    ~PosixIo() override {
        if (terminal_) restoreTerminal();
    }

    // A request to end comes before any byte still to be read: those keys
    // must not start anything now.
    int readByte(int timeoutMs) override {
        if (terminationRequested()) return TERMINATED;
        if (next_ < filled_) return buffer_[next_++];
        if (ended_) return END;
        // A pipe or file decides by its bytes, so a stream waits as long as
        // it takes.
        return waitForInput(terminal_ ? timeoutMs : -1);
    }

    // A stop waits until the write is done, so that the shell never gets
    // half an escape sequence.
    void write(std::string_view bytes) override {
        sigset_t block, previous;
        sigemptyset(&block);
        sigaddset(&block, SIGTSTP);
        ::sigprocmask(SIG_BLOCK, &block, &previous);
        writeAll(STDOUT_FILENO, bytes.data(), bytes.size());
        ::sigprocmask(SIG_SETMASK, &previous, nullptr);
    }

    // The stop goes to the whole job, as the terminal's own Ctrl-Z would
    // send it: a script that started the program stops with it, so the
    // shell gets its prompt back. The handler does the rest.
    bool suspend() override {
        if (!terminal_ || !terminalActive || !stopHandlerInstalled) return false;
        // The terminal goes back before the job stops: the shell writes its
        // prompt as soon as it sees the job stopped, and that must land on
        // its own screen, not on ours. The stop waits until then.
        sigset_t tstp, previous;
        sigemptyset(&tstp);
        sigaddset(&tstp, SIGTSTP);
        ::sigprocmask(SIG_BLOCK, &tstp, &previous);
        retakeAfterStop = 1;
        restoreRaw(false);
        ::kill(0, SIGTSTP);
        ::sigprocmask(SIG_SETMASK, &previous, nullptr);  // stopped here until continued
        // Back: the repaint is done now, a wake-up still in the pipe would
        // only repeat it.
        drainWakePipe();
        pictureLost = 0;
        return true;
    }

    bool takePictureLost() override {
        if (!pictureLost) return false;
        pictureLost = 0;
        return true;
    }

    bool isTerminal() const override { return terminal_; }

    bool size(int& cols, int& rows) const override {
        winsize ws{};
        if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 &&
            ::ioctl(STDIN_FILENO, TIOCGWINSZ, &ws) != 0) {
            return false;
        }
        if (ws.ws_col == 0 || ws.ws_row == 0) return false;
        cols = ws.ws_col;
        rows = ws.ws_row;
        return true;
    }

    bool utf8() const override { return utf8_; }

private:
    bool terminal_;
    bool utf8_;
    bool ended_ = false;
    unsigned char buffer_[4096];
    std::size_t filled_ = 0, next_ = 0;

    static constexpr int NOTHING_YET = -100;

    // One read into the buffer: the first byte, NOTHING_YET when a
    // non-blocking input has none, or the end of the input.
    int fill() {
        for (;;) {
            ssize_t n = ::read(STDIN_FILENO, buffer_, sizeof buffer_);
            if (n > 0) {
                filled_ = static_cast<std::size_t>(n);
                next_ = 1;
                return buffer_[0];
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno == EAGAIN) return NOTHING_YET;
            return inputGone();  // end of input, or an error that will not go away
        }
    }

    // A stream's end is the end of the keys. A terminal never ends by
    // itself: an end of file or an error there (EIO) means it is gone, as
    // when its window is closed or the link dropped, which is a hangup.
    int inputGone() {
        ended_ = true;
        if (!terminal_) return END;
        requestTermination(SIGHUP);
        return TERMINATED;
    }

    int waitForInput(int timeoutMs) {
        long long deadline = timeoutMs < 0 ? -1 : nowMs() + timeoutMs;
        for (;;) {
            const int wake = wakePipeReadEnd();
            pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {wake, POLLIN, 0}};
            int wait = deadline < 0 ? -1 : static_cast<int>(std::max(0LL, deadline - nowMs()));
            int ready = ::poll(fds, wake >= 0 ? 2 : 1, wait);
            if (ready < 0) {
                if (errno == EINTR) continue;
                return inputGone();
            }
            if (ready == 0) return TIMEOUT;
            if (fds[1].revents & POLLIN) {
                drainWakePipe();
                if (terminationRequested()) return TERMINATED;
                if (terminal_) return RESIZED;
                continue;
            }
            if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
                int got = fill();
                if (got != NOTHING_YET) return got;
            } else if (fds[0].revents & POLLNVAL) {
                return inputGone();
            }
        }
    }
};

}  // namespace

void restoreTerminal() {
    // With the terminating signals held back, a signal cannot cut into the
    // restore half done and then find nothing left to restore.
    sigset_t block, previous;
    sigemptyset(&block);
    for (int sig : FAULT_SIGNALS) sigaddset(&block, sig);
    sigaddset(&block, SIGTSTP);
    ::sigprocmask(SIG_BLOCK, &block, &previous);
    restoreRaw(false);
    ::sigprocmask(SIG_SETMASK, &previous, nullptr);
}

std::unique_ptr<Io> makeStandardIo() {
    installTerminationHandlers();
    struct termios current;
    bool terminal = ::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO) &&
                    ::tcgetattr(STDIN_FILENO, &current) == 0;
    if (terminal && !terminalActive) {
        savedTermios = current;
        if (!exitHandlerRegistered) {
            std::atexit(onExit);
            installSignalHandlers();
            exitHandlerRegistered = true;
        }
        prepareScreenBytes();
        rawTermios = rawSettings(savedTermios);
        enterRaw();
    }
    return std::make_unique<PosixIo>(terminal);
}

}  // namespace kyt
