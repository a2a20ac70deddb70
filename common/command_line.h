// What a program of the suite answers on its command line. The programs take
// no arguments: --help and --version are answered on standard output, and
// every other argument is ignored, so the menus and batch files that start
// them with some keep working.
#pragma once

#include <optional>
#include <string>

// The parts of a program's --help text that are its own; the table editor's
// keys, the environment and the job folder are the same for every program.
struct ProgramHelp {
    const char* name;        // the program's name, as it is started
    const char* purpose;     // what it is for, a paragraph
    const char* commands;    // its menu commands (the F5 to F7 lines), or ""
    const char* files;       // the job's files it reads and writes, a line each
    const char* exitStatus;  // its exit statuses, a line each
};

enum class CommandLineRequest { RUN, HELP, VERSION };

// The first of --help and --version among the arguments after the program's
// name; RUN when there is neither.
CommandLineRequest commandLineRequest(int argc, const char* const* argv);

// The full --help text of a program.
std::string helpText(const ProgramHelp& help);

// The --version line: the program's name and the suite's version.
std::string versionText(const ProgramHelp& help);

// Answers --help or --version on standard output and gives the exit status
// (0, or 2 when the answer could not be written: nothing was done, as when
// the table cannot be opened). Gives nothing when the
// program is to run: nothing has been read, written or changed then.
std::optional<int> answerCommandLine(int argc, const char* const* argv, const ProgramHelp& help);
