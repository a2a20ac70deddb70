// The three kinds of table file of a job, told by their names (skewN,
// snapN, lsextNNN, and the NAME.bad files a damaged table is kept as), and
// a table's rows as CSV.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "jobdata/table_layouts.h"
#include "jobdata/table_store.h"

namespace svjob {

enum class TableKind { Skew, Snap, Extra };

struct TableKindInfo {
    TableKind kind;
    const char* description;    // for people: "skew table"
    const char* csvHeader;      // the CSV columns, in the table's column order
    const TableLayout& layout;  // the program's name pattern, storage and columns
};

const TableKindInfo& tableKindInfo(TableKind kind);

struct TableName {
    TableKind kind;
    int road;       // the road the program formatted into the name
    bool putAside;  // NAME.bad or NAME.bad.N: a damaged table kept aside
};

// The kind of the file named so (a path's last part counts), when it is a
// name one of the programs gives its table for one of its roads.
std::optional<TableName> tableNamed(std::string_view path);

// The rows of the file as the program of its kind reads them. A damaged
// file is only reported: svjob never renames a job file it reads.
TableLoad readTableFile(const std::string& path, const TableKindInfo& info);

// Why a table file that did not load cannot be used, for "PATH: WHY": the
// errno text, or "a damaged skew table (REASON)".
std::string tableLoadProblem(const TableKindInfo& info, const TableLoad& load);

// The header and a line per row, each ending with LF: doubles in the
// shortest text that reads back to the same double, as the ascii table
// file writes them, unsigned cells in decimal.
std::string tableCsv(const TableKindInfo& info, const std::vector<kyt::TableRow>& rows);

}  // namespace svjob
