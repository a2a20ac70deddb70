// The job parameter file as skew_sections' commands read it.
#pragma once

#include "common/jobparams.h"

// "kyprm.dat", or the program's notice and its end when it cannot be
// opened. A read error is not looked at: the zero-filled record comes back.
JobParams readSkewJobParams();
