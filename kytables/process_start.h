// What every program does first, before it opens any file.
#pragma once

namespace kyt {

// Opens each of the descriptors 0, 1 and 2 that is not open on /dev/null:
// a program started with one closed (`prog >&-`) would otherwise get its
// first file there, and every write meant for standard output would go
// into that file.
void openMissingStandardDescriptors();

// The start of an interactive program: openMissingStandardDescriptors, then
// the termination handlers (termination.h), which need a key wait that
// notices them.
void prepareProcess();

}  // namespace kyt
