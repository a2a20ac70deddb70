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
// in that window are the file's own; the instruction is the processor's,
// in jobdata/single_store.h, and a build without one maps nothing). A unit whose changes span more
// than 16 bytes stops the copy there, and the caller writes the rest with pwrite. So does a page
// the file no longer reaches (cut short by another program): the SIGBUS of that access is caught
// during the copy.
#pragma once

#include <cstddef>
#include <span>

#include "jobdata/file_system.h"
#include "jobdata/single_store.h"

// The stretch of a file mapped at once, and where it starts: a multiple of
// it. It is the largest page-cache folio (a 2 MiB huge page), so that a
// mapping holds whole folios and a write fault maps all of a folio at once.
// A folio cut by the mapping's end is faulted a page at a time, and each of
// those faults does the file system's block work for the whole folio: ten
// times the cost on ext4. The pages of the file the process holds mapped
// stay few.
inline constexpr long long MAPPED_STRETCH = 2LL << 20;

// Whether copying `runs` through a mapping is worth it: enough runs, in
// file order without overlaps. On ext4 a mapping with its faults costs
// about as much as 50 writes, however far apart the runs lie, and a write
// of a record several microseconds.
bool worthMapping(std::span<const WriteRun> runs);

// Stores runs[0], runs[1], ... (in file order) into a shared mapping of `fd`
// of the MAPPED_STRETCH that holds the first run's start (to the end of
// the last run that starts in it, where that lies further, and no further
// than `fileSize`), and gives
// back how many were stored wholly: it stops at the first run that starts
// past that stretch or ends past `fileSize`, at a run with a unit whose
// changes do not fit one store, at a page it cannot reach, and stores none
// when the file cannot be mapped.
// `fileSize` is the size the caller knows the file to have; a run past it
// is never stored, so the mapping never drops bytes past the end of the
// file. The process's SIGBUS action is replaced during the copy, so the
// caller must be its only thread.
std::size_t copyRunsThroughMapping(int fd, std::span<const WriteRun> runs, long long fileSize);
