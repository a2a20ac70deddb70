// Runs of records put into a file as stores into a shared mapping of the
// stretch of the file they lie in, through the file system's storeMapped.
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
// jobdata/single_store.h). A run with a unit whose changes do not fit one
// store (wider than 16 bytes, or across a page where the processor's store
// must not cross one) is left for the caller to write otherwise. A page the
// file no longer reaches (cut short by another program) ends the stores
// there, and the file is never grown.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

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

// The smallest page of the systems the program runs on: a store that
// crosses no boundary of it crosses no boundary of a larger page either.
inline constexpr long long SMALLEST_PAGE = 4096;

// Where a store of STORE_BYTES puts the changed bytes [first, end) of a unit
// of `unit` bytes at file offset `unitAt`: `window`, from the unit's start,
// inside the unit and, unless `crossesPages`, inside one SMALLEST_PAGE.
// False when no such window holds them all: the unit cannot be stored
// whole with one instruction.
bool oneStoreWindow(long long unitAt, std::size_t unit, std::size_t first, std::size_t end,
                    bool crossesPages, std::size_t& window);

// Whether the runs lie in file order without overlaps, as the copy needs.
bool inFileOrder(std::span<const WriteRun> runs);

struct MappedCopy {
    std::size_t passed = 0;  // runs gone through, from the first
    // Those of them not stored wholly (their changes do not fit one store),
    // by their place in the runs: for the caller to write another way.
    std::vector<std::size_t> left;
    // The errno of storeMapped: EFAULT when a page past the file's end ended
    // the stores, EOPNOTSUPP where nothing can be mapped (or this build has
    // no single store), 0 otherwise.
    int error = 0;
};

// Stores runs[0], runs[1], ... (in file order) into a shared mapping of `fd`
// of the MAPPED_STRETCH that holds the first run's start (to the end of the
// last run that starts in it, where that lies further, and no further than
// `fileSize`). It stops at the first run that starts past that stretch or
// ends past `fileSize` (the size the caller has just taken), and at a page
// it cannot reach; a run with a unit whose changes do not fit one store is
// left (to the caller) and the stores go on after it.
MappedCopy copyRunsThroughMapping(FileSystem& fs, int fd, std::span<const WriteRun> runs,
                                  long long fileSize);
