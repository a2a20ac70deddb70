// The data of one table (see table_data.h).
#include "jobdata/table_data.h"

#include <algorithm>

// Keeps column types and row storage, growing both on demand after the index checks have passed.
// Writes go through storedRow, which makes the row exist with a cell for every column, while reads
// leave storage as it is and count a missing cell as zero. Inserting and deleting shift rows in
// the same vector that rows() exposes without copying.
bool TableData::setColumnType(int col, ColumnType type) {
    if (col < 0 || col >= MAX_TABLE_COLUMNS || !isColumnType(type)) return false;
    if (col >= columnCount()) types_.resize(static_cast<std::size_t>(col) + 1, COL_DOUBLE);
    types_[static_cast<std::size_t>(col)] = type;
    return true;
}

std::optional<ColumnType> TableData::columnType(int col) const {
    if (!validColumn(col)) return std::nullopt;
    return types_[static_cast<std::size_t>(col)];
}

std::vector<int> TableData::typeCodes() const {
    return std::vector<int>(types_.begin(), types_.end());
}

double TableData::widenedAt(int col, std::int32_t row) const {
    // An empty result means the column is not unsigned or the row is negative, so the double
    // reader is asked next and 0.0 covers the rest.
    if (std::optional<std::uint16_t> u = unsignedAt(col, row)) return *u;
    return doubleAt(col, row).value_or(0.0);
}

kyt::TableRow& TableData::storedRow(std::int32_t row) {
    const auto index = static_cast<std::size_t>(row);
    if (index >= rows_.size()) rows_.resize(index + 1);
    kyt::TableRow& stored = rows_[index];
    // A row stored before a later column was added is still short; it is widened here so that the
    // caller can index any column.
    if (stored.size() < types_.size()) stored.resize(types_.size());
    return stored;
}

bool TableData::setDouble(int col, std::int32_t row, double value) {
    // Checked before storedRow is called, so a refused write does not grow storage.
    if (!isOfType(col, COL_DOUBLE) || !validRow(row)) return false;
    storedRow(row)[static_cast<std::size_t>(col)].d = value;
    return true;
}

bool TableData::setUnsigned(int col, std::int32_t row, std::uint16_t value) {
    if (!isOfType(col, COL_UNSIGNED) || !validRow(row)) return false;
    storedRow(row)[static_cast<std::size_t>(col)].u = value;
    return true;
}

bool TableData::insertRow(std::int32_t row) {
    if (!validRow(row)) return false;
    // Pads up to the insertion point, as begin() + row must not pass the end: with 3 rows stored,
    // inserting at 5 pads to 5 and leaves 6.
    if (row > storedRows()) rows_.resize(static_cast<std::size_t>(row));
    rows_.insert(rows_.begin() + row, kyt::TableRow(types_.size()));
    // Kept rows past the end move up with the others; none beyond the limit.
    if (rows_.size() > static_cast<std::size_t>(MAX_TABLE_ROWS)) rows_.resize(MAX_TABLE_ROWS);
    return true;
}

void TableData::deleteRow(std::int32_t row) {
    if (row >= 0 && row < storedRows()) rows_.erase(rows_.begin() + row);
}

kyt::TableRowsView TableData::rows(std::int32_t first, std::int32_t end) const {
    const std::int32_t from = std::max(first, 0);
    const std::int32_t count = std::max(end - from, 0);
    // With 10 rows stored, rows(8, 12) gives from 8, count 4 and stored 2: two real rows in a view
    // of four.
    const std::int32_t stored = std::clamp(storedRows() - from, 0, count);
    // No pointer past the kept rows: a view of rows none of which is kept
    // starts nowhere.
    const kyt::TableRow* kept = stored > 0 ? rows_.data() + from : nullptr;
    return kyt::TableRowsView(kept, static_cast<std::size_t>(stored),
                              static_cast<std::size_t>(count));
}
