// The --help text of skew_sections (see skew_help.h).
#include "skew/skew_help.h"

// Holds constant text and no logic: the program's name, a summary, the function keys, the files
// and the exit statuses. The statuses restate what other code does: endSkewSections exits with 1
// once snapStarted is set and with 0 otherwise, and runSkewSections exits with 2 on
// TABLE_NOT_OPENED, so a change there has to be repeated here. Adjacent literals join into one
// string, so a lost comma would merge two fields.
const ProgramHelp SKEW_SECTIONS_HELP = {
    "skew_sections",
    "skew_sections keeps a road's table of skew cross-sections (chainage, left,\n"
    "centre and right point, band width) and writes into every surveyed point\n"
    "that lies on a section its chainage, its offset along the section and, on\n"
    "request, a road number. Its road prompt also takes an empty answer or A\n"
    "for all roads.\n",
    "  F5                   Run Snap: check every section, then give every point\n"
    "                       on a section its chainage and offset\n"
    "  F6                   Read Lot File: replace the rows with the lot file's\n"
    "                       sections\n"
    "  F7                   Chainages from DB: fill each row's chainage from its\n"
    "                       centre point\n",
    "  kyprm.dat   the job parameters: the drive, folder and extension (read)\n"
    "  db.EXT      the point database (read; rewritten in place by Run Snap)\n"
    "  skew.EXT    the lot file (read by Read Lot File)\n"
    "  skewN       road N's skew table, skew-1 for all roads (read and written)\n",
    "  0  the program ended and Run Snap was not used\n"
    "  1  Run Snap was used: the point database may have been changed\n"
    "  2  the table was not opened (another program has it open, or it may\n"
    "     not be read); nothing was written\n",
};
