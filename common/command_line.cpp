// The programs' answers to --help and --version (see command_line.h).
#include "common/command_line.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "jobdata/standard_descriptors.h"

namespace {

// The table editor and the ways of starting a program, alike in all three.
constexpr const char* USAGE_AND_FOLDER =
    "It works in the current directory, which must be the survey job's folder,\n"
    "and takes no arguments: any other than these is ignored.\n"
    "\n"
    "  --help     show this text and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "It first asks for a road number in a box (Esc ends the program), then\n"
    "opens the road's table in the table editor.\n";

// helpText puts this straight after the program's own list of files, with no line break between,
// so that list has to end with one.
constexpr const char* TABLE_FILE_NOTE =
    "A table is locked through NAME.lock beside it from its load to its save.\n"
    "A table file that cannot be read is kept as NAME.bad and the table starts\n"
    "empty; the rows of a table that cannot be saved are kept in\n"
    "NAME.unsaved.XXXXXX in $TMPDIR.\n";

// The program's command lines follow directly and continue this list, which is why the text ends
// with a line break and no empty line.
constexpr const char* EDITOR_KEYS =
    "Keys of the table editor:\n"
    "  arrows               move between the cells\n"
    "  Tab, Shift-Tab       next, previous cell\n"
    "  PgUp, PgDn           one page up, down\n"
    "  Home, End            first row, last row\n"
    "  digit . - +          start typing a new value into the cell\n"
    "  Enter, F2            change the cell; while typing, store the value\n"
    "                       and go to the next cell\n"
    "  Backspace            remove the last character typed\n"
    "  Esc                  drop the value being typed; otherwise leave\n"
    "  Insert, Ctrl-N       insert an empty row above the cursor\n"
    "  Delete, Ctrl-Y       delete the row under the cursor\n"
    "  F10                  leave the editor (the table is saved)\n"
    "  F1                   help\n"
    "  Ctrl-L               draw the whole screen again\n";

constexpr const char* SIGNAL_KEYS =
    "Ctrl-C acts as Esc; Ctrl-Z stops the program as a shell job.\n";

// The doubled backslashes make the help show the escapes as typed characters, such as \x1b,
// instead of sending the control bytes to the terminal.
constexpr const char* INPUT_AND_ENVIRONMENT =
    "With its input from a pipe or a file the program reads the same keys\n"
    "from the input bytes (\\r for Enter, \\x1b for Esc, \\x1b[15~ for F5),\n"
    "draws nothing and writes its messages to standard output; at the end of\n"
    "the input it leaves as if Esc were pressed, saving the table.\n"
    "\n"
    "Environment:\n"
    "  ESCDELAY  the wait in milliseconds for the rest of a key's escape\n"
    "            sequence after Esc (default 100)\n"
    "  TMPDIR    where the rows of a table that cannot be saved are kept\n"
    "            (default /tmp)\n"
    "  SURVEY_THREADS  how many of the processor's cores a command works on\n"
    "            at once (1 to 64; default: all, at most 16)\n";

// Gives true only once the whole text is out. One write may take just a part, as a pipe can, so
// the part written is cut off the front and the rest is tried again. An empty text is a success
// without a write.
bool writeAll(std::string_view text) {
    while (!text.empty()) {
        const long long n = kyt::writeDescriptor(STDOUT_FILENO, text.data(), text.size());
        // A signal interrupted the write before it took anything, so the same rest is written
        // again.
        if (n < 0 && errno == EINTR) continue;
        // Zero counts as a failure too: the text would not get shorter and the loop could run for
        // ever.
        if (n <= 0) return false;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

// The search starts after the program's name and compares whole arguments, so "--help=keys" is
// passed over like an unknown word. The first match decides: "x --version --help" gives VERSION.
CommandLineRequest commandLineRequest(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) return CommandLineRequest::HELP;
        if (std::strcmp(argv[i], "--version") == 0) return CommandLineRequest::VERSION;
    }
    return CommandLineRequest::RUN;
}

// Joins the shared texts and the program's own in a fixed order. The pieces from `help` go in
// unchanged; purpose gets a line break here, while files, commands and exitStatus must bring their
// own.
std::string helpText(const ProgramHelp& help) {
    std::string text = std::string("Usage: ") + help.name + " [--help | --version]\n\n";
    text += std::string(help.purpose) + "\n" + USAGE_AND_FOLDER + "\n";
    text += "Files in the job's folder:\n" + std::string(help.files) + TABLE_FILE_NOTE + "\n";
    text += EDITOR_KEYS;
    text += help.commands;
    text += SIGNAL_KEYS;
    text += "\n";
    text += INPUT_AND_ENVIRONMENT;
    text += "\nExit status:\n" + std::string(help.exitStatus);
    return text;
}

std::string versionText(const ProgramHelp& help) {
    return std::string(help.name) + " " + SURVEY_VERSION + "\n";
}

// An empty result tells the caller to go on and run the program, while a number is the status to
// exit with. It therefore has to be asked before the program touches its table.
std::optional<int> answerCommandLine(int argc, const char* const* argv, const ProgramHelp& help) {
    switch (commandLineRequest(argc, argv)) {
        case CommandLineRequest::RUN:
            return std::nullopt;
        case CommandLineRequest::HELP:
            return writeAll(helpText(help)) ? 0 : 2;
        case CommandLineRequest::VERSION:
            return writeAll(versionText(help)) ? 0 : 2;
    }
    // Each enumerator has returned above; this covers a value outside them, which is treated like
    // RUN.
    return std::nullopt;
}
