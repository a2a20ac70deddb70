// Keeping the job's files off the standard descriptors.
#pragma once

namespace kyt {

// Opens each of the descriptors 0, 1 and 2 that is not open on /dev/null:
// a program started with one closed (`prog >&-`) would otherwise get its
// first file there, and every write meant for standard output would go
// into that file. Gives back the descriptors it opened, bit 1 << fd each,
// so that a program can still tell that its output was closed.
int openMissingStandardDescriptors();

}  // namespace kyt
