// What a subcommand of svjob is: its name, its help, the options it takes
// and the function that runs it in the job folder.
#pragma once

#include <cstddef>
#include <span>

#include "svjob/command_line.h"
#include "svjob/job_folder.h"

namespace svjob {

struct Subcommand {
    const char* name;
    const char* summary;  // one line for `svjob help`
    const char* usage;    // "svjob points [--road N] [--format csv|geojson]"
    const char* help;     // what it does, its options and exit statuses
    std::span<const OptionSpec> options;
    std::size_t minOperands;
    std::size_t maxOperands;
    // Runs in the job folder with the checked arguments; the exit status.
    int (*run)(const ParsedArgs& args, Streams& streams);
};

extern const Subcommand INIT_COMMAND;
extern const Subcommand CRS_COMMAND;
extern const Subcommand INFO_COMMAND;
extern const Subcommand CHECK_COMMAND;
extern const Subcommand POINTS_COMMAND;
extern const Subcommand IMPORT_POINTS_COMMAND;
extern const Subcommand TABLE_COMMAND;
extern const Subcommand DIFF_COMMAND;
extern const Subcommand PLOT_COMMAND;
extern const Subcommand CHANGES_COMMAND;
extern const Subcommand HISTORY_COMMAND;
extern const Subcommand UNDO_COMMAND;
extern const Subcommand REDO_COMMAND;

}  // namespace svjob
