// What every program does first, before it opens any file.
#pragma once

namespace kyt {

// Opens each of the descriptors 0, 1 and 2 that is not open on /dev/null:
// a program started with one closed (`prog >&-`) would otherwise get its
// first file there, and every write meant for standard output would go
// into that file. Then installs the termination handlers
// (termination.h).
void prepareProcess();

}  // namespace kyt
