// The --help text of extra_chainages (see extra_help.h).
#include "extra/extra_help.h"

// Text main passes to answerCommandLine before the program proper starts; its statuses must match
// the exits in extra_program.cpp, such as 2 when load() returns TABLE_NOT_OPENED.
const ProgramHelp EXTRA_CHAINAGES_HELP = {
    "extra_chainages",
    "extra_chainages keeps a road's table of extra chainage ranges (from\n"
    "chainage, to chainage, chainage interval); it only edits and stores it.\n",
    "",
    "  lsextNNN    road N's extra chainage table, lsext007 for road 7 (read and\n"
    "              written)\n",
    "  0  the program ended\n"
    "  2  the table was not opened (another program has it open, or it may\n"
    "     not be read); nothing was written\n",
};
