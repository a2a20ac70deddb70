// Keeping the job's files off the standard descriptors.
#pragma once

#include <cstddef>

namespace kyt {

// Opens each of the descriptors 0, 1 and 2 that is not open on /dev/null:
// a program started with one closed (`prog >&-`) would otherwise get its
// first file there, and every write meant for standard output would go
// into that file. Gives back the descriptors it opened, bit 1 << fd each,
// so that a program can still tell that its output was closed.
int openMissingStandardDescriptors();

// A write that cannot be done fails with its error and does not end the
// process: EPIPE for a pipe whose reader has gone (`svjob points | head`),
// EFBIG past the file size limit (`ulimit -f`). POSIX systems would send
// SIGPIPE and SIGXFSZ, which are ignored from here on; Windows has neither.
void letWritesFailWithoutSignals();

// write(2) on one of the C runtime's descriptors (standard output, say):
// the bytes written, or -1 with errno set. A pipe whose reader has gone is
// EPIPE on every system (Windows' C runtime would say EINVAL).
long long writeDescriptor(int fd, const void* bytes, std::size_t count);

}  // namespace kyt
