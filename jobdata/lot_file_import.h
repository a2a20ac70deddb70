// The lot file on disk, parsed as a stream (see lot_parse.h).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "jobdata/lot_parse.h"

enum class LotFileStatus {
    Read,        // parsed to its end, or to the table's capacity
    CannotOpen,  // missing, not a regular file (a FIFO, a device), or refused
    ReadFailed,  // a read failed part way: the import must not be used
};

// Opens the file at `path` without blocking and parses it, a chunk of it in
// memory at a time; the messages go to `tell` as parseLot hands them over.
LotFileStatus importLotFile(const std::string& path, std::int32_t maxRecords,
                            const std::function<void(const std::string&)>& tell, LotImport& import);
