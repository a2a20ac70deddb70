// The plain contents of a table as its file formats carry them: the column
// types and the rows of cells, without counters or file names.
#pragma once

#include <cstdint>
#include <vector>

namespace kyt {

// One cell: a COL_DOUBLE column uses `d`, a COL_UNSIGNED column `u`.
struct TableCell {
    double d = 0.0;
    std::uint16_t u = 0;
};

using TableRow = std::vector<TableCell>;

}  // namespace kyt
