// How the point database's changed records reach the file: the one place
// that chooses between the platform's mapped stores and positioned writes.
//
// Mapped (where the file system maps files and the processor has a single
// 16-byte store, see mapped_writes.h): each record is old or new whatever
// moment a kill comes at, and a store never grows the file: a page it no
// longer reaches ends the stores. Positioned (every platform; the records
// the mapping cannot store whole, and every record where nothing maps):
// one pwrite per run of adjacent records, each after the file's size was
// taken again, so no run is written past the end as it was a moment
// before (the pwrite itself can still grow a file cut in that instant); a
// kill can cut a record that crosses a page boundary, and the undo
// journal, durable before any record is written, covers both.
#pragma once

#include <cstddef>
#include <span>

#include "jobdata/file_system.h"

enum class StorePath {
    Platform,    // mapped where it can be, positioned for the rest
    Positioned,  // positioned writes only
};

struct StoreOutcome {
    int error = 0;          // errno of a failed call, 0 when all were stored
    bool pastEnd = false;   // a run lay past the file's end: it and the rest not stored
    bool wroteAny = false;  // some bytes may have reached the file
};

// Stores the runs of whole records (in file order, without overlaps) into
// the open file `fd`, whose size the caller has just taken (`fileSize`),
// from the first on; it stops at the first failure or run past the end.
StoreOutcome storeRecordRuns(FileSystem& fs, int fd, std::span<const WriteRun> runs,
                             long long fileSize, StorePath path = StorePath::Platform);
