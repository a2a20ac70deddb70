// Runs one of the suite's built programs the way a batch job does: standard
// input a pipe fed with given bytes and then closed, standard output captured
// (a pipe, so the program runs in stream mode), within a time limit.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace testjob {

struct ProgramResult {
    bool started = false;  // the program could be started at all
    bool exited = false;   // it ended through exit (exitStatus is valid)
    int exitStatus = -1;
    int signal = 0;         // the signal that ended it, when it did not exit
    bool timedOut = false;  // it was still running at the time limit and was killed
    std::string output;     // everything it wrote to standard output
    std::string errors;     // everything it wrote to standard error
    // For runProgramKilledAfter with a mark: when the mark file was first
    // seen, in microseconds after the start; -1 when it never was.
    long markSeenUs = -1;

    // One line for failure messages: how it ended, and its standard error.
    std::string describe() const;
};

// The path of a built program: BIN_DIR "/" name.
std::string programPath(const std::string& name);
// The words that start it: its path, after the emulator's command in a
// cross build; and the same as a line for a shell, each word quoted.
std::vector<std::string> programCommand(const std::string& name);
std::string programShellCommand(const std::string& name);

// How a run differs from a plain batch job.
struct RunOptions {
    std::chrono::milliseconds timeLimit = std::chrono::seconds(20);
    // The words after the program's name on its command line.
    std::vector<std::string> args;
    // The input stays open after its bytes until the signal is sent, as a
    // terminal or a slow pipe does: the program waits for more.
    bool keepInputOpen = false;
    // Sent once the output holds signalAfter (empty: at once).
    int signal = 0;
    std::string signalAfter;
    // Once signalAfter has come, the output is not read until its pipe is
    // full, so the program is held in a write (its progress marks, say)
    // when the signal comes; then it is read again.
    bool holdOutputForSignal = false;
    // The output pipe's capacity (0: the system's default).
    int outputPipeSize = 0;
    // The reading end of the output is closed at once, as when the program
    // writes into a pipe whose reader has gone (`| head -c N`).
    bool outputReaderGone = false;
    // Descriptors (0, 1, 2) the program starts with closed.
    std::vector<int> closedDescriptors;
    // Signals the program starts with ignored (nohup ignores SIGHUP).
    std::vector<int> ignoredSignals;
    // A file size limit in bytes (`ulimit -f`); 0 for none.
    long long fileSizeLimit = 0;
    // TMPDIR for the program; empty gives it workDir, so that nothing it
    // keeps is left outside the test's folder.
    std::string tmpDir;
    // The user and group the program runs as (a test running as root drops
    // to them, so that permissions apply); -1 keeps the test's own.
    int userId = -1;
    int groupId = -1;
};

// Starts programPath(name) in workDir with `input` on its standard input.
ProgramResult runProgram(const std::string& name, const std::string& input,
                         const std::string& workDir, const RunOptions& options);
ProgramResult runProgram(const std::string& name, const std::string& input,
                         const std::string& workDir,
                         std::chrono::milliseconds timeLimit = std::chrono::seconds(20));

// Starts programPath(name) in workDir with `input` (at most a pipe's 64 KiB)
// already waiting on its standard input and its output going nowhere, and
// kills it with SIGKILL after `delay` unless it ended before. With a `mark`
// (a path), the delay counts from the moment that file is first seen, so that
// a kill can be aimed at what the program does after making it. `args`
// follow the program's name.
ProgramResult runProgramKilledAfter(const std::string& name, const std::string& input,
                                    const std::string& workDir, std::chrono::microseconds delay,
                                    const std::string& mark = {},
                                    const std::vector<std::string>& args = {});
// The same, except that at that moment `act` is called (say, another
// program's change to a file) in place of the kill, and the program then
// runs to its end; `timedOut` says that the moment came before it ended.
ProgramResult runProgramActingAfter(const std::string& name, const std::string& input,
                                    const std::string& workDir, std::chrono::microseconds delay,
                                    const std::string& mark, const std::function<void()>& act,
                                    const std::vector<std::string>& args = {});

// Whether these tests were built for another processor and run under its
// emulator (qemu-user).
bool testsRunUnderAnEmulator();

// Whether a program can be held at its system calls (ptrace): not when an
// emulator runs it, whose calls are its own.
bool programsCanBeHeld();
// Starts the program as runProgramKilledAfter does, traced, so that it is
// held at every system call it enters: there `killHere` is called while it
// stands still (its files can be looked at), and true kills it with SIGKILL
// before the call; `timedOut` says it was. A kill so aimed lands at the same
// point of the program's work however loaded the machine is.
ProgramResult runProgramKilledAtCall(const std::string& name, const std::string& input,
                                     const std::string& workDir,
                                     const std::function<bool()>& killHere,
                                     const std::vector<std::string>& args = {});

}  // namespace testjob
