// The programs' use of the job parameter file: the record, or the
// program's notice and its end.
#pragma once

#include "jobdata/jobparams.h"

// How each program reacts to a parameter file that cannot be used: its
// notice, and whether a read error counts.
enum class JobParamsUser { SkewSections, SnapChainages };

// Reads "kyprm.dat" of the current directory. When it cannot be used, shows
// the program's console notice, waits for a key and ends the program through
// its end routine (the table is saved). So it only returns with a record.
// skew_sections stops only when the file cannot be opened (a read error
// gives the zero-filled record); snap_chainages also stops on a read error.
JobParams readJobParams(JobParamsUser user);
