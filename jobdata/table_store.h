// A table file as a whole: loading it into rows with an outcome the caller
// tells the user about, and the bytes a save writes. Nothing here renames,
// keeps or tells anything on its own: putting a damaged file aside
// (moveAside) and keeping the rows of a failed save (rescueFile) are the
// caller's to ask for.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "jobdata/table_format_types.h"

enum class TableStorage { Ascii, Binary };

// "binary" is Binary; anything else, a null pointer too, is Ascii.
TableStorage storageNamed(const char* kind);

enum class TableLoadStatus {
    Loaded,      // the rows were read
    Missing,     // no such file: an empty table
    Damaged,     // the file is not a table of these columns; `reason` says why
    Unreadable,  // the file exists but cannot be read; `reason` is the errno text
};

struct TableLoad {
    TableLoadStatus status = TableLoadStatus::Missing;
    std::vector<kyt::TableRow> rows;  // only when Loaded
    std::string reason;               // Damaged or Unreadable
    int error = 0;                    // the errno of Unreadable
};

// Reads the file `name` as a table of the given storage and column types.
TableLoad loadTableFile(const std::string& name, TableStorage storage,
                        const std::vector<int>& types);

// Saves a table file's bytes as a step of the job's history
// (database_replace.h): a file that holds these bytes already is left
// alone, a missing one is made; a table file that is a symbolic link is
// replaced itself, without a step (the file it leads to is never written).
// False with the reason when nothing was saved.
bool saveTableFile(const std::string& name, std::string_view bytes, std::string& error);

// The bytes of the file that holds these rows.
std::string encodeTable(TableStorage storage, const std::vector<int>& types,
                        kyt::TableRowsView rows);
inline std::string encodeTable(TableStorage storage, const std::vector<int>& types,
                               const std::vector<kyt::TableRow>& rows) {
    return encodeTable(storage, types, kyt::TableRowsView(rows));
}
// The rows of a file's bytes; false with a short reason when damaged.
bool decodeTable(TableStorage storage, std::string_view bytes, const std::vector<int>& types,
                 std::vector<kyt::TableRow>& rows, std::string& error);
