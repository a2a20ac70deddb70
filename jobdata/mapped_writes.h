// Many small positioned writes to one file, done as copies into a shared
// mapping of the stretch of the file they lie in.
//
// A rewriting command puts thousands of records, each 77 bytes, at offsets
// scattered over a few hundred kilobytes of the database. Some file systems
// (ext4 with large page-cache folios) do block work on the whole folio for
// every write, so a write per record costs several microseconds; a copy
// into the mapping costs that once per page. The bytes the file ends up with
// are the same: only the bytes of the runs change, in the page cache, and
// fsync writes them out as it writes out any other.
//
// A fault on the mapping (the file cut short by another program, a disk
// that fails to read a page back in) raises SIGBUS; while the copy runs,
// that signal is caught and the copy stops at the run it hit, so the caller
// can write the rest with pwrite and learn the errno. A SIGBUS sent by
// another process meanwhile is raised again once the copy is over.
#pragma once

#include <cstddef>
#include <span>

#include "jobdata/file_system.h"

// The largest stretch of a file mapped at once: the pages of the file the
// process holds mapped stay few.
inline constexpr long long LARGEST_MAPPED_STRETCH = 1LL << 20;

// Whether copying `runs` through a mapping is worth it: many runs, several
// on each page they touch. A write costs about as much as three pages'
// first touch through a mapping, and a mapped page costs its fault however
// few bytes change in it.
bool worthMapping(std::span<const WriteRun> runs);

// Copies runs[0], runs[1], ... into a shared mapping of the stretch of
// `fd` from the first run's page, up to LARGEST_MAPPED_STRETCH long and no
// further than `fileSize`, and gives back how many runs were copied: it
// stops at the first run that does not lie wholly inside that stretch, at
// a fault, and copies none when the file cannot be mapped. `fileSize` is
// the size the caller knows the file to have; a run beyond the file's real
// end is a fault, and a run past `fileSize` is never copied, so the
// mapping never drops bytes past the end of the file.
std::size_t copyRunsThroughMapping(int fd, std::span<const WriteRun> runs, long long fileSize);
