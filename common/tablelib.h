// The programs' side of the table library: its classes and codes, and
// typed reads and writes of the cells. A read of a column of the other type
// gives 0 and a write to one is refused, so no unsigned column is ever read
// as a double.
#pragma once

#include <cstdint>

#include "kytables/kytables.h"

inline double cellDouble(const TableFile& table, std::int16_t col, std::int16_t row) {
    return table.data().doubleAt(col, row).value_or(0.0);
}

inline std::uint16_t cellUnsigned(const TableFile& table, std::int16_t col, std::int16_t row) {
    return table.data().unsignedAt(col, row).value_or(std::uint16_t{0});
}

inline void setCellDouble(TableFile& table, double value, std::int16_t col, std::int16_t row) {
    if (table.columnType(col) == COL_DOUBLE) table.setCell(&value, col, row);
}

inline void setCellUnsigned(TableFile& table, std::uint16_t value, std::int16_t col,
                            std::int16_t row) {
    if (table.columnType(col) == COL_UNSIGNED) table.setCell(&value, col, row);
}
