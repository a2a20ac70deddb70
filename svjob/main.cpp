// svjob: the survey job's command-line tool.
#include <iostream>
#include <string>
#include <vector>

#include "svjob/command_line.h"
#include "svjob/svjob.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    svjob::Streams streams{std::cout, std::cerr};
    int status = svjob::runSvjob(args, streams);
    std::cout.flush();
    // Output that did not reach its file (a full disk, a closed pipe) is no success.
    if (!std::cout) {
        std::cerr << "svjob: standard output could not be written\n";
        return svjob::EXIT_TROUBLE;
    }
    return status;
}
