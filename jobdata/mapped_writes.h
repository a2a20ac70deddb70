// Many small positioned writes to one file, done as stores into a shared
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
// A record must stay whole when the process is killed half-way. A signal
// is taken between two instructions, never inside one, so each unit of a
// run (a record) is compared with the file's bytes and the bytes that
// differ are put with one 16-byte store instruction (the bytes around them
// in that window are the file's own). A unit whose changes span more than
// 16 bytes stops the copy there, and the caller writes the rest with
// pwrite. So does a page the file no longer reaches (cut short by another
// program): the SIGBUS of that access is caught during the copy.
#pragma once

#include <cstddef>
#include <span>

#include "jobdata/file_system.h"

// The largest stretch of a file mapped at once: the pages of the file the
// process holds mapped stay few.
inline constexpr long long LARGEST_MAPPED_STRETCH = 1LL << 20;

// The bytes one store instruction puts: all the changes of a unit must lie
// within so many bytes for it to be stored through the mapping.
inline constexpr std::size_t STORE_BYTES = 16;

// The system's page size.
long long pageSize();

// Whether copying `runs` through a mapping is worth it: many runs, in file
// order without overlaps, several on each page they touch. A write costs
// about as much as three pages' first touch through a mapping, and a mapped
// page costs its fault however few bytes change in it.
bool worthMapping(std::span<const WriteRun> runs);

// Stores runs[0], runs[1], ... (in file order) into a shared mapping of the
// stretch of `fd` from the first run's page, up to LARGEST_MAPPED_STRETCH
// long and no further than `fileSize`, and gives back how many were stored
// wholly: it stops at the first run that does not lie wholly inside that
// stretch, at a run with a unit whose changes do not fit one store, at a
// page it cannot reach, and stores none when the file cannot be mapped.
// `fileSize` is the size the caller knows the file to have; a run past it
// is never stored, so the mapping never drops bytes past the end of the
// file. The process's SIGBUS action is replaced during the copy, so the
// caller must be its only thread.
std::size_t copyRunsThroughMapping(int fd, std::span<const WriteRun> runs, long long fileSize);
