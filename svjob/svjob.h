// svjob, the job's command-line tool: the subcommands by name, their help,
// and the run of one command line.
#pragma once

#include <span>
#include <string>

#include "svjob/job_folder.h"

namespace svjob {

// Runs `svjob ARGS...` (the words after the program's name) and gives the
// exit status. -C DIR changes into DIR first, as the job folder.
int runSvjob(std::span<const std::string> args, Streams& streams);

}  // namespace svjob
