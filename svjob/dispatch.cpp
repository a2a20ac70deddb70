// The command line of svjob: -C DIR, help, and the subcommand it names.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ostream>

#include "svjob/gpkg_export.h"
#include "svjob/reprojection.h"
#include "svjob/subcommand.h"
#include "svjob/svjob.h"

namespace svjob {
namespace {

// In the order `svjob help` lists them.
const Subcommand* const SUBCOMMANDS[] = {
    &INIT_COMMAND,          &CRS_COMMAND,   &INFO_COMMAND, &CHECK_COMMAND, &POINTS_COMMAND,
    &IMPORT_POINTS_COMMAND, &TABLE_COMMAND, &DIFF_COMMAND, &PLOT_COMMAND,  &HISTORY_COMMAND,
    &CHANGES_COMMAND,       &UNDO_COMMAND,  &REDO_COMMAND,
};

constexpr const char* USAGE = "svjob [-C DIR] SUBCOMMAND [ARGS...]";

// Matches the whole name, case and all; nullptr for a name not in the table. The words runSvjob
// answers itself, help and --version, have no entry there.
const Subcommand* findSubcommand(const std::string& name) {
    for (const Subcommand* command : SUBCOMMANDS) {
        if (name == command->name) return command;
    }
    return nullptr;
}

// What this build leaves out, where it leaves something out.
void showMissing(std::ostream& out) {
    for (const char* missing : {reprojectionMissing(), geoPackageMissing()}) {
        // An empty text means nothing is left out. Its first character is read at once, so neither
        // function may give a null pointer.
        if (*missing != '\0') out << "\n" << missing << "\n";
    }
}

void showOverview(std::ostream& out) {
    out << "usage: " << USAGE << "\n\n"
        << "The survey job's command-line tool. It works in the current folder, the\n"
        << "job's folder (-C DIR names another). Output for programs goes to standard\n"
        << "output, messages for people to standard error.\n\n"
        << "Subcommands:\n";
    for (const Subcommand* command : SUBCOMMANDS) {
        std::string name = command->name;
        // Pads the names to a column of 15: a name of 5 characters gets 10 spaces. A name of 15 or
        // more gets one, as the unsigned subtraction would wrap round for a longer one.
        out << "  " << name << std::string(name.size() < 15 ? 15 - name.size() : 1, ' ')
            << command->summary << "\n";
    }
    out << "\n`svjob help SUBCOMMAND` or `svjob SUBCOMMAND --help` describes each;\n"
        << "`svjob --version` tells the version.\n"
        << "Exit status: 0 done, 1 differences or a problem found, 2 a usage error\n"
        << "or a file that cannot be read or written.\n"
        << "SURVEY_THREADS in the environment says how many of the processor's\n"
        << "cores a command works on at once (1 to 64; default: all, at most 16).\n";
    showMissing(out);
}

void showHelp(std::ostream& out, const Subcommand& command) {
    out << "usage: " << command.usage << "\n\n" << command.help;
    showMissing(out);
}

// Ends a command on a wrong call: the problem and the usage line go to the error stream, so that
// output for programs stays free of them, and the status is given back for the caller to return.
int usageError(Streams& streams, const std::string& problem, const char* usage) {
    tell(streams, problem);
    streams.err << "usage: " << usage << "\n";
    return EXIT_TROUBLE;
}

int runHelp(std::span<const std::string> words, Streams& streams) {
    if (words.empty()) {
        showOverview(streams.out);
        return EXIT_DONE;
    }
    constexpr const char* HELP_USAGE = "svjob help [SUBCOMMAND]";
    // One name at most: words[1] is the first too many.
    if (words.size() > 1) {
        return usageError(streams, "help: unexpected argument " + words[1], HELP_USAGE);
    }
    const Subcommand* command = findSubcommand(words[0]);
    if (command == nullptr) {
        return usageError(streams, "help: unknown subcommand " + words[0], HELP_USAGE);
    }
    showHelp(streams.out, *command);
    return EXIT_DONE;
}

// The checks go from the parse to --help to the number of operands. --help has to come before the
// count, or `svjob SUBCOMMAND --help` would be refused for a subcommand that needs operands.
int runSubcommand(const Subcommand& command, std::span<const std::string> words, Streams& streams) {
    ParsedArgs args;
    std::string error;
    if (!parseArguments(words, command.options, args, error)) {
        return usageError(streams, std::string(command.name) + ": " + error, command.usage);
    }
    if (args.help) {
        showHelp(streams.out, command);
        return EXIT_DONE;
    }
    if (args.operands.size() < command.minOperands) {
        return usageError(streams, std::string(command.name) + ": too few arguments",
                          command.usage);
    }
    // Operands count from 0, so the one at maxOperands is the first too many: with at most 2
    // allowed and 3 given, operands[2] is named.
    if (args.operands.size() > command.maxOperands) {
        return usageError(streams,
                          std::string(command.name) + ": unexpected argument " +
                              args.operands[command.maxOperands],
                          command.usage);
    }
    return command.run(args, streams);
}

}  // namespace

int runSvjob(std::span<const std::string> args, Streams& streams) {
    std::size_t next = 0;
    // Each -C is entered as it is met, so a relative folder counts from the one before: `-C a -C
    // b` ends in a/b. A -C after the subcommand is left to that subcommand's own options.
    while (next < args.size() && args[next] == "-C") {
        if (next + 1 >= args.size()) return usageError(streams, "-C needs a folder", USAGE);
        const std::string& folder = args[next + 1];
        if (::chdir(folder.c_str()) != 0) {
            tell(streams, folder + ": " + std::strerror(errno));
            return EXIT_TROUBLE;
        }
        next += 2;
    }
    // "--" ends svjob's own options, as it does for any command.
    if (next < args.size() && args[next] == "--") ++next;
    if (next >= args.size())
        return usageError(streams, "no subcommand (svjob help lists them)", USAGE);
    const std::string& name = args[next];
    // next is below args.size() here, so next + 1 is at most the size: the rest may be empty, but
    // not out of range.
    std::span<const std::string> rest = args.subspan(next + 1);
    if (name == "help" || name == "--help" || name == "-h") return runHelp(rest, streams);
    if (name == "--version") {
        streams.out << "svjob " << SURVEY_VERSION << "\n";
        return EXIT_DONE;
    }
    const Subcommand* command = findSubcommand(name);
    if (command == nullptr) {
        return usageError(streams, "unknown subcommand " + name + " (svjob help lists them)",
                          USAGE);
    }
    return runSubcommand(*command, rest, streams);
}

}  // namespace svjob
