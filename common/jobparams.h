// The programs' reading of the job parameter file: the record, or the
// program's own notice and its end.
#pragma once

#include "jobdata/jobparams.h"

// What a program tells the user when "kyprm.dat" cannot be used.
struct JobParamsNotices {
    const char* cannotOpen;  // the file cannot be opened
    // A read error; nullptr when the program takes the zero-filled record
    // instead (it never looked at the read's result).
    const char* cannotRead;
};

// Reads "kyprm.dat" of the current directory. When it cannot be used, shows
// the program's console notice, waits for a key and ends the program through
// its end routine (the table is saved). So it only returns with a record.
JobParams readJobParams(const JobParamsNotices& notices);
