// The plain contents of a table as its file formats carry them: the column
// types and the rows of cells, without counters or file names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The type of a table column. The values are the codes the binary table
// file stores and the programs pass as ints, so they never change.
enum ColumnType : int {
    COL_DOUBLE = 5,    // a double
    COL_UNSIGNED = 8,  // a 16-bit unsigned number
};

// True for the code of a ColumnType.
constexpr bool isColumnType(int code) {
    return code == COL_DOUBLE || code == COL_UNSIGNED;
}

// Row arguments are 16-bit signed: a table holds at most this many rows.
constexpr std::int32_t MAX_TABLE_ROWS = 32767;

namespace kyt {

// One cell: a COL_DOUBLE column uses `d`, a COL_UNSIGNED column `u`.
struct TableCell {
    double d = 0.0;
    std::uint16_t u = 0;
};

using TableRow = std::vector<TableCell>;

// The rows a file is written from, seen where they are kept rather than
// copied: `count` rows, of which those below `stored` are the kept ones and
// the rest hold no cells. A row with fewer cells than there are columns is
// written with 0 for the missing ones.
class TableRowsView {
public:
    // Every row of `rows`.
    explicit TableRowsView(const std::vector<TableRow>& rows)
        : rows_(rows.data()), stored_(rows.size()), count_(rows.size()) {}
    TableRowsView(const TableRow* rows, std::size_t stored, std::size_t count)
        : rows_(rows), stored_(stored < count ? stored : count), count_(count) {}

    std::size_t size() const { return count_; }
    const TableRow& operator[](std::size_t row) const {
        return row < stored_ ? rows_[row] : noCells();
    }

private:
    const TableRow* rows_;
    std::size_t stored_;
    std::size_t count_;

    static const TableRow& noCells() {
        static const TableRow none;
        return none;
    }
};

}  // namespace kyt
