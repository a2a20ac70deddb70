// svjob: the survey job's command-line tool.
#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <string>
#include <vector>

#include "jobdata/standard_descriptors.h"
#include "svjob/command_line.h"
#include "svjob/standard_output.h"
#include "svjob/svjob.h"

int main(int argc, char** argv) {
    // A closed standard output gets /dev/null, so that no job file opened
    // later lands on it, and is still told as output that was not written.
    const int opened = kyt::openMissingStandardDescriptors();
    const bool outputClosed = (opened & (1 << STDOUT_FILENO)) != 0;
    // A reader that has gone (`svjob points | head`) makes the writes fail
    // with EPIPE instead of killing svjob; a file size limit (`ulimit -f`)
    // makes a write fail with EFBIG, which is told and cleaned up after like
    // any failed write, instead of killing svjob with its temporary file
    // left behind.
    kyt::letWritesFailWithoutSignals();

    svjob::DescriptorOutput output(STDOUT_FILENO, outputClosed ? EBADF : 0);
    std::ostream out(&output);
    std::vector<std::string> args(argv + 1, argv + argc);
    svjob::Streams streams{out, std::cerr};
    const int status = svjob::runSvjob(args, streams);
    out.flush();
    return svjob::statusAfterOutput(status, output, std::cerr);
}
