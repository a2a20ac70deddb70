// Runs a built program with piped input and captured output (see
// program_runner.h).
#include "tests/support/program_runner.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace testjob {

namespace {

struct Pipe {
    int read = -1;
    int write = -1;
    bool make() {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return false;
        read = fds[0];
        write = fds[1];
        return true;
    }
};

void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Appends what is readable on fd; closes it at its end.
void drain(int& fd, std::string& into) {
    char chunk[4096];
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n > 0) {
        into.append(chunk, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
        closeFd(fd);
    }
}

long long millisLeft(std::chrono::steady_clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return left.count() < 0 ? 0 : left.count();
}

}  // namespace

std::string ProgramResult::describe() const {
    std::string text;
    if (!started) {
        text = "not started";
    } else if (timedOut) {
        text = "killed at the time limit";
    } else if (exited) {
        text = "exit status " + std::to_string(exitStatus);
    } else {
        text = "ended by signal " + std::to_string(signal);
    }
    if (!errors.empty()) text += "; standard error:\n" + errors;
    return text;
}

// The programs under test are this build's, unless SURVEY_PROGRAM_DIR names
// the program folder of another build of the same sources (a Windows
// build's): then its programs, with SURVEY_PROGRAM_SUFFIX after their names
// (".exe"), started through SURVEY_PROGRAM_EMULATOR (its launcher of Wine),
// so that the same tests show the same behaviour there.
std::string programPath(const std::string& name) {
    const char* folder = std::getenv("SURVEY_PROGRAM_DIR");
    if (folder == nullptr || *folder == '\0') return std::string(BIN_DIR) + "/" + name;
    const char* suffix = std::getenv("SURVEY_PROGRAM_SUFFIX");
    return std::string(folder) + "/" + name + (suffix != nullptr ? suffix : "");
}

namespace {

// The words of an emulator's command, separated by blanks.
void appendWords(std::vector<std::string>& words, const std::string& line) {
    for (std::size_t at = 0; at < line.size();) {
        const std::size_t end = std::min(line.find(' ', at), line.size());
        if (end > at) words.push_back(line.substr(at, end - at));
        at = end + 1;
    }
}

}  // namespace

std::vector<std::string> programCommand(const std::string& name) {
    std::vector<std::string> words;
    const char* emulator = std::getenv("SURVEY_PROGRAM_EMULATOR");
    if (emulator != nullptr && *emulator != '\0') {
        appendWords(words, emulator);
    } else {
#ifdef PROGRAM_EMULATOR
        // A cross build's programs run here through the emulator.
        appendWords(words, PROGRAM_EMULATOR);
#endif
    }
    words.push_back(programPath(name));
    return words;
}

std::string programShellCommand(const std::string& name) {
    std::string line;
    for (const std::string& word : programCommand(name)) {
        if (!line.empty()) line += ' ';
        line += "'" + word + "'";
    }
    return line;
}

namespace {

// The environment of the parent with TMPDIR set as asked.
std::vector<std::string> childEnvironment(const std::string& tmpDir) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        if (tmpDir.empty() || std::strncmp(*e, "TMPDIR=", 7) != 0) env.emplace_back(*e);
    }
    if (!tmpDir.empty()) env.push_back("TMPDIR=" + tmpDir);
    return env;
}

// The child's side between fork and exec: only async-signal-safe calls.
[[noreturn]] void startChild(const std::string& path, char* const argv[], char* const envp[],
                             int in, int out, int err, const std::string& workDir,
                             const RunOptions& options) {
    if (dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 || chdir(workDir.c_str()) != 0) {
        _exit(127);
    }
    for (int fd : options.closedDescriptors) close(fd);
    // The test ignores SIGPIPE for itself; the program starts as from a
    // shell, with every signal at its default but those asked for.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    signal(SIGPIPE, SIG_DFL);
    for (int sig : options.ignoredSignals) signal(sig, SIG_IGN);
    // A program ended by a signal of a fault leaves no core file in the job.
    rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    if (options.fileSizeLimit > 0) {
        rlimit limit{static_cast<rlim_t>(options.fileSizeLimit),
                     static_cast<rlim_t>(options.fileSizeLimit)};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
    }
    if (options.groupId >= 0 &&
        (setgroups(0, nullptr) != 0 || setgid(static_cast<gid_t>(options.groupId)) != 0)) {
        _exit(127);
    }
    if (options.userId >= 0 && setuid(static_cast<uid_t>(options.userId)) != 0) _exit(127);
    execve(path.c_str(), argv, envp);
    _exit(127);
}

// True when the pipe holds as many bytes as it can take: its writer waits.
bool pipeIsFull(int fd) {
    int held = 0;
    int capacity = fcntl(fd, F_GETPIPE_SZ);
    return ioctl(fd, FIONREAD, &held) == 0 && capacity > 0 && held >= capacity;
}

// True when the program sleeps in a write to its standard output. A write
// larger than the room left waits without filling the pipe (the kernel
// takes whole pages), so a full pipe is not the only sign of it.
bool waitsInOutputWrite(pid_t pid) {
    const std::string proc = "/proc/" + std::to_string(pid);
    std::ifstream stat(proc + "/stat");
    std::string field;
    // pid (name) state: the name has no blanks here.
    stat >> field >> field >> field;
    if (field != "S") return false;
    std::ifstream syscall(proc + "/syscall");
    long number = -1;
    std::string fd;
    syscall >> number >> fd;
#ifdef PROGRAM_EMULATOR
    // The number is the build machine's, which a test run by the emulator
    // cannot know: a sleep in a call on standard output will do.
    return number >= 0 && fd == "0x1";
#else
    return number == SYS_write && fd == "0x1";
#endif
}

}  // namespace

ProgramResult runProgram(const std::string& name, const std::string& input,
                         const std::string& workDir, std::chrono::milliseconds timeLimit) {
    RunOptions options;
    options.timeLimit = timeLimit;
    return runProgram(name, input, workDir, options);
}

ProgramResult runProgram(const std::string& name, const std::string& input,
                         const std::string& workDir, const RunOptions& options) {
    ProgramResult result;
    // A program that stops reading early must not kill the test with SIGPIPE.
    ::signal(SIGPIPE, SIG_IGN);
    Pipe in, out, err;
    if (!in.make() || !out.make() || !err.make()) return result;
    if (options.outputPipeSize > 0) fcntl(out.write, F_SETPIPE_SZ, options.outputPipeSize);

    std::vector<std::string> words = programCommand(name);
    const std::string path = words.front();
    words.insert(words.end(), options.args.begin(), options.args.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<std::string> env =
        childEnvironment(options.tmpDir.empty() ? workDir : options.tmpDir);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    // Closed before the program starts, so that its first write already
    // finds no reader, however soon it writes.
    if (options.outputReaderGone) closeFd(out.read);
    pid_t pid = fork();
    if (pid == 0) {
        startChild(path, argv.data(), envp.data(), in.read, out.write, err.write, workDir, options);
    }
    closeFd(in.read);
    closeFd(out.write);
    closeFd(err.write);
    if (pid < 0) {
        closeFd(in.write);
        closeFd(out.read);
        closeFd(err.read);
        return result;
    }
    result.started = true;

    fcntl(in.write, F_SETFL, O_NONBLOCK);
    std::size_t sent = 0;
    if (input.empty() && !options.keepInputOpen) closeFd(in.write);
    bool signalDue = options.signal != 0;
    bool holding = false;
    bool ended = false;
    int status = 0;
    auto deadline = std::chrono::steady_clock::now() + options.timeLimit;
    while (!ended) {
        long long left = millisLeft(deadline);
        if (left == 0) {
            result.timedOut = true;
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        if (signalDue && (options.signalAfter.empty() ||
                          result.output.find(options.signalAfter) != std::string::npos)) {
            holding = options.holdOutputForSignal && out.read >= 0 && !pipeIsFull(out.read) &&
                      !waitsInOutputWrite(pid);
            if (!holding) {
                kill(pid, options.signal);
                signalDue = false;
            }
        }
        if (in.write >= 0 && sent == input.size() && (!options.keepInputOpen || !signalDue)) {
            closeFd(in.write);
        }
        bool feeding = in.write >= 0 && sent < input.size();
        pollfd fds[3] = {{holding ? -1 : out.read, POLLIN, 0},
                         {err.read, POLLIN, 0},
                         {feeding ? in.write : -1, POLLOUT, 0}};
        // Short waits while the output is held or nothing is left to read,
        // so the pipe and the program's end are looked at again soon.
        bool waitLong = !holding && (out.read >= 0 || err.read >= 0);
        int ready = poll(fds, 3, static_cast<int>(waitLong ? left : std::min(left, 5LL)));
        if (ready < 0 && errno != EINTR) break;
        if (ready > 0) {
            if (fds[0].revents != 0) drain(out.read, result.output);
            if (fds[1].revents != 0) drain(err.read, result.errors);
            if (fds[2].revents & POLLOUT) {
                ssize_t n = ::write(in.write, input.data() + sent, input.size() - sent);
                if (n > 0) sent += static_cast<std::size_t>(n);
                if (n < 0 && errno != EAGAIN && errno != EINTR) closeFd(in.write);
            } else if (fds[2].revents != 0) {
                closeFd(in.write);  // the program closed its input
            }
        }
        // The program's end is looked for once its output has ended (or is
        // not read at all).
        if (out.read < 0 && err.read < 0) {
            pid_t done = waitpid(pid, &status, WNOHANG);
            ended = done == pid || (done < 0 && errno != EINTR);
        }
    }
    closeFd(in.write);
    closeFd(out.read);
    closeFd(err.read);

    if (!result.timedOut && WIFEXITED(status)) {
        result.exited = true;
        result.exitStatus = WEXITSTATUS(status);
    } else if (!result.timedOut && WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    return result;
}

ProgramResult runProgramKilledAfter(const std::string& name, const std::string& input,
                                    const std::string& workDir, std::chrono::microseconds delay,
                                    const std::string& mark, const std::vector<std::string>& args) {
    return runProgramActingAfter(name, input, workDir, delay, mark, {}, args);
}

namespace {

// Starts the program with `input` already waiting on its standard input and
// its output going nowhere; traced (ptrace) when asked, so that it stops at
// its exec. The process id, or -1.
pid_t startQuietly(const std::string& name, const std::string& input, const std::string& workDir,
                   const std::vector<std::string>& args, bool traced) {
    Pipe in;
    if (!in.make()) return -1;
    const bool fed =
        ::write(in.write, input.data(), input.size()) == static_cast<ssize_t>(input.size());
    closeFd(in.write);
    const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (!fed || nowhere < 0) {
        closeFd(in.read);
        if (nowhere >= 0) ::close(nowhere);
        return -1;
    }
    std::vector<std::string> words = programCommand(name);
    words.insert(words.end(), args.begin(), args.end());
    const std::string path = words.front();
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = childEnvironment(workDir);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const RunOptions plain;
    const pid_t pid = fork();
    if (pid == 0) {
        if (traced && ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(127);
        startChild(path, argv.data(), envp.data(), in.read, nowhere, nowhere, workDir, plain);
    }
    closeFd(in.read);
    ::close(nowhere);
    return pid;
}

void noteEnd(ProgramResult& result, int status) {
    if (WIFEXITED(status)) {
        result.exited = true;
        result.exitStatus = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
}

}  // namespace

ProgramResult runProgramActingAfter(const std::string& name, const std::string& input,
                                    const std::string& workDir, std::chrono::microseconds delay,
                                    const std::string& mark, const std::function<void()>& act,
                                    const std::vector<std::string>& args) {
    ProgramResult result;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = startQuietly(name, input, workDir, args, false);
    if (pid < 0) return result;
    result.started = true;
    int status = 0;
    auto from = start;
    bool counting = mark.empty();
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (done < 0 && errno != EINTR) return result;
        const auto now = std::chrono::steady_clock::now();
        if (!counting && ::access(mark.c_str(), F_OK) == 0) {
            counting = true;
            from = now;
            result.markSeenUs = static_cast<long>(
                std::chrono::duration_cast<std::chrono::microseconds>(now - start).count());
        }
        if (counting && now - from >= delay) {
            // Done once; after an act the program runs to its end.
            if (act) {
                act();
            } else {
                kill(pid, SIGKILL);
            }
            result.timedOut = true;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            break;
        }
        usleep(50);
    }
    noteEnd(result, status);
    return result;
}

bool testsRunUnderAnEmulator() {
#ifdef PROGRAM_EMULATOR
    return true;
#else
    return false;
#endif
}

bool programsCanBeHeld() {
#ifdef PROGRAM_EMULATOR
    // The emulator's own calls are not the program's.
    return false;
#else
    const char* emulator = std::getenv("SURVEY_PROGRAM_EMULATOR");
    return emulator == nullptr || *emulator == '\0';
#endif
}

ProgramResult runProgramKilledAtCall(const std::string& name, const std::string& input,
                                     const std::string& workDir,
                                     const std::function<bool()>& killHere,
                                     const std::vector<std::string>& args) {
    ProgramResult result;
    const pid_t pid = startQuietly(name, input, workDir, args, true);
    if (pid < 0) return result;
    int status = 0;
    const auto wait = [&] {
        while (waitpid(pid, &status, 0) < 0) {
            if (errno != EINTR) return false;
        }
        return true;
    };
    // A traced program stops first at its exec.
    if (!wait() || !WIFSTOPPED(status)) {
        noteEnd(result, status);
        return result;
    }
    result.started = true;
    // The tracer's end ends the program; system call stops are told apart
    // from signals.
    ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
    bool entering = true;
    int pass = 0;  // a signal the program got, handed on to it
    for (;;) {
        if (ptrace(PTRACE_SYSCALL, pid, nullptr, pass) != 0 || !wait()) break;
        pass = 0;
        if (!WIFSTOPPED(status)) break;
        if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
            pass = WSTOPSIG(status);
            continue;
        }
        // The stops come in pairs: into a call and out of it.
        if (entering && killHere()) {
            kill(pid, SIGKILL);
            result.timedOut = true;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            break;
        }
        entering = !entering;
    }
    noteEnd(result, status);
    return result;
}

}  // namespace testjob
