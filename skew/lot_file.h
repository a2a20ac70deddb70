// "Read Lot File": replaces the skew table's rows with the sections of the
// job's lot file (the format is in lot_parse.h).
#pragma once

// The menu handler.
void readLotFile();
