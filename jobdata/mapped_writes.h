// Many small positioned writes to one file, done as copies into a shared
// mapping of the stretch of the file they lie in.
//
// A rewriting command puts thousands of records, each 77 bytes, at offsets
// scattered over the database. Some file systems (ext4 with large
// page-cache folios) do block work on the whole folio for every write, so
// a write per record costs several microseconds; a mapped page costs that
// once, however many records change in it. The bytes the file ends up with
// are the same: only the bytes of the runs change, in the page cache, and
// fsync writes them out as it writes out any other.
//
// A record must stay whole when the process is killed half-way: the copy is
// made by the kernel (process_vm_writev on the process itself, a thousand
// runs a call), which takes or leaves each page of the mapping as a whole,
// and only runs that lie within one page are copied so. A run that crosses
// a page boundary is left to pwrite. A page the file no longer reaches (cut
// short by another program) stops the copy with EFAULT instead of raising
// SIGBUS, and the caller writes the rest with pwrite, whose errno tells.
#pragma once

#include <cstddef>
#include <span>

#include "jobdata/file_system.h"

// The largest stretch of a file mapped at once: the pages of the file the
// process holds mapped stay few.
inline constexpr long long LARGEST_MAPPED_STRETCH = 1LL << 20;

// The system's page size.
long long pageSize();

// Whether the run lies within one page of the file.
bool withinOnePage(const WriteRun& run, long long page);

// Whether copying `runs` through a mapping is worth it: many runs, in file
// order without overlaps, several on each page they touch. A write costs
// about as much as three pages' first touch through a mapping, and a mapped
// page costs its fault however few bytes change in it.
bool worthMapping(std::span<const WriteRun> runs);

// Copies runs[0], runs[1], ... (in file order, each within one page) into a
// shared mapping of the stretch of `fd` from the first run's page, up to
// LARGEST_MAPPED_STRETCH long and no further than `fileSize`, and gives
// back how many were copied: it stops at the first run that does not lie
// wholly inside that stretch, at a page it cannot reach, and copies none
// when the file cannot be mapped or the copy cannot be made. `fileSize` is
// the size the caller knows the file to have; a run past it is never
// copied, so the mapping never drops bytes past the end of the file.
std::size_t copyRunsThroughMapping(int fd, std::span<const WriteRun> runs, long long fileSize);
