// The "binary" table file: encoding and decoding of its bytes, without files.
//
// "KYTB", version (u16, 1), column count N (u16), N type codes (u8: 5 or 8),
// row count M (u32), the M rows cell by cell (a double in 8 bytes, an
// unsigned in 2), then the CRC-32 (u32) of all the bytes before it. Every
// number is little-endian.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "jobdata/table_format_types.h"

namespace kyt {

// Rows with fewer cells than there are types write 0 for the missing ones.
std::string encodeBinary(const std::vector<int>& types, TableRowsView rows);
inline std::string encodeBinary(const std::vector<int>& types, const std::vector<TableRow>& rows) {
    return encodeBinary(types, TableRowsView(rows));
}

// True when the bytes are a whole table of exactly these column types; the
// rows are then replaced. Otherwise false with a short reason in `error`.
bool decodeBinary(std::string_view bytes, const std::vector<int>& types,
                  std::vector<TableRow>& rows, std::string& error);

}  // namespace kyt
