// What every program does first, before it opens any file.
#pragma once

#include "jobdata/standard_descriptors.h"

namespace kyt {

// The start of an interactive program: openMissingStandardDescriptors, then
// the termination handlers (termination.h), which need a key wait that
// notices them.
void prepareProcess();

}  // namespace kyt
