// The standard Io on a pseudo-terminal and on pipes, each run in a child
// process: raw mode while running, the terminal put back on every way out,
// terminal input with timeouts and resizes, and stream input to its end.
#include "kytables/posix_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "kytables/termination.h"
#include "tests/support/program_runner.h"

namespace kyt {
namespace {

const std::string ENTER_SCREEN = "\x1b[?1049h";
const std::string LEAVE_SCREEN = "\x1b[?25h\x1b[m\x1b[?1049l";

// Kept reachable so that a child that ends through exit() leaks nothing.
Io* childIo = nullptr;

struct Child {
    pid_t pid = -1;
    int toParent = -1;  // the child's reports ("r" when ready)
    int toChild = -1;   // the parent's go-ahead bytes
};

// Runs body in a child whose stdin and stdout are the given descriptors.
// The body reports through `report` and waits through `await`.
Child startChild(int in, int out, const std::function<void(int report, int await)>& body,
                 const char* term = "xterm") {
    int up[2], down[2];
    EXPECT_EQ(pipe(up), 0);
    EXPECT_EQ(pipe(down), 0);
    Child child;
    child.pid = fork();
    if (child.pid == 0) {
        setenv("TERM", term, 1);
        rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        dup2(in, STDIN_FILENO);
        dup2(out, STDOUT_FILENO);
        // Only the standard descriptors and the two report pipes stay open,
        // so that the parent's closing of a pipe is seen as its end.
        for (int fd = 3; fd < 256; ++fd)
            if (fd != up[1] && fd != down[0]) close(fd);
        body(up[1], down[0]);
        _exit(0);
    }
    close(up[1]);
    close(down[0]);
    child.toParent = up[0];
    child.toChild = down[1];
    return child;
}

void report(int fd, char what) {
    EXPECT_EQ(write(fd, &what, 1), 1);
}

char await(int fd) {
    char got = 0;
    if (read(fd, &got, 1) != 1) _exit(90);
    return got;
}

// The next report of the child, or 0 when none comes within five seconds.
char nextReport(const Child& child) {
    pollfd p{child.toParent, POLLIN, 0};
    if (poll(&p, 1, 5000) != 1) return 0;
    char got = 0;
    return read(child.toParent, &got, 1) == 1 ? got : 0;
}

// Reads what the child writes to the terminal until it ends; its status.
int collect(const Child& child, int master, std::string& output) {
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    int status = -1;
    for (int waited = 0; waited < 10000; waited += 10) {
        char buf[4096];
        ssize_t n;
        while ((n = read(master, buf, sizeof buf)) > 0) output.append(buf, static_cast<size_t>(n));
        if (waitpid(child.pid, &status, WNOHANG) == child.pid) {
            while ((n = read(master, buf, sizeof buf)) > 0)
                output.append(buf, static_cast<size_t>(n));
            close(child.toParent);
            close(child.toChild);
            return status;
        }
        pollfd p{master, POLLIN, 0};
        poll(&p, 1, 10);
    }
    kill(child.pid, SIGKILL);
    waitpid(child.pid, &status, 0);
    ADD_FAILURE() << "the child did not end";
    return -1;
}

class PosixIoOnTerminal : public ::testing::Test {
protected:
    int master = -1, slave = -1;
    termios cooked{};

    void SetUp() override {
        winsize ws{25, 80, 0, 0};
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &ws), 0);
        ASSERT_EQ(tcgetattr(slave, &cooked), 0);
        ASSERT_TRUE(cooked.c_lflag & ICANON) << "the pty should start in cooked mode";
        // Timer values that raw mode must replace.
        cooked.c_cc[VMIN] = 5;
        cooked.c_cc[VTIME] = 3;
        ASSERT_EQ(tcsetattr(slave, TCSANOW, &cooked), 0);
    }
    void TearDown() override {
        close(master);
        close(slave);
    }

    termios now() const {
        termios t{};
        EXPECT_EQ(tcgetattr(slave, &t), 0);
        return t;
    }

    static bool same(const termios& a, const termios& b) {
        return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
               a.c_lflag == b.c_lflag && a.c_cc[VMIN] == b.c_cc[VMIN] &&
               a.c_cc[VTIME] == b.c_cc[VTIME];
    }

    static void expectRaw(const termios& t) {
        EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ECHONL | ISIG | IEXTEN), 0u);
        EXPECT_EQ(t.c_iflag & (ICRNL | IXON | BRKINT | ISTRIP | INLCR | IGNCR | PARMRK), 0u);
        EXPECT_EQ(t.c_oflag & OPOST, 0u);
        EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
        EXPECT_EQ(t.c_cc[VMIN], 1);
        EXPECT_EQ(t.c_cc[VTIME], 0);
    }

    // The screen was entered, then left with the restore sequence.
    static void expectEnteredAndLeft(const std::string& output) {
        std::size_t entered = output.find(ENTER_SCREEN);
        ASSERT_NE(entered, std::string::npos) << output;
        EXPECT_NE(output.find(LEAVE_SCREEN, entered), std::string::npos) << output;
    }
};

TEST_F(PosixIoOnTerminal, RawWhileRunningAndRestoredAtExit) {
    Child child = startChild(slave, slave, [](int up, int down) {
        childIo = makeStandardIo().release();
        report(up, childIo->isTerminal() ? 'r' : 'n');
        await(down);
        std::exit(0);  // no destructor runs: the exit handler must restore
    });
    ASSERT_EQ(nextReport(child), 'r');
    expectRaw(now());
    report(child.toChild, 'x');
    std::string output;
    int status = collect(child, master, output);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(same(now(), cooked));
    expectEnteredAndLeft(output);
}

TEST_F(PosixIoOnTerminal, RestoredWhenTheIoIsDestroyed) {
    Child child = startChild(slave, slave, [](int up, int down) {
        {
            auto io = makeStandardIo();
            report(up, 'r');
            await(down);
        }
        report(up, 'd');
        await(down);
    });
    ASSERT_EQ(nextReport(child), 'r');
    expectRaw(now());
    report(child.toChild, 'x');
    ASSERT_EQ(nextReport(child), 'd');
    EXPECT_TRUE(same(now(), cooked));
    report(child.toChild, 'x');
    std::string output;
    collect(child, master, output);
    expectEnteredAndLeft(output);
}

// The signals of a fault or a core dump end the program at once, as they
// would, with the terminal put back first.
TEST_F(PosixIoOnTerminal, RestoredOnFaultSignalsWhichStillEndTheProgram) {
    const std::vector<int> faults = {SIGQUIT, SIGSEGV, SIGBUS, SIGFPE,   SIGILL,
                                     SIGABRT, SIGTRAP, SIGSYS, SIGSTKFLT};
    for (int sig : faults) {
        SCOPED_TRACE(strsignal(sig));
        const bool hardwareFault =
            sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL;
        // qemu-user now and then takes one of these, sent by another
        // process, as a fault of its own and dies of it before the
        // program's handler runs (a bare handler and pause() show it too):
        // under the emulator they are left to the native builds.
        if (hardwareFault && testjob::testsRunUnderAnEmulator()) continue;
        Child child = startChild(slave, slave, [&faults](int up, int) {
            int quiet = open("/dev/null", O_WRONLY);
            dup2(quiet, STDERR_FILENO);  // the sanitizer's report of the fault
            // A test run started in the background inherits SIGINT and SIGQUIT
            // ignored, which the Io rightly leaves so: start from the defaults.
            for (int s : faults) signal(s, SIG_DFL);
            childIo = makeStandardIo().release();
            report(up, 'r');
            for (;;) pause();
        });
        ASSERT_EQ(nextReport(child), 'r');
        expectRaw(now());
        kill(child.pid, sig);
        std::string output;
        int status = collect(child, master, output);
        if (hardwareFault) {
            // A sanitizer may report the fault and exit instead.
            EXPECT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) != 0))
                << status;
        } else {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
        }
        EXPECT_TRUE(same(now(), cooked));
        expectEnteredAndLeft(output);
        ASSERT_EQ(tcsetattr(slave, TCSANOW, &cooked), 0);  // for the next round, in any case
    }
}

// A request to end (SIGTERM, SIGHUP, ...) only wakes the key wait, which
// reads it as TERMINATED, again and again, with the terminal still raw for
// the save's messages; bytes already typed wait behind it. The end then puts
// the terminal back and ends as the signal would.
TEST_F(PosixIoOnTerminal, ARequestToEndIsReadThenEndsAsTheSignalWould) {
    const std::vector<int> requests = {SIGHUP,  SIGINT,    SIGTERM, SIGUSR1, SIGUSR2,
                                       SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGPWR};
    for (int sig : requests) {
        SCOPED_TRACE(strsignal(sig));
        Child child = startChild(slave, slave, [&requests, sig](int up, int down) {
            for (int s : requests) signal(s, SIG_DFL);
            childIo = makeStandardIo().release();
            report(up, 'r');
            await(down);  // the parent has typed and sent the signal
            if (childIo->readByte(-1) != Io::TERMINATED) _exit(41);
            if (childIo->readByte(0) != Io::TERMINATED) _exit(42);
            if (!terminationRequested() || terminationSignal() != sig) _exit(43);
            termios t{};
            tcgetattr(STDIN_FILENO, &t);
            if (t.c_lflag & ICANON) _exit(44);
            endAsRequested();
        });
        ASSERT_EQ(nextReport(child), 'r');
        ASSERT_EQ(write(master, "abc", 3), 3);
        kill(child.pid, sig);
        report(child.toChild, 'x');
        std::string output;
        int status = collect(child, master, output);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig)
            << "status " << status << ", child check " << status / 256;
        EXPECT_TRUE(same(now(), cooked));
        expectEnteredAndLeft(output);
        ASSERT_EQ(tcsetattr(slave, TCSANOW, &cooked), 0);
        tcflush(slave, TCIFLUSH);
    }
}

// A terminal that is gone (its window closed: the read fails with EIO) is
// a hangup: read as TERMINATED for SIGHUP, and the end is SIGHUP's. Under
// nohup, where SIGHUP stays ignored, the exit status says the same: 129.
TEST(PosixIoOnAGoneTerminal, IsReadAsAHangup) {
    for (bool nohup : {false, true}) {
        SCOPED_TRACE(nohup ? "SIGHUP ignored" : "SIGHUP at its default");
        int master = -1, slave = -1;
        winsize ws{25, 80, 0, 0};
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &ws), 0);
        Child child = startChild(slave, slave, [nohup](int up, int) {
            signal(SIGHUP, nohup ? SIG_IGN : SIG_DFL);
            childIo = makeStandardIo().release();
            report(up, 'r');
            if (childIo->readByte(-1) != Io::TERMINATED) _exit(51);
            if (terminationSignal() != SIGHUP) _exit(52);
            report(up, 'g');
            endAsRequested();
        });
        close(slave);
        ASSERT_EQ(nextReport(child), 'r');
        close(master);
        EXPECT_EQ(nextReport(child), 'g');
        int status = 0;
        ASSERT_EQ(waitpid(child.pid, &status, 0), child.pid);
        if (nohup) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGHUP) << status;
        } else {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGHUP) << status;
        }
        close(child.toParent);
        close(child.toChild);
    }
}

// Stopped as a shell job, by Ctrl-Z (suspend) or by SIGTSTP from outside:
// while stopped the terminal is as it was, with the picture left; once
// continued it is raw again, the picture entered again and the Ui told to
// draw it anew. The child has a process group of its own, as a shell job has.
TEST_F(PosixIoOnTerminal, AStopGivesTheTerminalBackAndAContinueTakesItAgain) {
    for (bool fromOutside : {false, true}) {
        SCOPED_TRACE(fromOutside ? "SIGTSTP" : "Ctrl-Z");
        Child child = startChild(slave, slave, [fromOutside](int up, int down) {
            setpgid(0, 0);
            signal(SIGTSTP, SIG_DFL);
            auto io = makeStandardIo();
            report(up, 'r');
            if (fromOutside) {
                if (io->readByte(-1) != Io::RESIZED) _exit(31);  // woken to repaint
                if (!io->takePictureLost() || io->takePictureLost()) _exit(32);
            } else {
                await(down);
                if (!io->suspend()) _exit(33);
                // The repaint is the Ui's own now: no second one is asked for.
                if (io->takePictureLost() || io->readByte(50) != Io::TIMEOUT) _exit(34);
            }
            report(up, 'b');
            await(down);
        });
        ASSERT_EQ(nextReport(child), 'r');
        expectRaw(now());
        std::string output;
        auto drain = [&] {
            char buf[4096];
            fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
            for (ssize_t n; (n = read(master, buf, sizeof buf)) > 0;)
                output.append(buf, static_cast<size_t>(n));
        };
        if (fromOutside) {
            kill(child.pid, SIGTSTP);
        } else {
            report(child.toChild, 's');
        }
        int status = 0;
        ASSERT_EQ(waitpid(child.pid, &status, WUNTRACED), child.pid);
        ASSERT_TRUE(WIFSTOPPED(status)) << status;
        EXPECT_TRUE(same(now(), cooked));
        drain();
        EXPECT_EQ(output.substr(output.size() - LEAVE_SCREEN.size()), LEAVE_SCREEN) << output;
        output.clear();

        kill(child.pid, SIGCONT);
        ASSERT_EQ(nextReport(child), 'b');
        expectRaw(now());
        drain();
        EXPECT_EQ(output.find(ENTER_SCREEN), 0u) << output;
        report(child.toChild, 'x');
        status = collect(child, master, output);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "child check " << status / 256;
        EXPECT_TRUE(same(now(), cooked));
    }
}

TEST_F(PosixIoOnTerminal, ReadsWithTimeoutsResizesAndRawBytes) {
    Child child = startChild(slave, slave, [](int up, int down) {
        auto io = makeStandardIo();
        report(up, 'r');
        if (io->readByte(30) != Io::TIMEOUT) _exit(11);
        report(up, 't');  // now the parent resizes
        if (io->readByte(-1) != Io::RESIZED) _exit(12);
        int cols = 0, rows = 0;
        if (!io->size(cols, rows) || cols != 100 || rows != 30) _exit(13);
        report(up, 's');  // now the parent types
        // A CR stays a CR in raw mode; the bytes come one at a time.
        if (io->readByte(2000) != '\r' || io->readByte(2000) != 'a' || io->readByte(2000) != 0x03)
            _exit(14);
        if (io->readByte(0) != Io::TIMEOUT) _exit(15);
        await(down);
    });
    ASSERT_EQ(nextReport(child), 'r');
    ASSERT_EQ(nextReport(child), 't');
    winsize bigger{30, 100, 0, 0};
    ASSERT_EQ(ioctl(master, TIOCSWINSZ, &bigger), 0);
    kill(child.pid, SIGWINCH);
    ASSERT_EQ(nextReport(child), 's');
    ASSERT_EQ(write(master, "\ra\x03", 3), 3);
    report(child.toChild, 'x');
    std::string output;
    int status = collect(child, master, output);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child check " << status / 256;
}

TEST_F(PosixIoOnTerminal, LinuxConsoleWithoutAlternateScreenIsClearedAtTheEnd) {
    Child child = startChild(
        slave, slave,
        [](int up, int) {
            auto io = makeStandardIo();
            report(up, 'r');
        },
        "linux");
    ASSERT_EQ(nextReport(child), 'r');
    std::string output;
    collect(child, master, output);
    EXPECT_EQ(output.find("\x1b[?1049"), std::string::npos) << output;
    std::string leave = "\x1b[?25h\x1b[m\x1b[H\x1b[2J";
    ASSERT_GE(output.size(), leave.size());
    EXPECT_EQ(output.substr(output.size() - leave.size()), leave);
    EXPECT_TRUE(same(now(), cooked));
}

TEST_F(PosixIoOnTerminal, OnlyATerminalOnBothSidesIsTaken) {
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    Child child = startChild(slave, out[1], [](int up, int) {
        auto io = makeStandardIo();
        report(up, io->isTerminal() ? 't' : 's');
    });
    close(out[1]);
    EXPECT_EQ(nextReport(child), 's');
    std::string output;
    collect(child, master, output);
    close(out[0]);
    EXPECT_TRUE(same(now(), cooked));
    EXPECT_EQ(output, "");
}

TEST(PosixIoOnStream, ReadsEveryByteThenKeepsGivingEnd) {
    int in[2], out[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(out), 0);
    Child child = startChild(in[0], out[1], [](int up, int) {
        auto io = makeStandardIo();
        if (io->isTerminal()) _exit(21);
        std::string got;
        for (int byte; (byte = io->readByte(10)) >= 0;) got += static_cast<char>(byte);
        if (io->readByte(10) != Io::END || io->readByte(-1) != Io::END) _exit(22);
        io->write("got " + std::to_string(got.size()) + ":");
        io->write(got);
        report(up, 'e');
    });
    close(in[0]);
    close(out[1]);
    // More than one buffer's worth, with every byte value, slowly at first.
    std::string sent;
    for (int i = 0; i < 9000; ++i) sent += static_cast<char>(i * 7 % 256);
    ASSERT_EQ(write(in[1], sent.data(), 10), 10);
    usleep(50000);  // a pause inside the input is no end of it
    ASSERT_EQ(write(in[1], sent.data() + 10, sent.size() - 10),
              static_cast<ssize_t>(sent.size() - 10));
    close(in[1]);
    std::string output;
    char buf[4096];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;)
        output.append(buf, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(child.pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child check " << status / 256;
    EXPECT_EQ(nextReport(child), 'e');
    EXPECT_TRUE(output == "got 9000:" + sent) << output.size();
    close(child.toParent);
    close(child.toChild);
}

}  // namespace
}  // namespace kyt
