// The programs' side of the table library: its classes and codes, and
// typed reads of the cells.
#pragma once

#include <cstdint>

#include "kytables/kytables.h"

inline double cellDouble(const TableFile& table, std::int16_t col, std::int16_t row) {
    return *static_cast<const double*>(table.cell(col, row));
}

inline std::uint16_t cellUnsigned(const TableFile& table, std::int16_t col, std::int16_t row) {
    return *static_cast<const std::uint16_t*>(table.cell(col, row));
}

inline void setCellDouble(TableFile& table, double value, std::int16_t col, std::int16_t row) {
    table.setCell(&value, col, row);
}

inline void setCellUnsigned(TableFile& table, std::uint16_t value, std::int16_t col,
                            std::int16_t row) {
    table.setCell(&value, col, row);
}
