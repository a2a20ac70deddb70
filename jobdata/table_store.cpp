// Loading a table file and encoding its rows (see table_store.h).
#include "jobdata/table_store.h"

#include <cstring>

#include "jobdata/database_replace.h"
#include "jobdata/table_format_ascii.h"
#include "jobdata/table_format_binary.h"
#include "jobdata/table_format_disk.h"

// Turns a table file into rows and rows into bytes, the storage kind choosing the binary or the
// ASCII codec in both directions. A load reads the whole file before it decodes anything, so each
// way of failing ends in its own status. A save takes bytes that are encoded already, so
// encodeTable has to run before saveTableFile.
TableStorage storageNamed(const char* kind) {
    return kind != nullptr && std::strcmp(kind, "binary") == 0 ? TableStorage::Binary
                                                               : TableStorage::Ascii;
}

std::string encodeTable(TableStorage storage, const std::vector<int>& types,
                        kyt::TableRowsView rows) {
    return storage == TableStorage::Binary ? kyt::encodeBinary(types, rows)
                                           : kyt::encodeAscii(types, rows);
}

bool decodeTable(TableStorage storage, std::string_view bytes, const std::vector<int>& types,
                 std::vector<kyt::TableRow>& rows, std::string& error) {
    return storage == TableStorage::Binary ? kyt::decodeBinary(bytes, types, rows, error)
                                           : kyt::decodeAscii(bytes, types, rows, error);
}

TableLoad loadTableFile(const std::string& name, TableStorage storage,
                        const std::vector<int>& types) {
    TableLoad load;
    std::string bytes;
    // The reason and the errno go straight into the result, so the failing branch below has only
    // the status to set.
    const kyt::FileRead read = kyt::readWholeFile(name, bytes, load.reason, &load.error);
    if (read == kyt::FileRead::MISSING) {
        load.status = TableLoadStatus::Missing;
        return load;
    }
    if (read == kyt::FileRead::FAILED) {
        load.status = TableLoadStatus::Unreadable;
        return load;
    }
    if (!decodeTable(storage, bytes, types, load.rows, load.reason)) {
        // Whatever rows the decoder left before it failed are dropped, so a damaged file never
        // passes for a shorter table.
        load.rows.clear();
        load.status = TableLoadStatus::Damaged;
        return load;
    }
    load.status = TableLoadStatus::Loaded;
    return load;
}

bool saveTableFile(const std::string& name, std::string_view bytes, std::string& error) {
    // The command text names the file without its folder: "job/skew7" ends in "save of skew7", and
    // a name with no slash is used whole.
    const std::size_t slash = name.rfind('/');
    const std::string command = runningProgramName() + " save of " +
                                (slash == std::string::npos ? name : name.substr(slash + 1));
    switch (replaceFileAsStep(name, bytes, command, error)) {
        case Replacement::Written:
        case Replacement::Unchanged:
            return true;
        case Replacement::Link:
            // Replaced as the plain save does it, without a step.
            error.clear();
            return kyt::replaceFile(name, bytes, error);
        case Replacement::Failed:
            break;
    }
    return false;
}
