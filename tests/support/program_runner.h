// Runs one of the suite's built programs the way a batch job does: standard
// input a pipe fed with given bytes and then closed, standard output captured
// (a pipe, so the program runs in stream mode), within a time limit.
#pragma once

#include <chrono>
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

    // One line for failure messages: how it ended, and its standard error.
    std::string describe() const;
};

// The path of a built program: BIN_DIR "/" name.
std::string programPath(const std::string& name);

// Starts programPath(name) in workDir with `input` on its standard input.
ProgramResult runProgram(const std::string& name, const std::string& input,
                         const std::string& workDir,
                         std::chrono::milliseconds timeLimit = std::chrono::seconds(20));

// The same with arguments after the program's name.
ProgramResult runProgramWithArguments(
    const std::string& name, const std::vector<std::string>& arguments, const std::string& input,
    const std::string& workDir, std::chrono::milliseconds timeLimit = std::chrono::seconds(20));

}  // namespace testjob
