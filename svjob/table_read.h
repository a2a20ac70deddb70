// Reading a table file by its kind, without putting anything aside.
#pragma once

#include <string>
#include <vector>

#include "svjob/table_kinds.h"

namespace svjob {

enum class TableReadStatus { Read, Missing, Damaged, Unreadable };

struct TableRead {
    TableReadStatus status = TableReadStatus::Missing;
    std::vector<kyt::TableRow> rows;  // when Read
    std::string reason;               // when Damaged or Unreadable
};

// The rows of the file as the program of its kind reads them. A damaged
// file is only reported: svjob never renames a job file it reads.
TableRead readTableFile(const std::string& path, const TableKindInfo& info);

}  // namespace svjob
