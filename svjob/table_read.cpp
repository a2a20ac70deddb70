// Reading a table file of a known kind.
#include "svjob/table_read.h"

#include "kytables/table_format_ascii.h"
#include "kytables/table_format_binary.h"
#include "kytables/table_format_disk.h"

namespace svjob {

// Reads the whole file into memory, then decodes it as binary or ascii as its kind says. A file
// that cannot be read returns early with its status, before any decoding; the reader and the
// decoder both write their reason into the result.
TableRead readTableFile(const std::string& path, const TableKindInfo& info) {
    TableRead result;
    std::string bytes;
    switch (kyt::readWholeFile(path, bytes, result.reason)) {
        case kyt::FileRead::MISSING:
            result.status = TableReadStatus::Missing;
            return result;
        case kyt::FileRead::FAILED:
            result.status = TableReadStatus::Unreadable;
            return result;
        case kyt::FileRead::OK:
            break;
    }
    bool decoded = info.binary ? kyt::decodeBinary(bytes, info.types, result.rows, result.reason)
                               : kyt::decodeAscii(bytes, info.types, result.rows, result.reason);
    result.status = decoded ? TableReadStatus::Read : TableReadStatus::Damaged;
    // Rows decoded before the fault are dropped, so a caller never takes part of a table for the
    // whole.
    if (!decoded) result.rows.clear();
    return result;
}

}  // namespace svjob
