// The data of one table apart from its screen and its file: the column
// types and the stored rows of cells, with typed access, insert and delete.
//
// Storage may hold more rows than the table shows (the caller keeps the
// counters): rows past a lowered end keep their cells until written again.
// A stored row may hold fewer cells than there are columns; the missing
// ones, like every cell of a row not stored, read as zero.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "jobdata/table_format_types.h"

class TableData {
public:
    // Column `col` (0 to MAX_TABLE_COLUMNS - 1) takes the type; columns
    // before it that were never set are doubles. False for a bad column.
    bool setColumnType(int col, ColumnType type);
    int columnCount() const { return static_cast<int>(types_.size()); }
    bool validColumn(int col) const { return col >= 0 && col < columnCount(); }
    // The column's type; nullopt for a column that does not exist.
    std::optional<ColumnType> columnType(int col) const;
    // The type codes in column order, as the file formats take them.
    std::vector<int> typeCodes() const;

    // The stored value of a double column, or of an unsigned column; nullopt
    // for a column of the other type or that does not exist, or a negative
    // row. A row not stored reads 0.
    std::optional<double> doubleAt(int col, std::int32_t row) const;
    std::optional<std::uint16_t> unsignedAt(int col, std::int32_t row) const;
    // The value of either type as a double (0 for a column that does not
    // exist): what the screen and the lengths of a table compare.
    double widenedAt(int col, std::int32_t row) const;
    // The stored cell, or nullptr when the row or the cell is not stored.
    const kyt::TableCell* storedCell(int col, std::int32_t row) const;

    // Store the value (the row is stored from then on, with every column).
    // False for a column of the other type or that does not exist, or a row
    // outside 0..MAX_TABLE_ROWS-1.
    bool setDouble(int col, std::int32_t row, double value);
    bool setUnsigned(int col, std::int32_t row, std::uint16_t value);

    // Rows stored, which may be more or fewer than the table shows.
    std::int32_t storedRows() const { return static_cast<std::int32_t>(rows_.size()); }
    // An empty row (every cell 0) before `row`, which moves up with the rows
    // after it; storage never passes MAX_TABLE_ROWS. False outside
    // 0..MAX_TABLE_ROWS-1.
    bool insertRow(std::int32_t row);
    // Removes the stored row; the rows after it move down.
    void deleteRow(std::int32_t row);

    // The rows first..end-1 as a file is written from them, without a copy:
    // valid until the rows are next changed.
    kyt::TableRowsView rows(std::int32_t first, std::int32_t end) const;
    // Stored rows replaced (a loaded file).
    void replaceRows(std::vector<kyt::TableRow> rows) { rows_ = std::move(rows); }
    void clearRows() { rows_.clear(); }

private:
    std::vector<ColumnType> types_;
    std::vector<kyt::TableRow> rows_;

    bool validRow(std::int32_t row) const { return row >= 0 && row < MAX_TABLE_ROWS; }
    bool isOfType(int col, ColumnType type) const;
    // Storage for the row with every column present.
    kyt::TableRow& storedRow(std::int32_t row);
};

// The cell readers are here, as every command that walks the table reads
// its cells one by one.
inline bool TableData::isOfType(int col, ColumnType type) const {
    return validColumn(col) && types_[static_cast<std::size_t>(col)] == type;
}

inline const kyt::TableCell* TableData::storedCell(int col, std::int32_t row) const {
    if (!validColumn(col) || row < 0 || row >= storedRows()) return nullptr;
    const kyt::TableRow& stored = rows_[static_cast<std::size_t>(row)];
    if (static_cast<std::size_t>(col) >= stored.size()) return nullptr;
    return &stored[static_cast<std::size_t>(col)];
}

inline std::optional<double> TableData::doubleAt(int col, std::int32_t row) const {
    if (!isOfType(col, COL_DOUBLE) || row < 0) return std::nullopt;
    const kyt::TableCell* cell = storedCell(col, row);
    return cell != nullptr ? cell->d : 0.0;
}

inline std::optional<std::uint16_t> TableData::unsignedAt(int col, std::int32_t row) const {
    if (!isOfType(col, COL_UNSIGNED) || row < 0) return std::nullopt;
    const kyt::TableCell* cell = storedCell(col, row);
    return cell != nullptr ? cell->u : std::uint16_t{0};
}

// More columns than any table of the suite; a wild column index is refused.
constexpr int MAX_TABLE_COLUMNS = 256;
