// Runs a built program with piped input and captured output (see
// program_runner.h).
#include "tests/support/program_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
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

std::string programPath(const std::string& name) {
    return std::string(BIN_DIR) + "/" + name;
}

ProgramResult runProgram(const std::string& name, const std::string& input,
                         const std::string& workDir, std::chrono::milliseconds timeLimit) {
    return runProgramWithArguments(name, {}, input, workDir, timeLimit);
}

ProgramResult runProgramWithArguments(const std::string& name,
                                      const std::vector<std::string>& arguments,
                                      const std::string& input, const std::string& workDir,
                                      std::chrono::milliseconds timeLimit) {
    ProgramResult result;
    // A program that stops reading early must not kill the test with SIGPIPE.
    ::signal(SIGPIPE, SIG_IGN);
    Pipe in, out, err;
    if (!in.make() || !out.make() || !err.make()) return result;

    std::string path = programPath(name);
    std::vector<std::string> words = arguments;
    std::vector<char*> argv = {path.data()};
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        // Only async-signal-safe calls between fork and exec.
        if (dup2(in.read, 0) < 0 || dup2(out.write, 1) < 0 || dup2(err.write, 2) < 0 ||
            chdir(workDir.c_str()) != 0) {
            _exit(127);
        }
        execv(path.c_str(), argv.data());
        _exit(127);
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
    if (input.empty()) closeFd(in.write);
    auto deadline = std::chrono::steady_clock::now() + timeLimit;
    while (out.read >= 0 || err.read >= 0) {
        pollfd fds[3] = {{out.read, POLLIN, 0}, {err.read, POLLIN, 0}, {in.write, POLLOUT, 0}};
        long long left = millisLeft(deadline);
        if (left == 0) {
            result.timedOut = true;
            kill(pid, SIGKILL);
            break;
        }
        int ready = poll(fds, 3, static_cast<int>(left));
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) continue;
        if (fds[0].revents != 0) drain(out.read, result.output);
        if (fds[1].revents != 0) drain(err.read, result.errors);
        if (fds[2].revents & POLLOUT) {
            ssize_t n = ::write(in.write, input.data() + sent, input.size() - sent);
            if (n > 0) sent += static_cast<std::size_t>(n);
            if (sent == input.size() || (n < 0 && errno != EAGAIN && errno != EINTR)) {
                closeFd(in.write);
            }
        } else if (fds[2].revents != 0) {
            closeFd(in.write);  // the program closed its input
        }
    }
    closeFd(in.write);
    closeFd(out.read);
    closeFd(err.read);

    // Its output may have closed before it ended: wait for it, still within
    // the time limit.
    int status = 0;
    while (true) {
        pid_t done = waitpid(pid, &status, result.timedOut ? 0 : WNOHANG);
        if (done == pid || (done < 0 && errno != EINTR)) break;
        if (done == 0 && millisLeft(deadline) == 0) {
            result.timedOut = true;
            kill(pid, SIGKILL);
        } else if (done == 0) {
            usleep(2000);
        }
    }
    if (!result.timedOut && WIFEXITED(status)) {
        result.exited = true;
        result.exitStatus = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    return result;
}

}  // namespace testjob
