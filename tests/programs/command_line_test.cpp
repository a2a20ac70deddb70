// The three programs' command line: --help and --version answered on a real
// terminal without a byte of screen control, a change of its modes or a file
// in the job's folder; a failed write of the answer is not a success; every
// other argument leaves the run exactly as without any.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/job_fixture.h"
#include "tests/support/program_runner.h"

namespace {

using testjob::filesIn;
using testjob::readFile;

const char* const PROGRAMS[] = {"skew_sections", "snap_chainages", "extra_chainages"};

struct TerminalRun {
    bool exited = false;
    int exitStatus = -1;
    std::string output;  // as the terminal got it, "\r\n" for each line end
    bool modesKept = false;
};

bool sameModes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// Runs the program in workDir on a pseudo-terminal of its own (standard input,
// output and error) with the given arguments, killing it after five seconds:
// a program that started instead of answering waits there for keys.
TerminalRun runOnTerminal(const std::string& name, std::vector<std::string> arguments,
                          const std::string& workDir) {
    TerminalRun run;
    int master = -1, slave = -1;
    winsize size{25, 80, 0, 0};
    if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) return run;
    termios before{};
    tcgetattr(slave, &before);
    std::vector<std::string> words = testjob::programCommand(name);
    const std::string path = words.front();
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const std::string tmpdir = workDir;
    pid_t pid = fork();
    if (pid == 0) {
        setsid();
        ioctl(slave, TIOCSCTTY, 0);
        if (dup2(slave, 0) < 0 || dup2(slave, 1) < 0 || dup2(slave, 2) < 0 ||
            chdir(workDir.c_str()) != 0) {
            _exit(127);
        }
        close(master);
        close(slave);
        setenv("TMPDIR", tmpdir.c_str(), 1);
        setenv("TERM", "xterm", 1);
        execv(path.c_str(), argv.data());
        _exit(127);
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int status = 0;
    bool ended = false;
    for (;;) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 20) == 1 && (p.revents & POLLIN)) {
            char chunk[4096];
            ssize_t n = read(master, chunk, sizeof chunk);
            if (n > 0) run.output.append(chunk, static_cast<std::size_t>(n));
            continue;  // drain everything before looking at the end
        }
        if (ended) break;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            ended = true;
        } else if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
    }
    termios after{};
    tcgetattr(slave, &after);
    run.modesKept = sameModes(before, after);
    run.exited = ended && WIFEXITED(status);
    if (run.exited) run.exitStatus = WEXITSTATUS(status);
    close(master);
    close(slave);
    return run;
}

std::string withUnixLineEnds(std::string text) {
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at))
        text.erase(at, 1);
    return text;
}

TEST(CommandLine, HelpAndVersionAnswerOnTheTerminalAndTouchNothing) {
    const struct {
        std::vector<std::string> arguments;
        bool help;
    } cases[] = {
        {{"--help"}, true},
        {{"--version"}, false},
        {{"road", "--help"}, true},        // found after other arguments
        {{"--version", "--help"}, false},  // the first of the two is answered
    };
    for (const char* program : PROGRAMS) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(program) + " " + c.arguments[0]);
            testjob::TempDir dir;
            TerminalRun run = runOnTerminal(program, c.arguments, dir.path());
            ASSERT_TRUE(run.exited) << run.output;
            EXPECT_EQ(run.exitStatus, 0);
            EXPECT_TRUE(run.modesKept);
            EXPECT_EQ(run.output.find('\x1b'), std::string::npos) << "screen control written";
            EXPECT_TRUE(filesIn(dir.path()).empty());
            const std::string text = withUnixLineEnds(run.output);
            if (c.help) {
                EXPECT_EQ(
                    text.rfind(std::string("Usage: ") + program + " [--help | --version]\n", 0), 0u)
                    << text;
                for (const char* part : {"job's folder", "Keys of the table editor:", "F10",
                                         "ESCDELAY", "default 100", "Exit status:"}) {
                    EXPECT_NE(text.find(part), std::string::npos) << part;
                }
            } else {
                EXPECT_EQ(text, std::string(program) + " " + SURVEY_VERSION + "\n");
            }
        }
    }
}

TEST(CommandLine, AnAnswerThatCannotBeWrittenIsAFailure) {
    for (const char* program : PROGRAMS) {
        for (const char* request : {"--help", "--version"}) {
            SCOPED_TRACE(std::string(program) + " " + request);
            testjob::TempDir dir;
            const std::string command = "cd '" + dir.path() + "' && TMPDIR=. " +
                                        testjob::programShellCommand(program) + " " + request +
                                        " >/dev/full </dev/null 2>/dev/null";
            const int status = std::system(command.c_str());
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), 2);
            EXPECT_TRUE(filesIn(dir.path()).empty());
        }
    }
}

// The run of a batch job, with and without arguments other than the two:
// the same output, exit status and files, byte for byte.
TEST(CommandLine, OtherArgumentsAreIgnored) {
    const struct {
        const char* program;
        const char* keys;
    } runs[] = {
        {"skew_sections", "1\r125\r101\r102\r103\r0.5\r\x1b"},
        {"snap_chainages", "2\r100\r200\r20\r0.5\r\x1b"},
        {"extra_chainages", "7\r0\r100\r20\r\x1b"},
        {"extra_chainages", "\x1b"},  // Esc at the road prompt
    };
    const std::vector<std::string> argumentLists[] = {
        {"-h"}, {"-x", "7"}, {"--helpme"}, {"--", "help"}, {""}};
    for (const auto& r : runs) {
        testjob::TempDir plainDir;
        const testjob::ProgramResult plain =
            testjob::runProgram(r.program, r.keys, plainDir.path());
        ASSERT_TRUE(plain.exited) << plain.describe();
        for (const auto& arguments : argumentLists) {
            SCOPED_TRACE(std::string(r.program) + " " + arguments[0] + " keys " + r.keys);
            testjob::TempDir dir;
            testjob::RunOptions options;
            options.args = arguments;
            const testjob::ProgramResult withArguments =
                testjob::runProgram(r.program, r.keys, dir.path(), options);
            ASSERT_TRUE(withArguments.exited) << withArguments.describe();
            EXPECT_EQ(withArguments.exitStatus, plain.exitStatus);
            EXPECT_EQ(withArguments.output, plain.output);
            ASSERT_EQ(filesIn(dir.path()), filesIn(plainDir.path()));
            for (const std::string& file : filesIn(dir.path())) {
                EXPECT_EQ(readFile(dir.file(file)), readFile(plainDir.file(file))) << file;
            }
        }
    }
}

}  // namespace
