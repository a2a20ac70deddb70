// Another process for the tests of what two programs do to each other's
// files: a program started with its standard streams as pipes, which the
// test talks to a line at a time or lets run to its end. The POSIX form
// spawns it, the Windows one creates it with CreateProcessW.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace testjob {

class ChildProcess {
public:
    ChildProcess();
    // Ends its input and waits for it, if the test has not.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts `program` with `args` in `folder` (empty: this process's
    // current folder); false when it cannot be started.
    bool start(const std::string& program, const std::vector<std::string>& args,
               const std::string& folder = "");
    // Writes `line` and a line end to its standard input, and gives back
    // the next line of its standard output without its line end ("" once
    // it has ended).
    std::string ask(const std::string& line);
    // Ends its standard input, takes everything it writes until it ends,
    // and waits for it: its exit status (-1 when it did not exit).
    int finish();
    // What it wrote after the last answer of ask, once finish returned.
    const std::string& output() const { return output_; }
    const std::string& errors() const { return errors_; }

private:
    struct Streams;
    std::unique_ptr<Streams> streams_;
    std::string output_, errors_;
};

// Runs `program` with `args` in `folder` to its end with nothing on its
// standard input: its exit status, and what it wrote.
struct ChildRun {
    int status = -1;
    std::string output, errors;
};
inline ChildRun runChild(const std::string& program, const std::vector<std::string>& args,
                         const std::string& folder) {
    ChildRun run;
    ChildProcess child;
    if (!child.start(program, args, folder)) return run;
    run.status = child.finish();
    run.output = child.output();
    run.errors = child.errors();
    return run;
}

}  // namespace testjob
