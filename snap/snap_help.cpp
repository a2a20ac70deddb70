// The --help text of snap_chainages (see snap_help.h).
#include "snap/snap_help.h"

// Constant text that main hands to answerCommandLine first of all, so a call answered from it
// never reaches runSnapProgram; adjacent literals join into one field up to the next comma, and a
// comma lost or added would shift the fields after it.
const ProgramHelp SNAP_CHAINAGES_HELP = {
    "snap_chainages",
    "snap_chainages keeps a road's table of snap chainage ranges (from, to,\n"
    "interval, band width), moves the chainage of every point of the road that\n"
    "lies in a band onto its snap chainage, and moves the points that lie in no\n"
    "band to another road.\n",
    "  F5                   Run Snap: snap the chainages of the road's points\n"
    "  F6                   Change RD of points not in BW: move the road's points\n"
    "                       that lie in no band to another road\n",
    "  kyprm.dat   the job parameters: the drive, folder and extension (read)\n"
    "  db.EXT      the point database (read; rewritten in place by F5 and F6)\n"
    "  snapN       road N's snap chainage table, binary (read and written)\n",
    "  0  the program ended\n"
    "  2  the table was not opened (another program has it open, or it may\n"
    "     not be read); nothing was written\n",
};
